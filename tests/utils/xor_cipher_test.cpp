/*
 * Checks the test cipher itself, since other tests rely on its refusals. One test feeds Decrypt a
 * valid sealed text and several damaged or foreign ones; the other compares the output of Encrypt
 * with the static Encrypted. The two helpers turn strings into the shared buffers of the cipher
 * interface and back.
 */
#include "utils/xor_cipher.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {
using WakeupTest::XorCipher;

// The spare byte keeps the allocation non-empty for empty text; it is left unset and is no
// terminator, so callers pass the length separately.
std::shared_ptr<char> Bytes(const std::string &text)
{
    std::shared_ptr<char> bytes(new char[text.size() + 1], std::default_delete<char[]>());
    std::memcpy(bytes.get(), text.data(), text.size());
    return bytes;
}

// On failure `plain` becomes empty and the output pointer is not read.
int32_t Decrypt(XorCipher &cipher, const std::string &sealed, std::string &plain)
{
    std::shared_ptr<char> output;
    uint32_t outLen = 0;
    const int32_t result = cipher.Decrypt(Bytes(sealed), static_cast<uint32_t>(sealed.size()), output, outLen);
    plain = result == 0 ? std::string(output.get(), outLen) : std::string();
    return result;
}

TEST(XorCipherTest, DecryptsOnlyItsOwnOutput)
{
    XorCipher cipher;
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "pcm".
    const std::string plain("pcm\0bytes", 9);
    std::string sealed = XorCipher::Encrypted(plain);
    std::string tampered = sealed;
    tampered.back() = static_cast<char>(tampered.back() ^ 1);
    struct Case {
        const char *name;
        std::string input;
        int32_t result;
    };
    // The doubled plain text has 18 bytes, so it passes the length check and is refused by the
    // header comparison; the header alone has 9 and fails on length.
    const Case cases[] = {
        {"own output", sealed, 0},
        {"plain bytes", plain + plain, -1},
        {"another key", XorCipher::Encrypted(plain, 0x11), -1},
        {"one body byte changed", tampered, -1},
        {"header only", sealed.substr(0, XorCipher::HEADER_SIZE), -1},
        {"one byte shorter", sealed.substr(0, sealed.size() - 1), -1},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(Decrypt(cipher, c.input, out), c.result) << c.name;
        EXPECT_EQ(out, c.result == 0 ? plain : "") << c.name;
    }
}

TEST(XorCipherTest, EncryptProducesTheSealedForm)
{
    XorCipher cipher(0x33);
    std::shared_ptr<char> output;
    uint32_t outLen = 0;
    ASSERT_EQ(cipher.Encrypt(Bytes("abc"), 3, output, outLen), 0);
    EXPECT_EQ(std::string(output.get(), outLen), XorCipher::Encrypted("abc", 0x33));
    EXPECT_NE(std::string(output.get(), outLen).find("XORC"), std::string::npos);
    // The static Encrypted does not touch the counter, so the single call is the one to Encrypt.
    EXPECT_EQ(cipher.Calls(), 1);
}
}  // namespace
