/*
 * Two threads create, use and release the one process-wide store at the same time, each under its
 * own handle, to show that a store in use stays usable whatever the other thread does. Each thread
 * counts its failures in a shared atomic, and the main thread checks the totals after both have
 * ended.
 */
#include "key_store_utils.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/xor_cipher.h"

using AudioEngine::Speech::Utils::IKeyStore;
using AudioEngine::Speech::Utils::KeyStoreUtils;

namespace {
constexpr int ROUNDS = 200;

// One engine's life, over and over: install with its handle, use the store, give the handle back.
void EngineLives(uint64_t handle, const std::shared_ptr<WakeupTest::XorCipher> &cipher, const std::string &file,
    std::atomic<int> &failures)
{
    std::string plain = "pcm data of one wake-up";
    for (int round = 0; round < ROUNDS; ++round) {
        KeyStoreUtils::CreateInstance(handle, cipher);
        // This thread's handle is registered at this point, so the store must exist even if the
        // other thread has just released its own.
        std::shared_ptr<IKeyStore> store = KeyStoreUtils::GetInstance();
        if (store == nullptr ||
            store->Encrypt(reinterpret_cast<uint8_t *>(plain.data()), static_cast<int32_t>(plain.size()), file) != 0) {
            ++failures;
        }
        KeyStoreUtils::ReleaseInstance(handle);
        // Still usable after the handle went, whatever the other thread does meanwhile.
        std::vector<uint8_t> out(64);
        // Passes the room in the buffer to Decrypt, whose return value must be the length of the
        // plain text.
        uint32_t len = static_cast<uint32_t>(out.size());
        if (store == nullptr || store->Decrypt(file, out.data(), len) != static_cast<int32_t>(plain.size())) {
            ++failures;
        }
    }
}
}  // namespace

TEST(KeyStoreUtilsConcurrencyTest, CreateAndReleaseFromTwoThreads)
{
    WakeupTest::TempDir dir;
    // One cipher serves both threads, because either of them may be the one whose call makes the
    // store.
    auto cipher = std::make_shared<WakeupTest::XorCipher>();
    std::atomic<int> failures{0};
    std::thread first(EngineLives, 1, cipher, dir.File("first.enc"), std::ref(failures));
    std::thread second(EngineLives, 2, cipher, dir.File("second.enc"), std::ref(failures));
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    // Two threads with one encryption and one decryption per round give 4 calls, so 800 in 200
    // rounds. A lost call would show here.
    EXPECT_EQ(cipher->Calls(), 4 * ROUNDS);
}
