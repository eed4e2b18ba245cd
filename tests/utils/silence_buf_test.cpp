/*
 * Checks a ring of fixed-size blocks that keeps the latest pushes and replays them oldest first,
 * as bytes or as float samples. Push fills each block with its own number, ReadOut copies the ring
 * out and checks the returned byte count, and Blocks builds the bytes to expect, so a lost or
 * misplaced block shows in the comparison. Further tests cover refused pushes, clearing and the
 * limits on the ring's size.
 */
#include "silence_buf.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using AudioEngine::Speech::Utils::SampleBuffer;
using AudioEngine::Speech::Utils::SilenceBuf;

namespace {
constexpr uint32_t BLOCKS = 3;
constexpr uint32_t BLOCK_SIZE = 4;

// A ring of three 4-byte blocks; block n is filled with the byte n.
class SilenceBufTest : public testing::Test {
protected:
    void Push(uint8_t from, uint8_t to)
    {
        // The counter is a uint8_t compared with <=, so "to" must stay below 255 or the loop would
        // wrap round and not end.
        for (uint8_t n = from; n <= to; ++n) {
            std::vector<uint8_t> block(BLOCK_SIZE, n);
            ASSERT_TRUE(mRing.PushBuf(block.data(), BLOCK_SIZE));
        }
    }
    std::vector<uint8_t> Blocks(std::initializer_list<uint8_t> numbers)
    {
        std::vector<uint8_t> bytes;
        for (uint8_t n : numbers) {
            bytes.insert(bytes.end(), BLOCK_SIZE, n);
        }
        return bytes;
    }
    std::vector<uint8_t> ReadOut(uint32_t expected)
    {
        // Prefilled with 0xEE, a byte none of these tests pushes, so bytes that are counted but
        // not written show up. The full 12 bytes are offered even when fewer are expected, because
        // the ring refuses less.
        std::vector<uint8_t> out(BLOCKS * BLOCK_SIZE, 0xEE);
        EXPECT_EQ(mRing.WriteSilenceBuf(out.data(), static_cast<uint32_t>(out.size())), expected);
        out.resize(expected);
        return out;
    }
    SilenceBuf mRing{BLOCKS, BLOCK_SIZE};
};
}  // namespace

TEST_F(SilenceBufTest, PartlyFilledRingReplaysInPushOrder)
{
    Push(1, 2);
    EXPECT_EQ(ReadOut(8), Blocks({1, 2}));
}

TEST_F(SilenceBufTest, WrappedRingReplaysOldestFirst)
{
    Push(1, 4);
    // Three blocks fit, so block 4 takes the place of block 1 and the replay starts at 2.
    EXPECT_EQ(ReadOut(12), Blocks({2, 3, 4}));
    Push(5, 8);
    EXPECT_EQ(ReadOut(12), Blocks({6, 7, 8}));
}

TEST_F(SilenceBufTest, ReadOutNeedsRoomForTheWholeRing)
{
    Push(1, 1);
    std::vector<uint8_t> out(11);
    // One block of 4 bytes is stored, yet 11 bytes of room are refused: the check is against the
    // whole ring, 3 * 4 = 12.
    EXPECT_EQ(mRing.WriteSilenceBuf(out.data(), 11), 0U);
    std::vector<float> samples(5);
    // The ring's 12 bytes make six 16-bit samples, so room for five is one too few.
    EXPECT_EQ(mRing.WriteChunkBuf(samples.data(), 5), 0U);
}

TEST_F(SilenceBufTest, InvalidPushLeavesTheRingUnchanged)
{
    WakeupTest::LogCapture log;
    Push(1, 1);
    uint8_t block[BLOCK_SIZE + 1] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(mRing.PushBuf(block, BLOCK_SIZE + 1));
    EXPECT_TRUE(log.Has(4, "SilenceBuf", "push buffer, invalid params, 5, 4"));
    EXPECT_FALSE(mRing.PushBuf(nullptr, BLOCK_SIZE));
    EXPECT_EQ(ReadOut(4), Blocks({1}));
}

TEST_F(SilenceBufTest, ClearForgetsThePushedBlocks)
{
    WakeupTest::LogCapture log;
    Push(1, 3);
    mRing.Clear();
    std::vector<uint8_t> out(12);
    EXPECT_EQ(mRing.WriteSilenceBuf(out.data(), 12), 0U);
    EXPECT_TRUE(log.Has("write slience buf, invalid params"));
    EXPECT_EQ(mRing.WriteSilenceBuf(nullptr, 12), 0U);
    std::vector<float> samples(6);
    EXPECT_EQ(mRing.WriteChunkBuf(samples.data(), 6), 0U);
    EXPECT_TRUE(log.Has("write chunk buf, invalid params"));
    // The block pushed after Clear comes out alone, so the ring is usable again without being
    // rebuilt.
    Push(4, 4);
    EXPECT_EQ(ReadOut(4), Blocks({4}));
}

TEST_F(SilenceBufTest, SampleBufferPushNeedsAFullRecord)
{
    WakeupTest::LogCapture log;
    EXPECT_FALSE(mRing.PushBuf(static_cast<const SampleBuffer *>(nullptr)));
    EXPECT_TRUE(log.Has(4, "SilenceBuf", "buf is null"));
    SampleBuffer record;
    ASSERT_TRUE(record.AllocBuffer(BLOCK_SIZE));
    std::memset(record.mData.get(), 7, BLOCK_SIZE);
    // The storage holds 4 bytes, but the fill count is what must equal the block size, so 2 is
    // refused.
    record.mUsed = 2;
    EXPECT_FALSE(mRing.PushBuf(&record));
    EXPECT_TRUE(log.Has("push sample buffer, invalid params, 2, 4"));
    record.mUsed = BLOCK_SIZE;
    EXPECT_TRUE(mRing.PushBuf(&record));
    EXPECT_EQ(ReadOut(4), Blocks({7}));
}

TEST(SilenceBufChunkTest, ChunkReadOutGivesSampleValues)
{
    SilenceBuf ring(2, 4);
    // Samples are signed 16-bit, low byte first: E8 03 is 0x03E8, or 1000, and FE FF is 0xFFFE, or
    // -2. The floats keep these values and are not scaled to the range of 1.0.
    uint8_t first[4] = {0xE8, 0x03, 0xFE, 0xFF};  // 1000, -2
    uint8_t second[4] = {0x00, 0x80, 0xFF, 0x7F};  // -32768, 32767
    ASSERT_TRUE(ring.PushBuf(first, 4));
    ASSERT_TRUE(ring.PushBuf(second, 4));
    std::vector<float> samples(4);
    ASSERT_EQ(ring.WriteChunkBuf(samples.data(), 4), 4U);
    EXPECT_EQ(samples, (std::vector<float>{1000.0F, -2.0F, -32768.0F, 32767.0F}));
}

TEST(SilenceBufSizeTest, RingSizeLimits)
{
    struct Case {
        uint32_t blocks;
        uint32_t size;
        bool made;
    };
    // 1280 * 1000 = 1280000 bytes is accepted and 1280 * 1001 = 1281280 is not, so the limit lies
    // between them. A zero in either place is refused too.
    const Case cases[] = {{28, 0, false}, {0, 640, false}, {1280, 1001, false}, {1280, 1000, true},
        {0x10000U, 0x10000U, false}};  // the true product, not one wrapped to 32 bits
    for (const auto &c : cases) {
        WakeupTest::LogCapture log;
        SilenceBuf ring(c.blocks, c.size);
        const std::string error = "buf size error, block num is " + std::to_string(c.blocks) +
            ", block size is " + std::to_string(c.size);
        // Comparing the two booleans checks both directions: the error line appears exactly when
        // the ring is not made, and the creation line exactly when it is.
        EXPECT_EQ(log.Has(6, "SilenceBuf", error), !c.made) << error;
        EXPECT_EQ(log.Has(4, "SilenceBuf",
            "create silence buff, " + std::to_string(c.size) + ", " + std::to_string(c.blocks)), c.made);
    }
}

TEST(SilenceBufSizeTest, RingWithoutStorageRefusesPushes)
{
    WakeupTest::LogCapture log;
    SilenceBuf ring(28, 0);
    uint8_t block[4] = {};
    // A size of 0 equals this ring's block size, so the push gets past the size check and fails at
    // the copy, as the log line shows. A size of 4 is stopped by the size check.
    EXPECT_FALSE(ring.PushBuf(block, 0));
    EXPECT_TRUE(log.Has(6, "SilenceBuf", "push buffer, memcpy_s error"));
    EXPECT_FALSE(ring.PushBuf(block, 4));
    EXPECT_TRUE(log.Has("push buffer, invalid params, 4, 0"));
}
