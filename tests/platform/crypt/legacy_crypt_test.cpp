// The legacy decryption stand-in: what it writes for its own files, and that it refuses
// anything else without writing past the capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypt_file_writer.h"
#include "legacy_crypt.h"
#include "support/temp_dir.h"

namespace {

// Fills the output buffer beforehand. It differs from the plain bytes 1 to 8 used by the cases, so
// a byte written where none belongs shows up.
constexpr uint8_t UNTOUCHED = 0xEE;

std::string AsText(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

struct CryptCase {
    const char *name;
    std::string file;  // content written; "-" for no file
    uint32_t capacity;
    bool decrypted;
    std::vector<uint8_t> plain;  // expected when decrypted
};

// Derives the damaged files from one good file. Byte 0 belongs to the magic and byte 4 to the
// stored length, so changing them breaks one check each, and a single flipped bit in the body is
// enough for refusal. The plain content is 8 bytes, so capacity 8 just fits and 7 does not.
std::vector<CryptCase> Cases()
{
    const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string good = AsText(CryptFormat::Encode(pcm));
    std::string flippedBody = good;
    flippedBody[CryptFormat::HEAD_SIZE + 2] = static_cast<char>(flippedBody[CryptFormat::HEAD_SIZE + 2] ^ 1);
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string longerLength = good;
    longerLength[4] = static_cast<char>(longerLength[4] + 1);
    return {
        {"own file", good, 16, true, pcm},
        {"exactly the capacity", good, 8, true, pcm},
        {"empty content", AsText(CryptFormat::Encode({})), 16, true, {}},
        {"larger than the capacity", good, 7, false, {}},
        {"body changed", flippedBody, 16, false, {}},
        {"other magic", wrongMagic, 16, false, {}},
        {"length beyond the body", longerLength, 16, false, {}},
        {"extra bytes after the body", good + "x", 16, false, {}},
        {"cut body", good.substr(0, good.size() - 1), 16, false, {}},
        {"cut head", good.substr(0, 5), 16, false, {}},
        {"plain audio", AsText(pcm) + AsText(pcm), 16, false, {}},
        {"empty file", "", 16, false, {}},
        {"no file", "-", 16, false, {}},
    };
}

TEST(LegacyCryptTest, DecryptsItsOwnFilesWithinTheCapacityAndNothingElse)
{
    for (const CryptCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        WakeupTest::TempDir dir;
        const std::string path = c.file == "-" ? dir.File("none") : dir.Write("backup.pcm", c.file);
        // Larger than the largest capacity of 16, so a write past the capacity still lands in
        // memory that the scan below can check.
        std::vector<uint8_t> buffer(32, UNTOUCHED);
        // Starts at a wrong value to prove that a refusal sets it to 0.
        uint32_t length = 99;
        Crypt crypt;
        EXPECT_EQ(crypt.Decrypt(path, buffer.data(), c.capacity, length), c.decrypted);
        if (c.decrypted) {
            ASSERT_EQ(length, c.plain.size());
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), c.plain);
        } else {
            EXPECT_EQ(length, 0u);
        }
        // After a refusal length is 0, so this covers the whole buffer: a failed call must not
        // leave even part of the content behind.
        for (size_t i = length; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], UNTOUCHED) << "byte " << i << " written";
        }
    }
}

// The plain audio is one repeated byte, so finding no run of eight in the encoded form shows that
// the content is changed, not just given a head. Writing into a directory that does not exist must
// report failure.
TEST(LegacyCryptTest, WrittenFilesDoNotHoldThePlainBytesAndANullBufferIsRefused)
{
    WakeupTest::TempDir dir;
    const std::vector<uint8_t> pcm(64, 0x41);
    ASSERT_TRUE(WriteCryptFile(dir.File("a.pcm"), pcm));
    EXPECT_FALSE(WriteCryptFile(dir.File("missing/a.pcm"), pcm));
    const std::string stored = AsText(CryptFormat::Encode(pcm));
    EXPECT_EQ(stored.find(AsText(pcm).substr(0, 8)), std::string::npos);
    uint32_t length = 7;
    Crypt crypt;
    EXPECT_FALSE(crypt.Decrypt(dir.File("a.pcm"), nullptr, 64, length));
    EXPECT_EQ(length, 0u);
}

}  // namespace
