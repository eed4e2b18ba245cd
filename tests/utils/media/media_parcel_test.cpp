/*
 * Checks a parcel that keeps a byte area of fixed capacity and a separate list of strings, each
 * with its own read position. Values are appended without type tags, so a reader has to repeat the
 * writer's sequence of types. Reads that fail return zero, an empty string or null, and the log
 * line is what tells such a result from a stored one. Several tests follow a refused call with a
 * valid one to prove that neither content nor position moved.
 */
#include "media_parcel.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using namespace Quorla::Media::Utils;

namespace {
class MediaParcelTest : public testing::Test {
protected:
    // Copies the written bytes without moving the read position, so a test may call it between
    // writes and reads. The status is dropped; callers compare the returned bytes or their number.
    std::vector<uint8_t> Content() const
    {
        std::vector<uint8_t> out;
        mParcel->GetData(out);
        return out;
    }
    std::shared_ptr<MediaParcel> mParcel = MediaParcel::Create();
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(MediaParcelTest, ScalarsRoundTripInNativeOrderWithoutAlignment)
{
    ASSERT_NE(mParcel, nullptr);
    ASSERT_EQ(mParcel->WriteInt32(-7), PARCEL_OK);
    ASSERT_EQ(mParcel->WriteInt64(0x0102030405060708LL), PARCEL_OK);  // starts at offset 4
    ASSERT_EQ(mParcel->WriteFloat(1.5F), PARCEL_OK);
    ASSERT_EQ(mParcel->WriteDouble(-2.25), PARCEL_OK);
    const std::vector<uint8_t> content = Content();
    // 4 + 8 + 4 + 8 bytes: nothing is inserted to align the 64-bit value at offset 4 or the double
    // at offset 16.
    ASSERT_EQ(content.size(), 24U);
    int64_t wide = 0;
    // Offset 4 may be misaligned for an int64_t, so the bytes are copied out; reading through a
    // cast pointer would be undefined.
    std::memcpy(&wide, content.data() + 4, sizeof(wide));
    EXPECT_EQ(wide, 0x0102030405060708LL);
    EXPECT_EQ(mParcel->ReadInt32(), -7);
    EXPECT_EQ(mParcel->ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(mParcel->ReadFloat(), 1.5F);
    EXPECT_EQ(mParcel->ReadDouble(), -2.25);
    // The area is used up, so the zero here means failure and not a stored value.
    EXPECT_EQ(mParcel->ReadInt32(), 0);
    EXPECT_TRUE(mLog.Has(6, "MediaParcel", "read failed, no more data, readPos:24, writePos:24"));
}

TEST_F(MediaParcelTest, AreaCapacityLimitsWrites)
{
    // Fills the area exactly, four bytes at a time, so the next write of any size has no room.
    for (uint64_t i = 0; i < MEDIA_PARCEL_CAPACITY / 4; ++i) {
        ASSERT_EQ(mParcel->WriteInt32(1), PARCEL_OK) << i;
    }
    EXPECT_EQ(mParcel->WriteInt32(1), PARCEL_NO_MEMORY);
    EXPECT_TRUE(mLog.Has("write failed, no memory\n"));
    EXPECT_EQ(Content().size(), MEDIA_PARCEL_CAPACITY);

    // Leaves four free bytes. The double needs eight and the five-byte buffer more than four, so
    // both are refused; the 32-bit write that then succeeds shows they used up nothing.
    std::vector<uint8_t> almostFull(MEDIA_PARCEL_CAPACITY - 4, 0);
    ASSERT_EQ(mParcel->SetData(almostFull), PARCEL_OK);
    EXPECT_EQ(mParcel->WriteDouble(1.0), PARCEL_NO_MEMORY);
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(mParcel->WriteByteBuffer(five, 5), PARCEL_NO_MEMORY);
    EXPECT_EQ(mParcel->WriteInt32(2), PARCEL_OK);
    EXPECT_EQ(Content().size(), MEDIA_PARCEL_CAPACITY);
}

TEST_F(MediaParcelTest, ShortValueIsNotRead)
{
    ASSERT_EQ(mParcel->WriteInt32(5), PARCEL_OK);
    // Four bytes are left and eight are wanted.
    EXPECT_EQ(mParcel->ReadInt64(), 0);
    EXPECT_TRUE(mLog.Has("read fixed data failed, buffer overflow"));
    EXPECT_EQ(mParcel->ReadInt32(), 5);  // the read position stayed
}

TEST_F(MediaParcelTest, ByteBuffersArePaddedToFourBytes)
{
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(mParcel->WriteByteBuffer(five, 5), PARCEL_OK);
    ASSERT_EQ(mParcel->WriteInt32(9), PARCEL_OK);
    // Three zero bytes follow the five written ones, which puts the next value at offset 8.
    EXPECT_EQ(Content(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 9, 0, 0, 0}));
    // The area holds 12 bytes, so 13 is just too many. For 0x7fffffff, rounding up to a multiple
    // of four would overflow a 32-bit int.
    for (int invalid : {0, -4, 13, 0x7fffffff}) {
        // Drops earlier lines so that the match below can come only from this size.
        mLog.Reset();
        EXPECT_EQ(mParcel->ReadByteBuffer(invalid), nullptr);
        EXPECT_TRUE(mLog.Has("read byte buffer failed, invalid size " + std::to_string(invalid)));
    }
    // Asking for five bytes also consumes the padding, so the integer after it reads as 9.
    const unsigned char *bytes = mParcel->ReadByteBuffer(5);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, five, 5), 0);
    EXPECT_EQ(mParcel->ReadInt32(), 9);
    // With nothing left the message differs from the one for a bad size, although 1 is a valid
    // size.
    EXPECT_EQ(mParcel->ReadByteBuffer(1), nullptr);
    EXPECT_TRUE(mLog.Has("read byte buffer failed, no more data"));
}

TEST_F(MediaParcelTest, ByteBufferOverlappingTheFreeAreaIsNotCopied)
{
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(mParcel->WriteByteBuffer(eight, 8), PARCEL_OK);
    // The returned pointers refer to the parcel's own area: first to offset 0, second to offset 4.
    const unsigned char *first = mParcel->ReadByteBuffer(4);
    const unsigned char *second = mParcel->ReadByteBuffer(4);
    ASSERT_NE(second, nullptr);
    // Eight bytes from offset 4 cover 4 to 11, while the copy would go to 8 to 15. The ranges
    // share 8 to 11, so the write is refused and the content stays.
    EXPECT_EQ(mParcel->WriteByteBuffer(second, 8), PARCEL_COPY_FAILED);
    EXPECT_TRUE(mLog.Has(6, "MediaParcel", "write byte buffer, memcpy data failed"));
    EXPECT_EQ(Content(), (std::vector<uint8_t>(eight, eight + 8)));
    // Source 0 to 3 and destination 8 to 11 do not touch, so copying from the parcel into itself
    // is accepted.
    ASSERT_EQ(mParcel->WriteByteBuffer(first, 4), PARCEL_OK);
    EXPECT_EQ(Content(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST_F(MediaParcelTest, InvalidByteBufferWrites)
{
    const unsigned char one[1] = {1};
    EXPECT_EQ(mParcel->WriteByteBuffer(nullptr, 1), PARCEL_INVALID_PARAM);
    EXPECT_EQ(mParcel->WriteByteBuffer(one, 0), PARCEL_INVALID_PARAM);
    EXPECT_EQ(mParcel->WriteByteBuffer(one, -1), PARCEL_INVALID_PARAM);
    EXPECT_EQ(mLog.Count("invalid params"), 3U);
    std::vector<uint8_t> out;
    EXPECT_EQ(mParcel->GetData(out), PARCEL_EMPTY);
    EXPECT_TRUE(mLog.Has("get failed, empty data"));
}

TEST_F(MediaParcelTest, SetDataReplacesTheContentAndRewinds)
{
    ASSERT_EQ(mParcel->WriteInt32(1), PARCEL_OK);
    ASSERT_EQ(mParcel->ReadInt32(), 1);
    EXPECT_EQ(mParcel->SetData({}), PARCEL_INVALID_PARAM);
    EXPECT_TRUE(mLog.Has("empty data"));
    // The limit is inclusive: one byte above the capacity is refused, and exactly the capacity is
    // accepted below.
    EXPECT_EQ(mParcel->SetData(std::vector<uint8_t>(MEDIA_PARCEL_CAPACITY + 1)), PARCEL_NO_MEMORY);
    EXPECT_TRUE(mLog.Has("set failed, data size larger than limit"));
    ASSERT_EQ(mParcel->SetData({3, 0, 0, 0}), PARCEL_OK);
    // The earlier read had left the position at 4, the end of the new data; getting 3 shows that
    // SetData moved it back to the start.
    EXPECT_EQ(mParcel->ReadInt32(), 3);
    ASSERT_EQ(mParcel->SetData(std::vector<uint8_t>(MEDIA_PARCEL_CAPACITY)), PARCEL_OK);
    // SetData also places the write position behind the new content, so a full area takes no more.
    EXPECT_EQ(mParcel->WriteInt32(1), PARCEL_NO_MEMORY);
}

TEST_F(MediaParcelTest, StringListIsSeparateFromTheArea)
{
    EXPECT_EQ(mParcel->WriteCString(nullptr), PARCEL_INVALID_PARAM);
    ASSERT_EQ(mParcel->WriteCString("a"), PARCEL_OK);
    // An empty string is a valid entry; only null is refused.
    ASSERT_EQ(mParcel->WriteCString(""), PARCEL_OK);
    std::vector<uint8_t> area;
    EXPECT_EQ(mParcel->GetData(area), PARCEL_EMPTY);
    EXPECT_EQ(mParcel->ReadCString(), "a");
    EXPECT_EQ(mParcel->ReadCString(), "");
    // Same result as the stored empty string before it, but this one means the list is used up.
    EXPECT_EQ(mParcel->ReadCString(), "");
    EXPECT_TRUE(mLog.Has("read c string failed, no more data\n"));
    std::vector<std::string> strings;
    // Returns the whole list, including entries already read.
    ASSERT_EQ(mParcel->GetStrings(strings), PARCEL_OK);
    EXPECT_EQ(strings, (std::vector<std::string>{"a", ""}));
    ASSERT_EQ(mParcel->SetStrings({"x", "y"}), PARCEL_OK);
    EXPECT_EQ(mParcel->ReadCString(), "x");
    EXPECT_EQ(mParcel->SetStrings({}), PARCEL_INVALID_PARAM);
    EXPECT_TRUE(mLog.Has("empty strings"));
    // The refused empty list changed neither the strings nor the read position, so the entry after
    // "x" comes next.
    EXPECT_EQ(mParcel->ReadCString(), "y");
}

TEST(MediaParcelEmptyTest, EmptyStringListCannotBeFetched)
{
    WakeupTest::LogCapture log;
    MediaParcel parcel;
    // Filled beforehand to show that a failed fetch leaves the caller's vector as it was.
    std::vector<std::string> strings{"kept"};
    EXPECT_EQ(parcel.GetStrings(strings), PARCEL_EMPTY);
    EXPECT_TRUE(log.Has(6, "MediaParcel", "get failed, empty strings"));
    EXPECT_EQ(strings, std::vector<std::string>{"kept"});
}
