/*
 * Checks string helpers for trimming, splitting, counting and erasing substrings, for number
 * conversion and for reading JSON. Many tests are tables of inputs with their expected results,
 * and a failing row prints its input. Some outputs start with a recognisable value, which shows
 * whether a call cleared, replaced or left them. Where logging matters, a capture checks for the
 * expected message or for silence.
 */
#include "utils/string_util.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using AudioEngine::Speech::Utils::StringUtil;
using Strings = std::vector<std::string>;

namespace {

TEST(StringUtilTest, TrimRemovesOnlyOuterWhiteSpace)
{
    // "\x01" and "a" are separate literals because a hex escape takes every hex digit after it,
    // and "\x01a" would be the single character 0x1A. Character 1 is a control character but not
    // white space, so it stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\t x \n", "x"}, {"   ", ""}, {"", ""}, {"a b", "a b"}, {"\v\f\ra\r", "a"}, {"\x01" "a", "\x01" "a"},
    };
    for (const auto &[input, expected] : cases) {
        std::string text = input;
        StringUtil::Trim(text);
        EXPECT_EQ(text, expected) << "input: " << input;
    }
}

TEST(StringUtilTest, SplitDropsEmptyPiecesAndClearsOut)
{
    struct Case {
        std::string text;
        std::string delimiter;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"::a::::b::", "::", {"a", "b"}},
        {"a,b,,c,", ",", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {",", ",", {}},
        {"a:b", ":::", {"a:b"}},
        {"abc", "", {"abc"}},
    };
    for (const Case &c : cases) {
        // The old entry must go even when the text yields no pieces, as with "" and ",".
        Strings out = {"stale"};
        StringUtil::Split(c.text, c.delimiter, out);
        EXPECT_EQ(out, c.expected) << "text: " << c.text << " delimiter: " << c.delimiter;
    }
}

TEST(StringUtilTest, StringSplitKeepsEmptyPiecesAndExtendsTheText)
{
    struct Case {
        std::string text;
        std::string pattern;
        std::string textAfter;
        Strings expected;
    };
    // The pattern is appended to the caller's text, so the last piece ends at a pattern like the
    // others: "a," becomes "a,," and splits into "a" and "". An empty pattern changes nothing and
    // returns the text as one piece.
    const std::vector<Case> cases = {
        {"a,", ",", "a,,", {"a", ""}},
        {"a,,b", ",", "a,,b,", {"a", "", "b"}},
        {"", ",", ",", {""}},
        {"x--y", "--", "x--y--", {"x", "y"}},
        {"ab", "", "ab", {"ab"}},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(StringUtil::StringSplit(text, c.pattern), c.expected) << "text: " << c.text;
        EXPECT_EQ(text, c.textAfter);
    }
}

TEST(StringUtilTest, TrimSpecialCharsRemovesExactlyTheListedCharacters)
{
    std::string text = "(a-b)_c.d!";
    StringUtil::TrimSpecialChars(text);
    EXPECT_EQ(text, "ab_cd");

    std::string removed = " \t\n\v\f\r!#$%&()*+,-./:;?@^`~";
    // Six white space characters and twenty punctuation marks make 26, which guards the list
    // against a lost escape.
    ASSERT_EQ(removed.size(), 26u);
    StringUtil::TrimSpecialChars(removed);
    EXPECT_EQ(removed, "");

    // The zero byte is added as a string of its own because a literal converted to std::string
    // ends at the first zero. The bytes c3 a9 are one accented letter in UTF-8, so text outside
    // ASCII survives.
    const std::string kept = std::string("Az09\"'<=>[\\]_{|}\x01\x7f\xc3\xa9") + std::string(1, '\0');
    std::string text2 = kept;
    StringUtil::TrimSpecialChars(text2);
    EXPECT_EQ(text2, kept);
}

TEST(StringUtilTest, CalSubStrNumCountsNonOverlappingMatches)
{
    // "aaaa" contains "aa" at 0, 1 and 2, but the search goes on behind each match, so only 0 and
    // 2 count. An empty substring counts as 0.
    const std::vector<std::tuple<std::string, std::string, uint32_t>> cases = {
        {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abab", "ab", 2}, {"abc", "", 0}, {"ab", "abc", 0}, {"", "", 0},
        {"xyz", "q", 0},
    };
    for (const auto &[text, sub, expected] : cases) {
        EXPECT_EQ(StringUtil::CalSubStrNum(text, sub), expected) << text << " / " << sub;
    }
}

TEST(StringUtilTest, EraseSubstrAlsoRemovesOccurrencesFormedByRemoval)
{
    // In "aabb", removing the inner "ab" leaves "ab", which goes as well; "aaabbb" takes three
    // rounds. An empty substring leaves the text alone.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"aabb", "ab", ""}, {"xabyab", "ab", "xy"}, {"abc", "", "abc"}, {"abc", "d", "abc"}, {"aaabbb", "ab", ""}, {"aaab", "ab", "aa"},
    };
    for (const auto &[input, sub, expected] : cases) {
        std::string text = input;
        StringUtil::EraseSubstr(text, sub);
        EXPECT_EQ(text, expected) << input << " / " << sub;
    }
}

TEST(StringUtilTest, SplitLineToPairParsesTrimmedHalves)
{
    WakeupTest::LogCapture logs;
    std::string first;
    std::string second;
    EXPECT_TRUE(StringUtil::SplitLineToPair(" key = value ", first, second));
    EXPECT_EQ(first, "key");
    EXPECT_EQ(second, "value");
    EXPECT_TRUE(StringUtil::SplitLineToPair("a=b=c", first, second));
    // The line is cut at the first equals sign, so the value may contain more of them.
    EXPECT_EQ(second, "b=c");
    EXPECT_TRUE(logs.Records().empty());
}

TEST(StringUtilTest, SplitLineToPairRefusesBadLines)
{
    std::string first;
    std::string second;
    {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(StringUtil::SplitLineToPair("", first, second));
        EXPECT_TRUE(logs.Has(6, "StringUtil", "line is empty"));
    }
    {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(StringUtil::SplitLineToPair("=value", first, second));
        EXPECT_TRUE(logs.Has(6, "StringUtil", "line is invalid, first:, second:value"));
        // Both halves are written even though the line is refused, so only the return value tells
        // whether they form a valid pair.
        EXPECT_EQ(first, "");
        EXPECT_EQ(second, "value");
    }
    {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(StringUtil::SplitLineToPair("key =  ", first, second));
        EXPECT_TRUE(logs.Has("line is invalid, first:key, second:"));
    }
    // These are refused without a log line: "key=" stops right after the sign, whereas "key =  "
    // above, with blanks behind it, is reported.
    for (const std::string line : {"key=", "no separator"}) {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(StringUtil::SplitLineToPair(line, first, second)) << line;
        EXPECT_TRUE(logs.Records().empty()) << line;
    }
}

TEST(StringUtilTest, StringToIntAcceptsOnlyWholeNumbersWithinInt)
{
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int and
    // its negation would have a wider type. A leading blank is accepted here, while a trailing one
    // is refused below.
    const std::vector<std::pair<std::string, int>> accepted = {
        {"-42", -42}, {"+7", 7}, {" 12", 12}, {"0", 0}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto &[text, expected] : accepted) {
        int value = 99;
        EXPECT_TRUE(StringUtil::StringToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // 9223372036854775807 still fits 64 bits, so the range must be checked against int and not
    // just against the wider type. The last entry is "1", a zero byte and "2"; its length is given
    // because the literal would otherwise end at the zero, as would a C conversion, which would
    // then read 1.
    const std::vector<std::string> refused = {
        "12a", "", " ", "+", "-", "12 ", "0x10", "1.5", "+-5", "99999999999999999999", "9223372036854775807",
        "-9223372036854775808", "2147483648", "-2147483649", std::string("1\0" "2", 3),
    };
    WakeupTest::LogCapture logs;
    for (const std::string &text : refused) {
        int value = 99;
        EXPECT_FALSE(StringUtil::StringToInt(text, value)) << text;
        EXPECT_EQ(value, 99) << text;
    }
    EXPECT_TRUE(logs.Records().empty());
}

TEST(StringUtilTest, Float2StringPrintsFixedDecimals)
{
    // 2.5 with no decimals prints "2" because an exact half is rounded to the even digit. A
    // negative precision counts as not given, so printf falls back to six decimals.
    const std::vector<std::tuple<float, int, std::string>> cases = {
        {0.5f, 2, "0.50"}, {1.23456f, 4, "1.2346"}, {-3.0f, 2, "-3.00"}, {2.5f, 0, "2"}, {0.125f, -1, "0.125000"},
        {12345.678f, 1, "12345.7"},
    };
    for (const auto &[value, precision, expected] : cases) {
        EXPECT_EQ(StringUtil::Float2String(value, precision), expected) << value << " / " << precision;
    }
}

TEST(StringUtilTest, Float2StringFailsWhenTheTextExceedsItsBuffer)
{
    WakeupTest::LogCapture logs;
    // "1." and 97 zeros make 99 characters, or 100 with the terminating zero, and still fit. One
    // more decimal does not.
    EXPECT_EQ(StringUtil::Float2String(1.0f, 97), "1." + std::string(97, '0'));
    EXPECT_TRUE(logs.Records().empty());
    EXPECT_EQ(StringUtil::Float2String(1.0f, 98), "");
    // The sign, 39 digits, the point and 60 decimals make 101 characters, so large values fail at
    // a smaller precision.
    EXPECT_EQ(StringUtil::Float2String(-3.0e38f, 60), "");
    EXPECT_EQ(logs.Count("sprintf failed"), 2u);
}

TEST(StringUtilTest, ParseJsonStrReadsValidDocuments)
{
    WakeupTest::LogCapture logs;
    // Starts as an array with one element, to show that parsing replaces both the type and the
    // content.
    Json::Value value(Json::arrayValue);
    value.append(1);
    ASSERT_TRUE(StringUtil::ParseJsonStr("// note\n{\"a\": [1, 2], \"b\": \"x\"}", value));
    EXPECT_EQ(value["a"][1].asInt(), 2);
    EXPECT_EQ(value["b"].asString(), "x");
    EXPECT_FALSE(value.isMember("0"));

    ASSERT_TRUE(StringUtil::ParseJsonStr("5", value));
    EXPECT_EQ(value.asInt(), 5);
    EXPECT_TRUE(logs.Records().empty());
}

TEST(StringUtilTest, ParseJsonStrFailsWithoutThrowing)
{
    struct Case {
        std::string text;
        Json::Value before;
        std::string log;  // empty: no log line at all
    };
    // Nesting 2000 arrays passes the parser's depth limit, which JsonCpp reports by throwing. The
    // helper has to turn that into false and a log line.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    // The value's earlier type matters: one that holds a number or a string makes even "{}" fail
    // with a logic error. Malformed text is refused without a log line.
    const std::vector<Case> cases = {
        {"", Json::Value(), "empty string"},
        {"{\"a\": 1", Json::Value(), ""},
        {"{\"a\": }", Json::Value(Json::objectValue), ""},
        {"not json", Json::Value(), ""},
        {"{}", Json::Value(5), "json logic error"},
        {"{}", Json::Value("text"), "json logic error"},
        {deep, Json::Value(), "json parse error: Exceeded stackLimit in readValue()."},
    };
    for (const Case &c : cases) {
        WakeupTest::LogCapture logs;
        Json::Value value = c.before;
        // Starts as true, so a call that throws before the assignment cannot pass the check for
        // false.
        bool parsed = true;
        EXPECT_NO_THROW(parsed = StringUtil::ParseJsonStr(c.text, value)) << c.text.substr(0, 20);
        EXPECT_FALSE(parsed) << c.text.substr(0, 20);
        if (c.log.empty()) {
            EXPECT_TRUE(logs.Records().empty()) << c.text;
        } else {
            EXPECT_TRUE(logs.Has(6, "StringUtil", c.log)) << c.text.substr(0, 20);
        }
    }
}

TEST(StringUtilTest, ParseJsonStrLeavesValueUntouchedForEmptyText)
{
    Json::Value value(7);
    EXPECT_FALSE(StringUtil::ParseJsonStr("", value));
    EXPECT_EQ(value.asInt(), 7);
}

TEST(StringUtilTest, ParseJsonFileReadsAndReplacesContent)
{
    WakeupTest::TempDir dir;
    std::string path = dir.Write("conf.json", "{\"Features\": [\"a\"], \"n\": 1.5}");
    // Starts as a number, which ParseJsonStr refuses for an object but ParseJsonFile accepts.
    Json::Value value(5);
    ASSERT_TRUE(StringUtil::ParseJsonFile(path, value));
    EXPECT_EQ(value["Features"][0].asString(), "a");
    EXPECT_DOUBLE_EQ(value["n"].asDouble(), 1.5);
}

TEST(StringUtilTest, ParseJsonFileReportsUnreadableAndMalformedFiles)
{
    WakeupTest::TempDir dir;
    // Only the missing file gives the open message. The others open and then fail in parsing, and
    // the deeply nested one must not let the parser's exception escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.File("missing.json"), "Open json config file failed"},
        {dir.Write("bad.json", "{\"a\": }"), "Parse json config file failed"},
        {dir.Write("empty.json", ""), "Parse json config file failed"},
        {dir.Write("deep.json", std::string(2000, '[') + std::string(2000, ']')), "Parse json config file failed"},
        // Opens, but every read fails.
        {dir.Path(), "Parse json config file failed"},
    };
    for (const auto &[path, log] : cases) {
        WakeupTest::LogCapture logs;
        Json::Value value;
        bool parsed = true;
        EXPECT_NO_THROW(parsed = StringUtil::ParseJsonFile(path, value)) << path;
        EXPECT_FALSE(parsed) << path;
        EXPECT_TRUE(logs.Has(6, "StringUtil", log)) << path;
    }
}

}  // namespace
