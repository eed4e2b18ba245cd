/*
 * Checks the encryption and decryption wrappers of WakeupUtils against a key store backed by
 * XorCipher, and then with no store at all. The wrappers take no handle, so the store has to be
 * registered with KeyStoreUtils before they are called. Expected file contents are computed
 * directly with XorCipher, which keeps the encryption check independent of the decryption wrapper.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/file_contents.h"
#include "config/wakeup_utils.h"
#include "key_store_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/xor_cipher.h"
#include "vex_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::ReadFile;
using Speech::Utils::KeyStoreUtils;
using WakeupTest::XorCipher;

constexpr uint64_t HANDLE = 0x4242;

class KeyStoreWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { KeyStoreUtils::CreateInstance(HANDLE, std::make_shared<XorCipher>()); }
    // Instances are registered outside the fixture and would outlive it; the suite without a store
    // relies on none being left.
    void TearDown() override { KeyStoreUtils::ReleaseInstance(HANDLE); }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

TEST_F(KeyStoreWrapperTest, RoundTripThroughTheStore)
{
    uint8_t pcm[] = {1, 2, 3, 250};
    std::string encrypted = dir.File("enroll_1.pcm");
    ASSERT_TRUE(WakeupUtils::KeyStoreEncrypt(pcm, sizeof(pcm), encrypted));
    EXPECT_EQ(ReadFile(encrypted), XorCipher::Encrypted(std::string(reinterpret_cast<char *>(pcm), sizeof(pcm))));

    uint8_t out[8] = {};
    // The length goes in as the room in the buffer and comes back as the number of decrypted
    // bytes, here 8 in and 4 out.
    uint32_t len = sizeof(out);
    ASSERT_TRUE(WakeupUtils::KeyStoreDeCrypt(encrypted, out, len));
    EXPECT_EQ(len, sizeof(pcm));
    EXPECT_EQ(std::string(out, out + len), std::string(pcm, pcm + sizeof(pcm)));

    std::string plain = dir.Write("plain.bin", "xyz");
    ASSERT_TRUE(WakeupUtils::KeyStoreEncrypt(plain, dir.File("copy.bin")));
    EXPECT_EQ(ReadFile(dir.File("copy.bin")), XorCipher::Encrypted("xyz"));
}

TEST_F(KeyStoreWrapperTest, DecryptionResultMustFitAndHoldAByte)
{
    std::string one = dir.Write("one.bin", XorCipher::Encrypted("a"));
    uint8_t out[4] = {};
    uint32_t len = 1;
    EXPECT_TRUE(WakeupUtils::KeyStoreDeCrypt(one, out, len));
    EXPECT_EQ(len, 1U);

    std::string four = dir.Write("four.bin", XorCipher::Encrypted("abcd"));
    // Four decrypted bytes do not fit in a stated room of 3, although the array itself holds 4;
    // the stated length is what counts.
    len = 3;
    EXPECT_FALSE(WakeupUtils::KeyStoreDeCrypt(four, out, len));
    EXPECT_FALSE(WakeupUtils::KeyStoreDeCrypt(dir.Write("bad.bin", "not encrypted"), out, len));
}

TEST_F(KeyStoreWrapperTest, StoreFailuresAreFalse)
{
    uint8_t pcm[] = {1};
    // A length of 0 is refused even though the buffer is valid.
    EXPECT_FALSE(WakeupUtils::KeyStoreEncrypt(pcm, 0, dir.File("x")));
    EXPECT_FALSE(WakeupUtils::KeyStoreEncrypt(dir.File("absent"), dir.File("y")));
}

TEST(KeyStoreWrapperWithoutStoreTest, EveryWrapperFailsWithOneError)
{
    WakeupTest::TempDir dir;
    // The input file exists, so a failure comes from the absent store and not from an unreadable
    // path.
    std::string file = dir.Write("a.bin", "abc");
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint32_t len = sizeof(buffer);
    struct Case {
        const char *name;
        // One signature covers all wrappers. The lambdas capture nothing and so convert to plain
        // function pointers; KeyStoreDeCrypt already has this form.
        bool (*call)(const std::string &, uint8_t *, uint32_t &);
        const char *error;
    };
    const Case cases[] = {
        {"file encryption",
            [](const std::string &path, uint8_t *, uint32_t &) { return WakeupUtils::KeyStoreEncrypt(path, path + ".out"); },
            "encrypt enroll pcm failed, key store utils is null"},
        {"buffer encryption",
            [](const std::string &path, uint8_t *buf, uint32_t &size) {
                return WakeupUtils::KeyStoreEncrypt(buf, static_cast<int32_t>(size), path + ".out");
            },
            "encrypt enroll pcm failed, key store utils is null"},
        {"decryption", WakeupUtils::KeyStoreDeCrypt, "decrypt file failed, key store utils is null"},
    };
    for (const Case &c : cases) {
        // A capture made anew for each case keeps the errors of earlier cases out of the count.
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(c.call(file, buffer, len)) << c.name;
        size_t errors = 0;
        for (const auto &record : logs.Records()) {
            errors += record.level == VEX_LOG_ERROR ? 1 : 0;
        }
        EXPECT_EQ(errors, 1U) << c.name;
        EXPECT_TRUE(logs.Has(c.error)) << c.name;
    }
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
