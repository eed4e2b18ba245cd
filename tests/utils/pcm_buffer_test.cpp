/*
 * Checks an append-only sample buffer of fixed capacity and its saving to a file. Each write is
 * tested against the whole capacity first and against the remaining room second, with a different
 * log line for each. GetBuf hands out the live storage, so tests can see later writes through it
 * and can offer the buffer's own bytes as a source. A refused write must leave the size as it was.
 */
#include "pcm_buffer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file_size_limit.h"

using AudioEngine::Speech::Utils::PcmBuffer;

namespace {
// Binary mode and stream-buffer iterators keep every byte, including zeros and line ends, so the
// result can be compared exactly.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(PcmBufferTest, AppendsUpToItsCapacity)
{
    WakeupTest::LogCapture log;
    PcmBuffer buffer(10);
    EXPECT_TRUE(buffer.WriteBuf("abcdef", 6));
    EXPECT_TRUE(buffer.WriteBuf("ghij", 4));
    EXPECT_EQ(buffer.GetBufSize(), 10U);
    // One byte is a valid size for a capacity of 10, so this gets past the parameter check and
    // fails for lack of room: 10 + 1 is more than 10.
    EXPECT_FALSE(buffer.WriteBuf("k", 1));
    EXPECT_TRUE(log.Has(6, "SampleBuffer", "write buffer is too large"));
    EXPECT_EQ(buffer.GetBufSize(), 10U);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.GetBuf().get()), 10), "abcdefghij");
}

TEST(PcmBufferTest, RefusesInvalidWrites)
{
    WakeupTest::LogCapture log;
    PcmBuffer buffer(10);
    // Larger than the whole capacity, so it is rejected as a parameter error; the line reports the
    // requested size and then the capacity.
    EXPECT_FALSE(buffer.WriteBuf("0123456789ab", 12));
    EXPECT_TRUE(log.Has("param is invalid, 12, 10"));
    EXPECT_FALSE(buffer.WriteBuf(nullptr, 2));
    EXPECT_FALSE(buffer.WriteBuf("a", 0));
    EXPECT_EQ(log.Count("param is invalid, 2, 10") + log.Count("param is invalid, 0, 10"), 2U);
    EXPECT_EQ(buffer.GetBufSize(), 0U);
}

TEST(PcmBufferTest, StorageIsZeroFilledAndShared)
{
    PcmBuffer buffer(4);
    // Fetched before the write below, which must show up through this pointer: GetBuf shares the
    // storage and does not copy it.
    std::shared_ptr<uint8_t> shared = buffer.GetBuf();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(shared.get()), 4), std::string(4, '\0'));
    ASSERT_TRUE(buffer.WriteBuf("\x01\x02", 2));
    EXPECT_EQ(shared.get()[1], 2);
}

TEST(PcmBufferTest, RefusesASourceOverlappingTheFreeRoom)
{
    WakeupTest::LogCapture log;
    PcmBuffer buffer(10);
    ASSERT_TRUE(buffer.WriteBuf("abcdef", 6));
    const char *own = reinterpret_cast<const char *>(buffer.GetBuf().get());
    // The source covers bytes 4 to 7 and the free room starts at 6, so the two would overlap at 6
    // and 7.
    EXPECT_FALSE(buffer.WriteBuf(own + 4, 4));
    EXPECT_TRUE(log.Has(6, "SampleBuffer", "write pcm buf failed"));
    EXPECT_EQ(buffer.GetBufSize(), 6U);
    // Bytes 0 to 3 lie clear of the destination 6 to 9, so the buffer may append its own content.
    EXPECT_TRUE(buffer.WriteBuf(own, 4));
    EXPECT_EQ(std::string(own, 10), "abcdefabcd");
}

TEST(PcmBufferTest, WithoutStorageEverythingFails)
{
    struct Case {
        uint32_t capacity;
        const char *invalidLine;
    };
    // 524288001 is one above the array cap of 524288000, and 0x80000000 does not fit a signed
    // 32-bit count. After a failed allocation the reported capacity is 0, whatever was requested.
    const Case cases[] = {{0, "param is invalid, 1, 0"}, {524288001U, "param is invalid, 1, 0"},
        {0x80000000U, "param is invalid, 1, 0"}};
    WakeupTest::TempDir dir;
    for (const auto &c : cases) {
        WakeupTest::LogCapture log;
        PcmBuffer buffer(c.capacity);
        EXPECT_TRUE(log.Has(6, "SampleBuffer", "pcm buffer alloc failed"));
        EXPECT_EQ(buffer.GetBuf(), nullptr);
        EXPECT_FALSE(buffer.WriteBuf("a", 1));
        EXPECT_TRUE(log.Has(c.invalidLine));
        EXPECT_FALSE(buffer.SaveBuf(dir.File("empty.pcm")));
        EXPECT_TRUE(log.Has("buffer is empty or buffer size is zero"));
    }
}

TEST(PcmBufferTest, SavesOnlyTheBytesWritten)
{
    WakeupTest::TempDir dir;
    PcmBuffer buffer(100);
    // The explicit length matters, since the data starts with a zero byte. Only these 3 of the 100
    // bytes may reach the file.
    ASSERT_TRUE(buffer.WriteBuf("\x00\x01\x02", 3));
    ASSERT_TRUE(buffer.SaveBuf(dir.File("a.pcm")));
    EXPECT_EQ(ReadFile(dir.File("a.pcm")), std::string("\x00\x01\x02", 3));
}

TEST(PcmBufferTest, SaveFailuresAreReported)
{
    WakeupTest::TempDir dir;
    PcmBuffer buffer(100);
    ASSERT_TRUE(buffer.WriteBuf("0123456789", 10));
    {
        WakeupTest::LogCapture log;
        // The parent directory does not exist, and saving must not create it.
        EXPECT_FALSE(buffer.SaveBuf(dir.File("missing/a.pcm")));
        EXPECT_TRUE(log.Has(6, "SampleBuffer", "file open failed"));
    }
    {
        WakeupTest::LogCapture log;
        // The storage exists but nothing was written, which is refused just like missing storage.
        EXPECT_FALSE(PcmBuffer(4).SaveBuf(dir.File("b.pcm")));
        EXPECT_TRUE(log.Has("buffer is empty or buffer size is zero"));
    }
    WakeupTest::LogCapture log;
    // The limit of 4 is below the 10 bytes to save, so the file opens but the write fails. The
    // incomplete file must be gone afterwards.
    WakeupTest::FileSizeLimit limit(4);
    EXPECT_FALSE(buffer.SaveBuf(dir.File("short.pcm")));
    EXPECT_TRUE(log.Has(6, "SampleBuffer", "file write failed"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("short.pcm")));
}
