#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounds_check.h"
#include "support/scan_comparison.h"

namespace {

using WakeupTest::Describe;
using WakeupTest::ScanBounded;
using WakeupTest::ScanGlibc;

void ExpectSameAsGlibc(const std::string &input, const std::string &format)
{
    const auto ours = ScanBounded(input, format);
    const auto theirs = ScanGlibc(input, format);
    EXPECT_EQ(Describe(ours), Describe(theirs)) << "format \"" << format << "\" input \"" << input << "\"";
}

// Every conversion with every size modifier and a few widths, over inputs each conversion
// reads fully, partly or not at all.
TEST(SecInputTest, ConversionsReadAsGlibcDoes)
{
    const std::vector<std::string> integerLetters = {"d", "i", "u", "o", "x", "X"};
    const std::vector<std::string> integerSizes = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    const std::vector<std::string> widths = {"", "1", "2", "5", "*"};
    const std::vector<std::string> integerInputs = {
        "123", "-45 x", "+9z", "-x", "+ 1", "0x1fG", "0X7", "017", "089", "abc", "  \t\n 42", "007",
        "4294967295", "-214748", "65535", "255", "-129", "18446744073709551615", "9223372036854775807",
        "4294967296", "-1"};
    for (const auto &letter : integerLetters) {
        for (const auto &size : integerSizes) {
            for (const auto &width : widths) {
                for (const auto &input : integerInputs) {
                    ExpectSameAsGlibc(input, "%" + width + size + letter + "%n");
                }
            }
        }
    }
    const std::vector<std::string> floatInputs = {"3.25", "-1.5e3", "+2E-2x", "7.", "1e+", "12abc", "1.2.3",
                                                  "-0", "123456789012345678901234567890", "5e400", "1e-400"};
    for (const std::string letter : {"e", "f", "g", "E", "G"}) {
        for (const std::string size : {"", "l"}) {
            for (const auto &width : widths) {
                for (const auto &input : floatInputs) {
                    ExpectSameAsGlibc(input, "%" + width + size + letter + "%n");
                }
            }
        }
    }
    const std::vector<std::string> textFormats = {"%c", "%3c", "%*c%c", "%s", "%2s", "%[abc]",
                                                  "%[^,]", "%[]a]", "%[^]a]", "%[a-c]", "%[-a]", "%[a-]",
                                                  "%2[a-z]", "%*[a-z]%s"};
    const std::vector<std::string> textInputs = {"abc,def", "  a b", "]a-b", "cba-e", "-x", ",x", "a\tb",
                                                 "e-f"};
    for (const auto &format : textFormats) {
        for (const auto &input : textInputs) {
            ExpectSameAsGlibc(input, format + "%n");
        }
    }
}

TEST(SecInputTest, DirectivesCombineAsGlibcDoes)
{
    const struct {
        const char *input;
        const char *format;
    } rows[] = {
        {"42 abc", "%d %s"},
        {"x=5, y=7", "x=%d, y=%d"},
        {"x=5; y=7", "x=%d, y=%d"},
        {"a  b", "a b%n"},
        {"ab", "a b"},
        {"100%", "%d%%"},
        {"100 %", "%d%%"},
        {"7 3.5 word z", "%i %lf %s %c"},
        {"12:34:56", "%2d:%2d:%2d"},
        {"1234", "%2d%2d"},
        {"key=value;", "%[^=]=%[^;]"},
        {"0x10 010 10", "%i %i %i"},
        {"  12", "%n%d%n"},
        {"-1 -1", "%u %hhu"},
        {"-9223372036854775808 -4294967296", "%lld %d"},
    };
    for (const auto &row : rows) {
        ExpectSameAsGlibc(row.input, row.format);
    }
}

// Where the scan deliberately reads differently from glibc: what it gives instead.
TEST(SecInputTest, DeliberateDifferencesFromGlibc)
{
    const struct {
        const char *input;
        const char *format;
        const char *expected;
    } rows[] = {
        // A width of 0 ends the scan; glibc reads as if none were given.
        {"12", "%0d", "result 0 []"},
        // Suppressed conversions count: the end of input after one gives 0, not -1.
        {"1", "%*d%d", "result 0 []"},
        {"1", "%*s %d", "result 0 []"},
        // A floating number needs a digit before its point; no inf, nan or hexadecimal text.
        {".5", "%f", "result 0 []"},
        {"inf", "%f", "result 0 []"},
        {"0x1p3", "%lf", "result 1 [0000000000000000]"},
        // The 'I' modifiers: I64 and a lone I (an integer conversion of its own).
        {"-2", "%I64d", "result 1 [feffffffffffffff]"},
        {"-2", "%I32d", "result 1 [feffffff]"},
        {"5s", "%Is", "result 1 [0500000000000000]"},
        // %Lf stores a double.
        {"2.5", "%Lf", "result 1 [0000000000000440]"},
        // An unknown letter is matched as a character; a mismatch is an error.
        {"a", "%a", "result 0 []"},
        {"b", "%a", "result -1 []"},
        // The end of input right after a sign gives -1 (glibc: a matching failure, 0).
        {"-", "%d", "result -1 []"},
        // A '-' after a range is a member of the set, not the start of another range.
        {"cba-e", "%[a-c-e]", "result 1 [6362612d6500]"},
        // A negative number beyond 32 bits gives all ones for an unsigned int, as beyond 64 bits.
        {"-0x100000002", "%x", "result 1 [ffffffff]"},
        {"-9223372036854775808", "%hu", "result 1 [ffff]"},
        // An empty input is refused whatever the format.
        {"", "", "result -1"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Describe(ScanBounded(row.input, row.format)), row.expected)
            << "format \"" << row.format << "\" input \"" << row.input << "\"";
    }
}

// Out-of-range integers are fitted to their targets as a 64-bit long conversion would be.
TEST(SecInputTest, OutOfRangeIntegersFitTheirTargets)
{
    int n = 0;
    long long ll = 0;
    unsigned u = 0;
    short h = 0;
    EXPECT_EQ(sscanf_s("99999999999999999999", "%d", &n), 1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(sscanf_s("99999999999999999999", "%lld", &ll), 1);
    EXPECT_EQ(ll, INT64_MAX);
    EXPECT_EQ(sscanf_s("-99999999999999999999", "%lld", &ll), 1);
    EXPECT_EQ(ll, INT64_MIN);
    EXPECT_EQ(sscanf_s("-99999999999999999999", "%d", &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(sscanf_s("-1", "%u", &u), 1);
    EXPECT_EQ(u, 0xFFFFFFFFU);
    EXPECT_EQ(sscanf_s("-4294967297", "%u", &u), 1);
    EXPECT_EQ(u, 0xFFFFFFFFU);
    EXPECT_EQ(sscanf_s("99999999999999999999", "%hd", &h), 1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(sscanf_s("0x10000000000000000", "%llx", &ll), 1);
    EXPECT_EQ(ll, -1);
}

TEST(SecInputTest, TextDestinationsNeverOverflowTheirSize)
{
    const struct {
        const char *input;
        const char *format;
        unsigned size;
        const char *expected;
    } rows[] = {
        {"42 abc", "%*d %s", 4, "result 1 [61626300]"},
        {"42 abc", "%*d %s", 3, "result 0 [0062]"},        // first character emptied, count so far
        {"abc", "%2c", 2, "result 1 [6162]"},            // no terminator for %c
        {"abc", "%3c", 2, "result 0 [0062]"},
        {"abc", "%[a-z]", 3, "result 0 [0062]"},
        {"abc", "%[a-z]", 4, "result 1 [61626300]"},
        {"abc", "%s", 1, "result 0 [00]"},
        {"abc", "%s", 0, "result 0 []"},                 // size 0 ends the scan, nothing stored
        {"abc", "%s", 0x80000000U, "result 0 []"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Describe(ScanBounded(row.input, row.format, {row.size})), row.expected)
            << row.format << " size " << row.size;
    }
}

TEST(SecInputTest, RefusesInvalidCallsAndMalformedFormats)
{
    int n = 0;
    char buf[8] = "keep";
    EXPECT_EQ(sscanf_s(nullptr, "%d", &n), -1);
    EXPECT_EQ(sscanf_s("1", nullptr), -1);
    EXPECT_EQ(sscanf_s("1", "%d", static_cast<int *>(nullptr)), -1);
    EXPECT_EQ(sscanf_s("ab", "%s", static_cast<char *>(nullptr), 8U), -1);
    EXPECT_EQ(sscanf_s("1", "%1234567890d", &n), -1);
    EXPECT_EQ(sscanf_s("1", "%21474836d", &n), 1);
    EXPECT_EQ(sscanf_s("1 {", "%d %{", &n), -1);
    EXPECT_EQ(sscanf_s("1", "%d%", &n), 1) << "an error met at the end of input gives the count";
    EXPECT_EQ(sscanf_s("1x", "%d%", &n), -1);
    EXPECT_EQ(sscanf_s("1 z", "%d %y", &n), -1) << "an unknown letter that does not match";
    EXPECT_EQ(sscanf_s("1 y2", "%d %y%d", &n, &n), 2);
    EXPECT_EQ(sscanf_s("1 y", "%d %{", &n), -1);
    EXPECT_EQ(sscanf_s("1", "%d %{", &n), 1) << "the error hidden at the end of input";
    EXPECT_EQ(sscanf_s("ab", "%[ab", buf, 8U), 0) << "an unclosed set empties the destination";
    EXPECT_STREQ(buf, "");
}

TEST(SecInputTest, RefusedInputEmptiesTheFirstTextDestination)
{
    const struct {
        const char *format;
        bool emptied;
    } rows[] = {
        {"%s", true}, {"%c", true}, {"%[a-z]", true}, {"%[a-z", false}, {"%*s%s", false},
        {"%d%s", false}, {"%%%s", true}, {"x%5s", true},
    };
    for (const auto &row : rows) {
        char buf[8] = "keep";
        EXPECT_EQ(sscanf_s("", row.format, buf, 8U, buf, 8U), -1) << row.format;
        EXPECT_EQ(buf[0] == 0, row.emptied) << row.format;
    }
    char buf[8] = "keep";
    EXPECT_EQ(sscanf_s("", "%s", buf, 0U), -1);
    EXPECT_STREQ(buf, "keep") << "a size of 0 leaves the destination alone";
    wchar_t wide[4] = L"kep";
    EXPECT_EQ(swscanf_s(L"", L"%ls", wide, 4U), -1);
    EXPECT_EQ(wide[0], L'\0');
}

TEST(SecInputTest, ScanSetsFollowTheirOwnRules)
{
    const struct {
        const char *input;
        const char *format;
        const char *expected;
    } rows[] = {
        {"z-a!", "%[z-a]", "result 1 [7a2d6100]"},  // reversed range: both ends and '-'
        {"b", "%[z-a]", "result 0 []"},
        {"a-c-", "%[a-c-]", "result 1 [612d632d00]"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Describe(ScanBounded(row.input, row.format)), row.expected) << row.format;
    }
    wchar_t wide[4] = {};
    const wchar_t high[] = {static_cast<wchar_t>(0x10041), 0};
    EXPECT_EQ(swscanf_s(high, L"%l[^a]", wide, 4U), 0) << "a character from 0x10000 up never belongs";
    EXPECT_EQ(swscanf_s(L"\x4e2d\x6587x", L"%l[\x4e00-\x9fff]", wide, 4U), 1);
    EXPECT_EQ(std::wstring(wide), L"\x4e2d\x6587");
}

TEST(SecInputTest, WideScanReadsWideTextAndNarrowTargets)
{
    int n = 0;
    wchar_t word[8] = {};
    char narrow[8] = {};
    double d = 0;
    EXPECT_EQ(swscanf_s(L" 12\tword 2.5 ab", L"%d %ls %lf %s", &n, word, 8U, &d, narrow, 8U), 4);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(std::wstring(word), L"word");
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(swscanf_s(L"abc", L"%2lc", word, 8U), 1);
    EXPECT_EQ(word[0], L'a');
    EXPECT_EQ(word[1], L'b');
}

}  // namespace
