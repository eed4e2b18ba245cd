/*
 * Checks a typed key-value record and its flattened form in a parcel. Writing puts an entry count
 * into the byte area, followed by a type tag and value for each entry, while keys and text values
 * go to the parcel's string list. Reading consumes both sequences in step, so they have to agree
 * in order and length. The fixture gives each test a new record, parcel and log, and ParcelOf
 * builds parcels by hand to reach layouts the writer would not produce.
 */
#include "media_parcel.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using namespace Quorla::Media::Utils;

namespace {
// Each word takes four bytes of the area, so a 64-bit value has to be passed as two words in
// native order, the low one first on a little-endian machine.
std::shared_ptr<MediaParcel> ParcelOf(const std::vector<int32_t> &words, const std::vector<std::string> &strings)
{
    std::shared_ptr<MediaParcel> parcel = MediaParcel::Create();
    for (int32_t word : words) {
        parcel->WriteInt32(word);
    }
    // SetStrings refuses an empty list, so a parcel without strings is left untouched.
    if (!strings.empty()) {
        parcel->SetStrings(strings);
    }
    return parcel;
}

class MediaMetaTest : public testing::Test {
protected:
    std::shared_ptr<MediaMeta> mMeta = MediaMeta::Create();
    std::shared_ptr<MediaParcel> mParcel = MediaParcel::Create();
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(MediaMetaTest, FlattensToTheDocumentedLayout)
{
    // The keys are set in the order b, a, but the flattened form below has a first: entries are
    // written in key order.
    ASSERT_TRUE(mMeta->SetString("b", "x"));
    ASSERT_TRUE(mMeta->SetInt32("a", 7));
    ASSERT_TRUE(mMeta->WriteToMediaParcel(mParcel));
    std::vector<uint8_t> area;
    ASSERT_EQ(mParcel->GetData(area), PARCEL_OK);
    // Little-endian words: count 2, then tag 1 with value 7 for "a", then tag 5 for "b". A text
    // entry has no value in the area.
    EXPECT_EQ(area, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0}));
    std::vector<std::string> strings;
    ASSERT_EQ(mParcel->GetStrings(strings), PARCEL_OK);
    // Each key is followed by its text if it has one, so "x" belongs to "b".
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b", "x"}));

    MediaMeta copy;
    // Fetching the area and the strings did not move the read positions, so this read still starts
    // at the count.
    ASSERT_TRUE(copy.ReadFromMediaParcel(mParcel));
    EXPECT_EQ(copy.GetInt32WithDefault("a", -1), 7);
    EXPECT_EQ(copy.GetStringWithDefault("b", "none"), "x");
}

TEST_F(MediaMetaTest, EveryTypeRoundTrips)
{
    ASSERT_TRUE(mMeta->SetInt32("i32", -5));
    // The magnitude needs more than 32 bits, and 1e300 below is beyond the range of a float, so a
    // value narrowed on the way would not compare equal.
    ASSERT_TRUE(mMeta->SetInt64("i64", -(1LL << 40)));
    ASSERT_TRUE(mMeta->SetFloat("f", 0.5F));
    ASSERT_TRUE(mMeta->SetDouble("d", 1e300));
    ASSERT_TRUE(mMeta->SetString("s", "text"));
    ASSERT_TRUE(mMeta->WriteToMediaParcel(mParcel));
    MediaMeta copy;
    ASSERT_TRUE(copy.ReadFromMediaParcel(mParcel));
    int32_t i32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    const char *s = nullptr;
    ASSERT_TRUE(copy.GetInt32("i32", i32));
    ASSERT_TRUE(copy.GetInt64("i64", i64));
    ASSERT_TRUE(copy.GetFloat("f", f));
    ASSERT_TRUE(copy.GetDouble("d", d));
    ASSERT_TRUE(copy.GetString("s", s));
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(i64, -(1LL << 40));
    EXPECT_EQ(f, 0.5F);
    EXPECT_EQ(d, 1e300);
    EXPECT_STREQ(s, "text");
}

TEST_F(MediaMetaTest, EmptyRecordFlattensToACountOfZero)
{
    ASSERT_TRUE(mMeta->WriteToMediaParcel(mParcel));
    std::vector<uint8_t> area;
    ASSERT_EQ(mParcel->GetData(area), PARCEL_OK);
    // The count is written even when there are no entries, so the area holds four bytes while the
    // string list stays empty.
    EXPECT_EQ(area, (std::vector<uint8_t>{0, 0, 0, 0}));
    std::vector<std::string> strings;
    EXPECT_EQ(mParcel->GetStrings(strings), PARCEL_EMPTY);
    // Set after the record was flattened, so the parcel does not contain it. Reading a count of
    // zero succeeds and must not clear what the record already holds.
    mMeta->SetInt32("kept", 1);
    EXPECT_TRUE(mMeta->ReadFromMediaParcel(mParcel));
    EXPECT_TRUE(mMeta->ContainsKey("kept"));
}

TEST_F(MediaMetaTest, SettingAKeyReplacesItsValueAndType)
{
    ASSERT_TRUE(mMeta->SetString("k", "old"));
    ASSERT_TRUE(mMeta->SetInt64("k", 42));
    int64_t value = 0;
    ASSERT_TRUE(mMeta->GetInt64("k", value));
    EXPECT_EQ(value, 42);
    const char *text = nullptr;
    EXPECT_FALSE(mMeta->GetString("k", text));
    int32_t narrow = 3;
    // The stored 42 would fit into 32 bits, but getters match the exact type and leave the output
    // alone when they refuse.
    EXPECT_FALSE(mMeta->GetInt32("k", narrow));  // another type is refused
    EXPECT_EQ(narrow, 3);
    ASSERT_TRUE(mMeta->WriteToMediaParcel(mParcel));
    // A count of 1 shows that the second set replaced the entry under "k" and did not add another.
    EXPECT_EQ(mParcel->ReadInt32(), 1);
    EXPECT_EQ(mParcel->ReadInt32(), META_TYPE_INT64);
}

TEST_F(MediaMetaTest, SameTextKeepsTheStoredCopy)
{
    ASSERT_TRUE(mMeta->SetString("k", "same"));
    const char *first = nullptr;
    ASSERT_TRUE(mMeta->GetString("k", first));
    ASSERT_TRUE(mMeta->SetString("k", "same"));
    const char *second = nullptr;
    ASSERT_TRUE(mMeta->GetString("k", second));
    // Comparing addresses, not text: setting an equal string must leave the stored characters
    // where they are, so a pointer fetched earlier still matches.
    EXPECT_EQ(first, second);
    ASSERT_TRUE(mMeta->SetString("k", "other"));
    EXPECT_EQ(mMeta->GetStringWithDefault("k", ""), "other");
}

TEST_F(MediaMetaTest, NullKeysAndMissingKeys)
{
    EXPECT_FALSE(mMeta->SetInt32(nullptr, 1));
    EXPECT_FALSE(mMeta->SetString(nullptr, "x"));
    EXPECT_FALSE(mMeta->SetString("k", nullptr));
    EXPECT_FALSE(mMeta->ContainsKey(nullptr));
    // The refused null value above must not leave an empty entry behind.
    EXPECT_FALSE(mMeta->ContainsKey("k"));
    double d = 9;
    EXPECT_FALSE(mMeta->GetDouble(nullptr, d));
    EXPECT_FALSE(mMeta->GetDouble("k", d));
    EXPECT_EQ(d, 9);
    EXPECT_EQ(mMeta->GetInt32WithDefault("k", -3), -3);
    std::string value = "default";
    // With a std::string argument the call works in place: a missing key keeps the caller's
    // default, a found one overwrites it.
    mMeta->GetStringWithDefault("k", value);
    EXPECT_EQ(value, "default");
    mMeta->SetString("k", "v");
    mMeta->GetStringWithDefault("k", value);
    EXPECT_EQ(value, "v");
    // Destroy empties the record but leaves it usable, as the set that follows shows.
    mMeta->Destroy();
    EXPECT_FALSE(mMeta->ContainsKey("k"));
    EXPECT_TRUE(mMeta->SetInt32("k", 1));
}

TEST_F(MediaMetaTest, FullParcelRefusesTheRecord)
{
    ASSERT_TRUE(mMeta->SetDouble("d", 1.0));
    // Eight bytes stay free, while the record needs 16: four for the count, four for the tag and
    // eight for the double.
    ASSERT_EQ(mParcel->SetData(std::vector<uint8_t>(MEDIA_PARCEL_CAPACITY - 8)), PARCEL_OK);
    EXPECT_FALSE(mMeta->WriteToMediaParcel(mParcel));
    EXPECT_FALSE(mMeta->WriteToMediaParcel(nullptr));
}

TEST_F(MediaMetaTest, ReadingStopsAtAnUnknownTag)
{
    std::shared_ptr<MediaParcel> parcel =
        ParcelOf({3, META_TYPE_INT32, 11, 9, 22, META_TYPE_INT32, 33}, {"first", "second", "third"});
    EXPECT_FALSE(mMeta->ReadFromMediaParcel(parcel));
    EXPECT_TRUE(mLog.Has(6, "MediaMeta", "Should not be here, 9"));
    EXPECT_EQ(mMeta->GetInt32WithDefault("first", 0), 11);
    EXPECT_FALSE(mMeta->ContainsKey("second"));
    EXPECT_FALSE(mMeta->ContainsKey("third"));
}

TEST_F(MediaMetaTest, HostileCountEndsAtTheData)
{
    struct Case {
        std::vector<int32_t> words;
        std::vector<std::string> strings;
    };
    // The count is no more than an upper bound: reading has to fail as soon as the area or the
    // string list is used up, whatever number was announced.
    const Case cases[] = {
        {{0x7fffffff, META_TYPE_INT32, 1}, {"only"}},        // the area runs out
        {{0x7fffffff, META_TYPE_INT32, 1, META_TYPE_INT32, 2}, {"only"}},  // the strings run out
        {{2, META_TYPE_INT64, 1}, {"short"}},               // half a 64-bit value
        {{1, META_TYPE_STRING}, {"key"}},                   // a text without its string
    };
    for (const auto &c : cases) {
        MediaMeta meta;
        EXPECT_FALSE(meta.ReadFromMediaParcel(ParcelOf(c.words, c.strings)));
    }
    MediaMeta meta;
    ASSERT_FALSE(meta.ReadFromMediaParcel(ParcelOf(cases[0].words, cases[0].strings)));
    // The entry completed before the data ran out is kept even though the read reports failure.
    EXPECT_EQ(meta.GetInt32WithDefault("only", 0), 1);
    EXPECT_FALSE(meta.ReadFromMediaParcel(nullptr));
    EXPECT_TRUE(mLog.Has("parcel is nullptr"));
}

TEST_F(MediaMetaTest, ReadAddsToTheRecord)
{
    mMeta->SetInt32("a", 1);
    mMeta->SetInt32("z", 26);
    // The words 0 and 0x3ff00000 are the low and high halves of the double 1.0. "a" changes from a
    // 32-bit integer to a double, and "z", absent from the parcel, survives.
    EXPECT_TRUE(mMeta->ReadFromMediaParcel(ParcelOf({1, META_TYPE_DOUBLE, 0, 0x3ff00000}, {"a"})));
    double a = 0;
    ASSERT_TRUE(mMeta->GetDouble("a", a));
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(mMeta->GetInt32WithDefault("z", 0), 26);
}
