/*
 * Builds small index files byte by byte and checks how WordPhoneIndexer maps them, splits a word's
 * phones and refuses bad input. A file is a 32-bit word count, one 32-bit offset per word, then
 * 16-bit phones; offsets count phones from the start of the phone area, not bytes. Init checks
 * that the header fits the file, while the offsets themselves are checked at lookup, so a file
 * with bad offsets still loads. The tests read results through Values, failures through the
 * captured log, and the life of the mapping through the process's own memory map.
 */
#include "word_phone_indexer.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"

using AudioEngine::Speech::Utils::WordPhoneIndexer;

namespace {
using Phones = std::vector<int16_t>;

void AppendInt32(std::string &bytes, int32_t value)
{
    // Copies the value's memory as it is, so the file has the byte order of the machine running
    // the test.
    bytes.append(reinterpret_cast<const char *>(&value), sizeof(value));
}

// An index file: the word count, the given offsets, then the phone area.
std::string IndexBytes(int32_t wordNum, const std::vector<int32_t> &offsets, const Phones &area)
{
    std::string bytes;
    // The count is written as given and not compared with offsets.size(). The malformed cases
    // depend on this, for example a count of 3 with only two offsets.
    AppendInt32(bytes, wordNum);
    for (int32_t offset : offsets) {
        AppendInt32(bytes, offset);
    }
    bytes.append(reinterpret_cast<const char *>(area.data()), area.size() * sizeof(int16_t));
    return bytes;
}

std::vector<Phones> Values(const std::vector<WordPhoneIndexer::Pronunciation> &pronunciations)
{
    std::vector<Phones> values;
    for (const auto &pronunciation : pronunciations) {
        // A pronunciation is a start and a length, not a begin and an end. A length of 0 gives an
        // empty vector, which stays in the result so tests can see empty pronunciations.
        values.emplace_back(pronunciation.first, pronunciation.first + pronunciation.second);
    }
    return values;
}

bool IsMapped(const std::string &path)
{
    // On Linux this lists each mapping of the process with the path of its file, so a substring
    // search for the path is enough.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class WordPhoneIndexerTest : public testing::Test {
protected:
    bool HasError(const std::string &text) const { return mLog.Has(VEX_LOG_ERROR, "PhoneUtil", text); }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(WordPhoneIndexerTest, SplitsEachWordIntoItsPronunciations)
{
    // Word 0: 3 7 -1 12 -2; word 1: 3 -1 -1 -2; word 2 runs to the end of the file.
    const Phones area = {3, 7, -1, 12, -2, 3, -1, -1, -2, 5, 6};
    WordPhoneIndexer indexer;
    ASSERT_TRUE(indexer.Init(mDir.Write("index.bin", IndexBytes(3, {0, 5, 9}, area))));

    std::vector<WordPhoneIndexer::Pronunciation> out;
    ASSERT_TRUE(indexer.Word2Phones(0, out));
    // The -1 closes {3, 7} and the -2 closes {12}; neither marker is part of a pronunciation.
    EXPECT_EQ(Values(out), (std::vector<Phones>{{3, 7}, {12}}));
    ASSERT_TRUE(indexer.Word2Phones(1, out));
    // The first -1 closes {3} and the second closes an empty pronunciation. The -2 straight after
    // a -1 adds no third one.
    EXPECT_EQ(Values(out), (std::vector<Phones>{{3}, {}}));
    ASSERT_TRUE(indexer.Word2Phones(2, out));
    EXPECT_EQ(Values(out), (std::vector<Phones>{{5, 6}}));

    // These are the ids just outside the valid range 0 to 2. A refused lookup also empties out,
    // which still held word 2's result before the first round.
    for (int32_t badId : {-1, 3}) {
        ASSERT_FALSE(indexer.Word2Phones(badId, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(HasError("word to phones invalid params, word id is " + std::to_string(badId)));
    }
}

TEST_F(WordPhoneIndexerTest, InitKeepsAHeldMappingAndUnInitReleasesIt)
{
    const std::string first = mDir.Write("first.bin", IndexBytes(1, {0}, {1, -2}));
    const std::string second = mDir.Write("second.bin", IndexBytes(1, {0}, {2, 2, -2}));
    WordPhoneIndexer indexer;
    ASSERT_TRUE(indexer.Init(first));
    // A second Init on a loaded indexer returns true but ignores the new path. The lookup below
    // still gives {1} from the first file, not {2, 2}.
    ASSERT_TRUE(indexer.Init(second));
    std::vector<WordPhoneIndexer::Pronunciation> out;
    ASSERT_TRUE(indexer.Word2Phones(0, out));
    EXPECT_EQ(Values(out), (std::vector<Phones>{{1}}));
    EXPECT_FALSE(IsMapped(second));

    indexer.UnInit();
    EXPECT_FALSE(IsMapped(first));
    // After UnInit even id 0 is out of range, so a lookup fails with the invalid id message.
    EXPECT_FALSE(indexer.Word2Phones(0, out));
    EXPECT_TRUE(HasError("word to phones invalid params, word id is 0"));
    // A repeated UnInit is tolerated, but it leaves an error from FileUtil in the log.
    indexer.UnInit();
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, "FileUtil", "pAddr is nullptr"));
}

TEST_F(WordPhoneIndexerTest, DestructorUnmaps)
{
    const std::string path = mDir.Write("index.bin", IndexBytes(1, {0}, {1, -2}));
    {
        WordPhoneIndexer indexer;
        ASSERT_TRUE(indexer.Init(path));
        // Also proves that IsMapped can find a live mapping, which gives the false results
        // elsewhere their meaning.
        EXPECT_TRUE(IsMapped(path));
    }
    EXPECT_FALSE(IsMapped(path));
}

TEST_F(WordPhoneIndexerTest, InitRefusesMissingAndMalformedFiles)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string error;
    };
    // The explicit length 2 keeps the NUL byte in the string. Three offsets need 4 + 3 * 4 = 16
    // bytes, but that file has 12. The huge count times 4 does not fit in 32 bits, so the size
    // check must not be done in 32-bit arithmetic.
    const Case cases[] = {
        {"empty file", "", "mmap fail"},
        {"count cut off", std::string("\x01\x00", 2), "indexer file too short, size is 2"},
        {"negative count", IndexBytes(-1, {}, {1, -2}), "indexer word num -1 does not fit in 8 bytes"},
        {"offset table beyond the file", IndexBytes(3, {0, 0}, {}), "indexer word num 3 does not fit in 12 bytes"},
        {"huge count", IndexBytes(0x7FFFFFFF, {0}, {1}), "indexer word num 2147483647 does not fit in 10 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mDir.Write("bad.bin", c.bytes);
        WordPhoneIndexer indexer;
        EXPECT_FALSE(indexer.Init(path));
        EXPECT_TRUE(HasError(c.error));
        EXPECT_FALSE(IsMapped(path));
        std::vector<WordPhoneIndexer::Pronunciation> out;
        EXPECT_FALSE(indexer.Word2Phones(0, out));
    }

    WordPhoneIndexer indexer;
    EXPECT_FALSE(indexer.Init(""));
    EXPECT_TRUE(HasError("indexer file is null"));
    EXPECT_FALSE(indexer.Init(mDir.File("missing.bin")));
    EXPECT_TRUE(HasError("mmap fail"));
}

TEST_F(WordPhoneIndexerTest, LookupsRefuseOffsetsOutsideThePhoneArea)
{
    // Word 3 points at the last, incomplete 16-bit unit of the file.
    std::string bytes = IndexBytes(5, {-1, 4, 0x7FFFFFFF, 3, 1}, {4, -2, 0});
    // The area is now 7 bytes, which is three whole phones and a stray byte. Offset 3 starts at
    // that byte, so a limit rounded up to whole phones would let the read run past the file.
    bytes.push_back('\x01');
    WordPhoneIndexer indexer;
    ASSERT_TRUE(indexer.Init(mDir.Write("hostile.bin", bytes)));
    std::vector<WordPhoneIndexer::Pronunciation> out;
    for (int32_t id : {0, 1, 2, 3}) {
        // All four ids fail with the same message, so the log is emptied to make each lookup
        // produce its own.
        mLog.Reset();
        EXPECT_FALSE(indexer.Word2Phones(id, out)) << id;
        EXPECT_TRUE(HasError("phone reader pointer is out of range")) << id;
    }
    // Offset 1 is inside the area but lands on the -2, so the word would have no phones at all;
    // that is refused with a different message.
    EXPECT_FALSE(indexer.Word2Phones(4, out));
    EXPECT_TRUE(HasError("ph_reader first element -2 invalid"));
    EXPECT_TRUE(out.empty());
}
