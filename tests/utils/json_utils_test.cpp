/*
 * Feeds small JSON texts to the JsonUtils loaders and checks that a value is stored when its
 * shape, type and range fit the target, and that the target is otherwise left alone. Parse turns
 * each text into a value first. Many loaders report nothing to the caller, so the tests put a
 * known value in the target beforehand and look at whether it changed. Log captures tell the
 * failures that are reported from those that pass in silence.
 */
#include "json_utils.h"

#include <limits>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "utils/string_util.h"

using AudioEngine::Speech::Utils::JsonUtils;
using AudioEngine::Speech::Utils::StringUtil;

namespace {

// A text that does not parse is recorded as a failure but does not stop the test, which goes on
// with whatever value the parser left.
Json::Value Parse(const std::string &text)
{
    Json::Value value;
    EXPECT_TRUE(StringUtil::ParseJsonStr(text, value)) << text;
    return value;
}

TEST(JsonUtilsTest, Load1DVectorDataIsAllOrNothing)
{
    std::vector<int> ints = {9};
    EXPECT_TRUE(JsonUtils::Load1DVectorData(Parse("[1, 2, 3]"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
    // Several rows begin with an element that fits, so storing while checking would leave a 1
    // behind. 3000000000 is a whole number but lies above 2147483647, the largest int.
    for (const char *bad : {"[1, 2.5, 3]", "5", "{\"a\": 1}", "[1, \"2\"]", "[3000000000]", "null"}) {
        std::vector<int> kept = {9};
        EXPECT_FALSE(JsonUtils::Load1DVectorData(Parse(bad), kept)) << bad;
        EXPECT_EQ(kept, std::vector<int>{9}) << bad;
    }
    // An empty array is valid input and replaces the old content, whereas null, in the list above,
    // is refused and changes nothing.
    EXPECT_TRUE(JsonUtils::Load1DVectorData(Parse("[]"), ints));
    EXPECT_TRUE(ints.empty());
}

TEST(JsonUtilsTest, Load1DVectorDataChecksEachElementType)
{
    std::vector<float> floats;
    // Whole numbers are accepted for float, but a boolean is not treated as a number.
    EXPECT_TRUE(JsonUtils::Load1DVectorData(Parse("[1, 2.5, -3]"), floats));
    EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.5f, -3.0f}));
    EXPECT_FALSE(JsonUtils::Load1DVectorData(Parse("[1, true]"), floats));

    std::vector<unsigned int> unsigneds;
    // 4294967295 is the largest 32-bit unsigned value and must still fit. The sizes checked after
    // the failing calls here show that the earlier content is kept.
    EXPECT_TRUE(JsonUtils::Load1DVectorData(Parse("[0, 4294967295]"), unsigneds));
    EXPECT_EQ(unsigneds, (std::vector<unsigned int>{0u, 4294967295u}));
    EXPECT_FALSE(JsonUtils::Load1DVectorData(Parse("[1, -1]"), unsigneds));
    EXPECT_EQ(unsigneds.size(), 2u);

    std::vector<std::string> strings;
    EXPECT_TRUE(JsonUtils::Load1DVectorData(Parse("[\"a\", \"\"]"), strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"a", ""}));
    EXPECT_FALSE(JsonUtils::Load1DVectorData(Parse("[\"a\", 1]"), strings));
    EXPECT_EQ(strings.size(), 2u);
}

TEST(JsonUtilsTest, KeyFormLoadsOnlyAnArrayMember)
{
    Json::Value root = Parse("{\"list\": [1, 2], \"object\": {\"a\": [1]}, \"mixed\": [1, \"x\"]}");
    std::vector<int> out = {7};
    JsonUtils::Load1DVectorData(root, "list", out);
    EXPECT_EQ(out, (std::vector<int>{1, 2}));

    // The three keys stand for no such member, a member that is not an array, and an array in
    // which one element has the wrong type. The caller sees no difference between them.
    for (const char *key : {"missing", "object", "mixed"}) {
        std::vector<int> kept = {7};
        JsonUtils::Load1DVectorData(root, key, kept);
        EXPECT_EQ(kept, std::vector<int>{7}) << key;
    }
    // Values that are neither objects nor null have no members; they must not throw.
    for (const char *notObject : {"[1, 2]", "5", "\"list\""}) {
        std::vector<std::string> kept = {"k"};
        EXPECT_NO_THROW(JsonUtils::Load1DVectorData(Parse(notObject), "list", kept)) << notObject;
        EXPECT_EQ(kept, std::vector<std::string>{"k"});
    }
    std::vector<float> floats;
    JsonUtils::Load1DVectorData(Parse("{\"f\": [0.5]}"), "f", floats);
    EXPECT_EQ(floats, std::vector<float>{0.5f});
    std::vector<unsigned int> unsigneds;
    JsonUtils::Load1DVectorData(Parse("{\"u\": [3]}"), "u", unsigneds);
    EXPECT_EQ(unsigneds, std::vector<unsigned int>{3u});
}

TEST(JsonUtilsTest, Load2DVectorDataLoadsEveryRowOrNone)
{
    WakeupTest::LogCapture logs;
    std::vector<std::vector<float>> rows;
    // Rows may differ in length, and an empty row is kept as a row.
    JsonUtils::Load2DVectorData(Parse("{\"m\": [[1, 2], [3], []]}"), "m", rows);
    EXPECT_EQ(rows, (std::vector<std::vector<float>>{{1.0f, 2.0f}, {3.0f}, {}}));
    EXPECT_TRUE(logs.Records().empty());

    for (const char *bad : {"{\"m\": [[1, 2], [\"x\"]]}", "{\"m\": [[1], 5]}"}) {
        WakeupTest::LogCapture badLogs;
        std::vector<std::vector<float>> kept = {{9.0f}};
        JsonUtils::Load2DVectorData(Parse(bad), "m", kept);
        EXPECT_EQ(kept, (std::vector<std::vector<float>>{{9.0f}})) << bad;
        // Rows are counted from 0, so index 1 is the second one. The first row was good but is not
        // stored either.
        EXPECT_TRUE(badLogs.Has(6, "JsonUtils", "load index 1 failed")) << bad;
    }
    // When there is no array under the key at all, the call does nothing and logs nothing. A
    // message appears only once a row inside the array fails.
    for (const char *shapeless : {"{\"m\": 1}", "{}", "[[1]]", "3"}) {
        WakeupTest::LogCapture quiet;
        std::vector<std::vector<int>> kept = {{9}};
        EXPECT_NO_THROW(JsonUtils::Load2DVectorData(Parse(shapeless), "m", kept)) << shapeless;
        EXPECT_EQ(kept, (std::vector<std::vector<int>>{{9}})) << shapeless;
        EXPECT_TRUE(quiet.Records().empty()) << shapeless;
    }
}

TEST(JsonUtilsTest, LoadVectorIndexStoresOnlyAFittingElement)
{
    Json::Value flags = Parse("[true, 5]");
    bool flag = false;
    JsonUtils::LoadVectorIndex(flags, 0, flag);
    EXPECT_TRUE(flag);
    // Index 1 holds a number where a boolean is wanted, and index 2 lies past the end of the two
    // elements. Both leave the target as it was.
    for (unsigned int index : {1u, 2u}) {
        bool kept = false;
        JsonUtils::LoadVectorIndex(flags, index, kept);
        EXPECT_FALSE(kept) << index;
    }
    bool kept = false;
    // An object is not searched by position, even if it has a member whose name is the digit.
    JsonUtils::LoadVectorIndex(Parse("{\"0\": true}"), 0, kept);
    EXPECT_FALSE(kept);
}

TEST(JsonUtilsTest, LoadVectorIndexChecksEveryType)
{
    // The elements are picked for their limits. 3000000000 is too large for int but fits unsigned
    // int; the fourth is the largest int64 value and the fifth the largest uint64 value. Below,
    // each variable first takes a fitting element and is then offered one that must not replace
    // it.
    Json::Value values = Parse("[\"s\", -5, 3000000000, 9223372036854775807, 18446744073709551615, 2.5, 7]");
    std::string text = "old";
    JsonUtils::LoadVectorIndex(values, 0, text);
    EXPECT_EQ(text, "s");
    JsonUtils::LoadVectorIndex(values, 1, text);
    EXPECT_EQ(text, "s");

    int number = 1;
    JsonUtils::LoadVectorIndex(values, 1, number);
    EXPECT_EQ(number, -5);
    JsonUtils::LoadVectorIndex(values, 2, number);  // beyond int
    EXPECT_EQ(number, -5);

    unsigned int unsignedNumber = 1;
    JsonUtils::LoadVectorIndex(values, 1, unsignedNumber);  // negative
    EXPECT_EQ(unsignedNumber, 1u);
    JsonUtils::LoadVectorIndex(values, 2, unsignedNumber);
    EXPECT_EQ(unsignedNumber, 3000000000u);

    int64_t wide = 0;
    JsonUtils::LoadVectorIndex(values, 3, wide);
    EXPECT_EQ(wide, std::numeric_limits<int64_t>::max());
    JsonUtils::LoadVectorIndex(values, 4, wide);  // beyond int64
    EXPECT_EQ(wide, std::numeric_limits<int64_t>::max());

    uint64_t unsignedWide = 0;
    JsonUtils::LoadVectorIndex(values, 4, unsignedWide);
    EXPECT_EQ(unsignedWide, std::numeric_limits<uint64_t>::max());
    JsonUtils::LoadVectorIndex(values, 1, unsignedWide);
    EXPECT_EQ(unsignedWide, std::numeric_limits<uint64_t>::max());

    float real = 0.0f;
    JsonUtils::LoadVectorIndex(values, 5, real);
    EXPECT_EQ(real, 2.5f);
    JsonUtils::LoadVectorIndex(values, 0, real);
    EXPECT_EQ(real, 2.5f);

    double precise = 0.0;
    // A whole number is accepted for double. The call after it uses index 7, one past the last
    // element, and must keep the 7.0.
    JsonUtils::LoadVectorIndex(values, 6, precise);
    EXPECT_EQ(precise, 7.0);
    JsonUtils::LoadVectorIndex(values, 7, precise);
    EXPECT_EQ(precise, 7.0);
}

TEST(JsonUtilsTest, LoadStringKeyArrayValueMapAddsMembersThatLoad)
{
    WakeupTest::LogCapture logs;
    // The key "d" is taken beforehand. Its old list wins over the one in the JSON, so the call
    // adds missing keys and does not overwrite.
    std::map<std::string, std::vector<std::string>> out = {{"d", {"old"}}};
    JsonUtils::LoadStringKeyArrayValueMap(Parse("{\"a\": [\"x\", \"y\"], \"b\": 1, \"c\": [], \"d\": [\"new\"]}"), out);
    std::map<std::string, std::vector<std::string>> expected = {
        {"a", {"x", "y"}}, {"c", {}}, {"d", {"old"}},
    };
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(logs.Has(6, "JsonUtils", "load string vector failed, b"));
    // The one record is for "b", whose value is not an array. Keeping the old "d" is not reported,
    // and one bad member does not hold back the others.
    EXPECT_EQ(logs.Records().size(), 1u);
}

TEST(JsonUtilsTest, LoadStringKeyArrayValueMapIgnoresValuesWithoutNamedMembers)
{
    WakeupTest::LogCapture logs;
    // The texts cover null, empty containers, an array with content and plain values, since asking
    // such values for member names could throw.
    for (const char *text : {"null", "[]", "{}", "[[\"x\"]]", "5", "\"s\""}) {
        std::map<std::string, std::vector<std::string>> out;
        EXPECT_NO_THROW(JsonUtils::LoadStringKeyArrayValueMap(Parse(text), out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
    EXPECT_TRUE(logs.Records().empty());
}

}  // namespace
