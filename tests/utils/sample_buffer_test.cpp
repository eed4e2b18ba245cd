/*
 * Checks how sample buffers gain, replace and lose their storage, singly and as shared arrays. The
 * tests read a buffer's data pointer, capacity and fill count directly after an allocation or
 * release. The array call takes its count by reference, so a refusal shows both in the null result
 * and in the count left behind.
 */
#include "sample_buffer.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

using AudioEngine::Speech::Utils::AllocateSampleBufs;
using AudioEngine::Speech::Utils::ReleaseSampleBufs;
using AudioEngine::Speech::Utils::SampleBuffer;

TEST(SampleBufferTest, AllocReplacesStorageAndResetsFill)
{
    SampleBuffer buf;
    ASSERT_TRUE(buf.AllocBuffer(8));
    buf.mUsed = 3;
    EXPECT_EQ(buf.RemainSize(), 5U);
    ASSERT_TRUE(buf.AllocBuffer(16));
    EXPECT_EQ(buf.mCapacity, 16U);
    EXPECT_EQ(buf.mUsed, 0U);
    buf.ReleaseBuffer();
    EXPECT_EQ(buf.mData, nullptr);
    EXPECT_EQ(buf.mCapacity, 0U);
    EXPECT_EQ(buf.RemainSize(), 0U);
}

TEST(SampleBufferTest, FailedAllocLeavesNoStorage)
{
    WakeupTest::LogCapture log;
    SampleBuffer buf;
    ASSERT_TRUE(buf.AllocBuffer(8));
    // A failed allocation does not fall back on the earlier 8 bytes: they are given up as well.
    EXPECT_FALSE(buf.AllocBuffer(0));
    EXPECT_EQ(buf.mData, nullptr);
    EXPECT_EQ(buf.mCapacity, 0U);
    EXPECT_TRUE(log.Has(6, "SampleBuffer", "make shared buffer array failed"));
}

TEST(SampleBufferTest, AllocatesArraysOfAtLeastTwo)
{
    uint32_t count = 4;
    std::shared_ptr<SampleBuffer> bufs = AllocateSampleBufs(6, count);
    ASSERT_NE(bufs, nullptr);
    EXPECT_EQ(count, 4U);
    for (uint32_t i = 0; i < count; ++i) {
        const SampleBuffer &buf = bufs.get()[i];
        EXPECT_NE(buf.mData, nullptr);
        EXPECT_EQ(buf.mCapacity, 6U);
        EXPECT_EQ(buf.mUsed, 0U);
        buf.mData.get()[7] = 1;  // rounded up to 8 bytes of storage
    }
    ReleaseSampleBufs(bufs, count);
    EXPECT_EQ(bufs.get()[0].mData, nullptr);
    // The capacity still reads 6 after the array's release, whereas ReleaseBuffer sets it to 0.
    EXPECT_EQ(bufs.get()[3].mCapacity, 6U);
}

TEST(SampleBufferTest, RefusedRequests)
{
    struct Case {
        uint32_t bufSize;
        uint32_t count;
        uint32_t countAfter;
        const char *line;
    };
    // 0x7ffffffe rounds up to 0x80000000, one above the int32 maximum of 2147483647, so the first
    // buffer already fails and the count becomes 0. A null line means that no message is checked.
    const Case cases[] = {
        {0, 4, 4, "invalid params"},
        {16, 0, 0, "invalid params"},
        {16, 1, 0, nullptr},                               // one buffer is never enough
        {16, 0x80000000U, 0x80000000U, "make shared sample buffer array failed"},
        {0x7ffffffeU, 2, 0, "make shared sample buffer[0] failed"},  // rounding leaves int32
    };
    for (const auto &c : cases) {
        WakeupTest::LogCapture log;
        uint32_t count = c.count;
        EXPECT_EQ(AllocateSampleBufs(c.bufSize, count), nullptr);
        EXPECT_EQ(count, c.countAfter);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Has(c.line)) << c.line;
        }
    }
}

TEST(SampleBufferTest, ReleaseRefusesNothingToRelease)
{
    WakeupTest::LogCapture log;
    ReleaseSampleBufs(nullptr, 2);
    uint32_t count = 2;
    // A valid array with a count of 0 is refused just like a null array with a count of 2, which
    // makes two log lines.
    ReleaseSampleBufs(AllocateSampleBufs(4, count), 0);
    EXPECT_EQ(log.Count("invalid params"), 2U);
}
