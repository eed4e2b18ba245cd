/*
 * Checks the life of the one process-wide key store: the first create call makes it with its
 * listener, further handles keep it alive, and releasing the last handle takes it away. Since the
 * state is static, the fixture releases its handles after each test. Two ciphers with different
 * keys let a test see from the encrypted byte which listener the store uses.
 */
#include "key_store_utils.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/xor_cipher.h"

using AudioEngine::Speech::Utils::IKeyStore;
using AudioEngine::Speech::Utils::KeyStoreUtils;
using WakeupTest::XorCipher;

namespace {
constexpr uint64_t FIRST = 0x1000;
constexpr uint64_t SECOND = 0x2000;

// Every test leaves the process without a store.
class KeyStoreUtilsTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Both handles are released whether or not the test added them, since releasing an unknown
        // handle has no effect. Without this, a store left by one test would be found by the next.
        for (uint64_t handle : {FIRST, SECOND}) {
            KeyStoreUtils::ReleaseInstance(handle);
        }
        ASSERT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    }

    // Encrypts a byte through the installed store; which cipher served it shows in the file.
    std::string EncryptedBy(const std::shared_ptr<IKeyStore> &store)
    {
        uint8_t byte = 'a';
        const std::string file = mDir.File("probe.enc");
        // A missing store and a refused encryption both give an empty string, so a test that
        // expects "" shows that no cipher did the work.
        if (store == nullptr || store->Encrypt(&byte, 1, file) != 0) {
            return "";
        }
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<XorCipher> mFirstCipher = std::make_shared<XorCipher>(0x11);
    std::shared_ptr<XorCipher> mSecondCipher = std::make_shared<XorCipher>(0x22);
    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(KeyStoreUtilsTest, NoStoreBeforeCreation)
{
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    EXPECT_TRUE(mLog.Has(4, "KeyStoreUtils", "get key store instance"));
}

TEST_F(KeyStoreUtilsTest, FirstListenerServesAndLastHandleEndsTheStore)
{
    KeyStoreUtils::CreateInstance(FIRST, mFirstCipher);
    EXPECT_TRUE(mLog.Has(4, "KeyStoreUtils", "create key store instance:<private>"));
    KeyStoreUtils::CreateInstance(SECOND, mSecondCipher);
    KeyStoreUtils::CreateInstance(SECOND, mSecondCipher);
    // The store was made once: neither the second handle nor its repeated registration creates
    // another. The byte encrypted below carries the first key, so the second cipher was not taken
    // over.
    EXPECT_EQ(mLog.Count("create key store instance:<private>"), 1U);
    EXPECT_EQ(EncryptedBy(KeyStoreUtils::GetInstance()), XorCipher::Encrypted("a", 0x11));

    KeyStoreUtils::ReleaseInstance(0x3000);  // never added
    // The handle that brought the store and its listener goes first, yet the store stays because
    // SECOND still holds it.
    KeyStoreUtils::ReleaseInstance(FIRST);
    EXPECT_NE(KeyStoreUtils::GetInstance(), nullptr);
    EXPECT_FALSE(mLog.Has("release key store utils instance"));
    KeyStoreUtils::ReleaseInstance(SECOND);  // added twice, held once
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    EXPECT_TRUE(mLog.Has(4, "KeyStoreUtils", "release key store utils instance"));
}

TEST_F(KeyStoreUtilsTest, NewStoreAfterReleaseTakesTheNewListener)
{
    KeyStoreUtils::CreateInstance(FIRST, mFirstCipher);
    KeyStoreUtils::ReleaseInstance(FIRST);
    KeyStoreUtils::CreateInstance(SECOND, mSecondCipher);
    EXPECT_EQ(EncryptedBy(KeyStoreUtils::GetInstance()), XorCipher::Encrypted("a", 0x22));
}

TEST_F(KeyStoreUtilsTest, StoreInUseOutlivesItsRelease)
{
    KeyStoreUtils::CreateInstance(FIRST, mFirstCipher);
    // This shared pointer keeps the object alive after the release. New callers get null, while
    // the holder can go on encrypting with the same cipher.
    std::shared_ptr<IKeyStore> inUse = KeyStoreUtils::GetInstance();
    KeyStoreUtils::ReleaseInstance(FIRST);
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    EXPECT_EQ(EncryptedBy(inUse), XorCipher::Encrypted("a", 0x11));
}

TEST_F(KeyStoreUtilsTest, StoreWithoutListenerRefusesEverything)
{
    // A null listener does not prevent the store from being made. It exists and takes calls, but
    // encryption fails and the missing listener is logged.
    KeyStoreUtils::CreateInstance(FIRST, nullptr);
    EXPECT_EQ(EncryptedBy(KeyStoreUtils::GetInstance()), "");
    EXPECT_TRUE(mLog.Has(6, "VlksImpl", "listener is nullptr"));
    KeyStoreUtils::CreateInstance(SECOND, mSecondCipher);  // the store stays as it was made
    EXPECT_EQ(EncryptedBy(KeyStoreUtils::GetInstance()), "");
}
