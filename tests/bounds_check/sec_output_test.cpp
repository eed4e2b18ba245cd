/*
 * Checks the bounded printf family: returned length, stored text, and what is left in the
 * destination after a refusal. Format rows are built by macros that wrap each argument list in a
 * captureless lambda, so one loop can run calls of quite different types; rows that the C library
 * formats alike run through snprintf as well. The other tests cover invalid pointers and sizes,
 * truncation, argument lists, the wide engine and the thread's locale.
 */
#include <locale.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounds_check.h"

// The table deliberately passes formats glibc does not know, or that it would warn about.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

using Print = int (*)(char *, size_t);

constexpr size_t DEST_SIZE = 64;
// Room for the row whose result is 512 characters; DEST_SIZE would be too small.
constexpr size_t LARGE_DEST_SIZE = 1024;

// One formatting call, its expected text and its return value. The pointers hold the call itself;
// arguments is only the label in a failure message.
struct FormatCase {
    const char *arguments;
    size_t destMax;
    std::string text;
    int result;
    Print secure;
    Print glibc;  // null where glibc formats differently or not at all
};

// A lambda without captures turns into a plain function pointer, so the arguments must not name
// local variables. The call sees only the destination and size that the loop passes in.
#define SECURE_CALL(...) [](char *d, size_t n) { return sprintf_s(d, n, __VA_ARGS__); }
// The argument list is expanded twice, once per engine, and stringized for the label; both calls
// must give the same text and result.
#define SAME_AS_GLIBC(destMax, text, result, ...)                                              \
    FormatCase                                                                               \
    {                                                                                        \
        #__VA_ARGS__, destMax, text, result, SECURE_CALL(__VA_ARGS__),                       \
            [](char *d, size_t n) { return snprintf(d, n, __VA_ARGS__); }                     \
    }
// For formats only this engine is held to; the null pointer makes the loop skip the comparison
// with glibc.
#define OWN(destMax, text, result, ...) \
    FormatCase { #__VA_ARGS__, destMax, text, result, SECURE_CALL(__VA_ARGS__), nullptr }

// Narrow sizes cut the value first: 300 as %hhd is 300 - 256 = 44, and 70000 as %hd is 70000 -
// 65536 = 4464. A precision cancels zero padding, so %07.3d of -5 is three spaces and -005. Among
// this engine's own rows, %.600d stops at 512 digits, 511 zeros and the 1. The size must include
// the terminator: -42 fits in 4 and fails in 3 with an empty text.
const std::vector<FormatCase> FORMAT_CASES = {
    SAME_AS_GLIBC(DEST_SIZE, "", 0, ""),
    SAME_AS_GLIBC(DEST_SIZE, "plain 1.5 * text", 16, "plain 1.5 * text"),
    SAME_AS_GLIBC(DEST_SIZE, "a%b", 3, "a%%b"),
    SAME_AS_GLIBC(DEST_SIZE, "-42", 3, "%d", -42),
    SAME_AS_GLIBC(4, "-42", 3, "%d", -42),
    SAME_AS_GLIBC(DEST_SIZE, "12", 2, "%i", 12),
    SAME_AS_GLIBC(DEST_SIZE, "  007", 5, "%5.3d", 7),
    SAME_AS_GLIBC(DEST_SIZE, "7    ", 5, "%-05d", 7),
    SAME_AS_GLIBC(DEST_SIZE, "-0007", 5, "%05d", -7),
    SAME_AS_GLIBC(DEST_SIZE, "+0", 2, "%+d", 0),
    SAME_AS_GLIBC(DEST_SIZE, " 5", 2, "% d", 5),
    SAME_AS_GLIBC(DEST_SIZE, "+5", 2, "% +d", 5),
    SAME_AS_GLIBC(DEST_SIZE, "", 0, "%.0d", 0),
    SAME_AS_GLIBC(DEST_SIZE, "", 0, "%.d", 0),
    SAME_AS_GLIBC(DEST_SIZE, "   -005", 7, "%07.3d", -5),
    SAME_AS_GLIBC(DEST_SIZE, "-2147483648", 11, "%d", INT_MIN),
    SAME_AS_GLIBC(DEST_SIZE, "-9223372036854775808", 20, "%lld", LLONG_MIN),
    SAME_AS_GLIBC(DEST_SIZE, "18446744073709551615", 20, "%llu", ULLONG_MAX),
    SAME_AS_GLIBC(DEST_SIZE, "-1", 2, "%lld", -1LL),
    SAME_AS_GLIBC(DEST_SIZE, "44", 2, "%hhd", 300),
    SAME_AS_GLIBC(DEST_SIZE, "255", 3, "%hhu", 511),
    SAME_AS_GLIBC(DEST_SIZE, "4464", 4, "%hd", 70000),
    SAME_AS_GLIBC(DEST_SIZE, "2345", 4, "%hx", 0x12345),
    SAME_AS_GLIBC(DEST_SIZE, "-3 4 -5", 7, "%zd %ju %td", static_cast<ssize_t>(-3), static_cast<uintmax_t>(4),
                  static_cast<ptrdiff_t>(-5)),
    SAME_AS_GLIBC(DEST_SIZE, "0", 1, "%#x", 0),
    SAME_AS_GLIBC(DEST_SIZE, "0xff", 4, "%#x", 255),
    SAME_AS_GLIBC(DEST_SIZE, "0XFF", 4, "%#X", 255),
    SAME_AS_GLIBC(DEST_SIZE, "010", 3, "%#o", 8),
    SAME_AS_GLIBC(DEST_SIZE, "0", 1, "%#.0o", 0),
    SAME_AS_GLIBC(DEST_SIZE, "00010", 5, "%#.5o", 8),
    SAME_AS_GLIBC(DEST_SIZE, "0x00ff", 6, "%#06x", 255),
    SAME_AS_GLIBC(DEST_SIZE, "ffffffff", 8, "%x", -1),
    SAME_AS_GLIBC(DEST_SIZE, "ffffffffffffffff", 16, "%lx", -1L),
    SAME_AS_GLIBC(DEST_SIZE, "0000beef", 8, "%08x", 0xbeef),
    SAME_AS_GLIBC(DEST_SIZE, "     0ab", 8, "%08.3x", 0xab),
    SAME_AS_GLIBC(DEST_SIZE, "ab      |", 9, "%-8x|", 0xab),
    SAME_AS_GLIBC(DEST_SIZE, "1   ", 4, "%*d", -4, 1),
    SAME_AS_GLIBC(DEST_SIZE, "1   ", 4, "%-*d", 4, 1),
    SAME_AS_GLIBC(DEST_SIZE, "005", 3, "%.*d", 3, 5),
    SAME_AS_GLIBC(DEST_SIZE, "5", 1, "%.*d", -1, 5),
    SAME_AS_GLIBC(DEST_SIZE, "A", 1, "%c", 'A'),
    SAME_AS_GLIBC(DEST_SIZE, "    A|A  |", 10, "%5c|%-3c|", 'A', 'A'),
    SAME_AS_GLIBC(DEST_SIZE, "abc", 3, "%s", "abc"),
    SAME_AS_GLIBC(DEST_SIZE, "ab", 2, "%.2s", "abc"),
    SAME_AS_GLIBC(DEST_SIZE, "       abc|abc       |", 22, "%10s|%-10s|", "abc", "abc"),
    SAME_AS_GLIBC(DEST_SIZE, "(null)", 6, "%s", static_cast<const char *>(nullptr)),
    SAME_AS_GLIBC(DEST_SIZE, "wide x", 6, "%ls %lc", L"wide", static_cast<wint_t>(L'x')),
    SAME_AS_GLIBC(DEST_SIZE, "wi", 2, "%.2ls", L"wide"),
    SAME_AS_GLIBC(DEST_SIZE, "wide", 4, "%S", L"wide"),
    SAME_AS_GLIBC(DEST_SIZE, "(nil)", 5, "%p", static_cast<void *>(nullptr)),
    SAME_AS_GLIBC(DEST_SIZE, "   (nil)", 8, "%8p", static_cast<void *>(nullptr)),
    SAME_AS_GLIBC(DEST_SIZE, "0x1234", 6, "%p", reinterpret_cast<void *>(0x1234)),
    SAME_AS_GLIBC(DEST_SIZE, "0x1234    |", 11, "%-10p|", reinterpret_cast<void *>(0x1234)),
    SAME_AS_GLIBC(DEST_SIZE, "3.14", 4, "%.*f", 2, 3.14159),
    SAME_AS_GLIBC(DEST_SIZE, "1.500000", 8, "%f", 1.5),
    SAME_AS_GLIBC(DEST_SIZE, "1.234568e+04", 12, "%e", 12345.678),
    SAME_AS_GLIBC(DEST_SIZE, "1.234E-05", 9, "%G", 0.00001234),
    SAME_AS_GLIBC(DEST_SIZE, "    12.500|1.25e+00  |", 22, "%10.3f|%-10.2e|", 12.5, 1.25),
    SAME_AS_GLIBC(DEST_SIZE, "+2.0 3. -000003.50", 18, "%+.1f %#.0f %010.2f", 2.0, 3.0, -3.5),
    SAME_AS_GLIBC(DEST_SIZE, "     1.5", 8, "%*.*g", 8, 3, 1.5),
    SAME_AS_GLIBC(DEST_SIZE, "1.500000 2.25", 13, "%Lf %Lg", 1.5L, 2.25L),
    SAME_AS_GLIBC(DEST_SIZE, "inf -nan", 8, "%f %f", __builtin_inf(), -__builtin_nan("")),
    SAME_AS_GLIBC(DEST_SIZE, "Process<123>: state 4 score 0.87 name kws", 41, "%s<%d>: state %u score %.2f name %s",
                  "Process", 123, 4U, 0.8712, "kws"),
    OWN(DEST_SIZE, "Is", 2, "%Is"),
    OWN(DEST_SIZE, "1099511627776 7 1099511627776", 29, "%I64d %I32d %Id", 1LL << 40, 7, 1LL << 40),
    OWN(DEST_SIZE, "1099511627776", 13, "%qd", 1LL << 40),
    OWN(DEST_SIZE, "narrow", 6, "%hS", "narrow"),
    OWN(DEST_SIZE, "w q n", 5, "%C %wc %hC", static_cast<wint_t>(L'w'), static_cast<wint_t>(L'q'), 'n'),
    OWN(DEST_SIZE, "(n", 2, "%.2s", static_cast<const char *>(nullptr)),
    OWN(DEST_SIZE, "   ab", 5, "%05s", "ab"),
    OWN(DEST_SIZE, "    A", 5, "%05c", 'A'),
    OWN(DEST_SIZE, "7  ", 3, "%5-3d", 7),
    OWN(DEST_SIZE, "  7", 3, "%*5d", 3, 7),
    OWN(DEST_SIZE, "5", 1, "%Nd", 5),
    OWN(DEST_SIZE, "0x00001234", 10, "%010p", reinterpret_cast<void *>(0x1234)),
    OWN(LARGE_DEST_SIZE, std::string(511, '0') + "1", 512, "%.600d", 1),
    OWN(3, "", -1, "%d", -42),
    OWN(5, "", -1, "%s", "abcdef"),
};

TEST(SecOutputTest, FormatsAsTheTableAndAsGlibcDoes)
{
    for (const auto &c : FORMAT_CASES) {
        // The # filling makes sure that the terminator comes from the call, even for an empty
        // format.
        std::vector<char> dest(c.destMax + 1, '#');
        EXPECT_EQ(c.secure(dest.data(), c.destMax), c.result) << c.arguments;
        EXPECT_EQ(std::string(dest.data()), c.text) << c.arguments;
        if (c.glibc != nullptr) {
            std::vector<char> expected(c.destMax + 1, '#');
            EXPECT_EQ(c.glibc(expected.data(), c.destMax), c.result) << c.arguments;
            EXPECT_EQ(std::string(expected.data()), c.text) << c.arguments;
        }
    }
}

struct ErrorCase {
    const char *arguments;
    Print secure;
};

#define FORMAT_ERROR(...) \
    ErrorCase { #__VA_ARGS__, SECURE_CALL(__VA_ARGS__) }

// The rows include an unknown letter, formats that end inside a conversion, a second precision or
// star, a width after a size modifier, and numbers that are too large. Text already written does
// not survive, as ab before %n shows. INT_MIN is among the star widths because its negation does
// not fit an int. The floating rows are refused at smaller precisions than the integer row,
// 214748012 against 214748361.
TEST(SecOutputTest, FormatErrorsReturnMinusOneAndAnEmptyDestination)
{
    const std::vector<ErrorCase> cases = {
        FORMAT_ERROR("%y"),
        FORMAT_ERROR("ab%n", static_cast<int *>(nullptr)),
        FORMAT_ERROR("%a", 1.0),
        FORMAT_ERROR("%5%"),
        FORMAT_ERROR("abc%"),
        FORMAT_ERROR("%5"),
        FORMAT_ERROR("%l"),
        FORMAT_ERROR("%hh"),
        FORMAT_ERROR("%-"),
        FORMAT_ERROR("%.5.3d", 1),
        FORMAT_ERROR("%**d", 1, 2, 3),
        FORMAT_ERROR("%.**d", 1, 2, 3),
        FORMAT_ERROR("%l5d", 1),
        FORMAT_ERROR("%123456789012d", 1),
        FORMAT_ERROR("%.123456789012d", 1),
        FORMAT_ERROR("%*d", 214748361, 1),
        FORMAT_ERROR("%*d", INT_MIN, 1),
        FORMAT_ERROR("%.*d", 214748361, 1),
        FORMAT_ERROR("%*5d", 214748360, 1),
        FORMAT_ERROR("%.*f", 214748012, 1.0),
        FORMAT_ERROR("%.*Lf", 214743389, 1.0L),
        FORMAT_ERROR("%lc", static_cast<wint_t>(0x110000)),
    };
    for (const auto &c : cases) {
        // The starting text proves that the refusal itself emptied the destination.
        char dest[DEST_SIZE] = "untouched";
        EXPECT_EQ(c.secure(dest, sizeof(dest)), -1) << c.arguments;
        EXPECT_STREQ(dest, "") << c.arguments;
    }
}

// Written digits stop at the ninth: 214748369 is the largest width that can be spelled out.
TEST(SecOutputTest, WrittenWidthsAreLimitedToNineDigits)
{
    char dest[DEST_SIZE];
    // The digit sits at the far end of the width, so the 63 characters kept are all spaces.
    EXPECT_EQ(snprintf_truncated_s(dest, sizeof(dest), "%214748369d", 1), static_cast<int>(sizeof(dest) - 1));
    EXPECT_EQ(std::string(dest), std::string(sizeof(dest) - 1, ' '));
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%2147483690d", 1), -1);
}

TEST(SecOutputTest, WrappersRefuseInvalidArgumentsAndEmptyWhatTheyCan)
{
    char dest[DEST_SIZE] = "untouched";
    // With no destination, or a size of 0 or above the limit, nothing may be written, so the text
    // stays. Once destination and size are valid, a null format or an excessive count leaves an
    // empty string.
    EXPECT_EQ(sprintf_s(nullptr, sizeof(dest), "%d", 1), -1);
    EXPECT_EQ(sprintf_s(dest, 0, "%d", 1), -1);
    EXPECT_EQ(sprintf_s(dest, SEC_MAX_BYTES + 1, "%d", 1), -1);
    EXPECT_STREQ(dest, "untouched");
    EXPECT_EQ(snprintf_truncated_s(dest, 0, "%d", 1), -1);
    EXPECT_STREQ(dest, "untouched");
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), nullptr), -1);
    EXPECT_STREQ(dest, "");
    std::strcpy(dest, "untouched");
    EXPECT_EQ(snprintf_s(dest, sizeof(dest), 0x7fffffffUL, "%d", 1), -1);
    EXPECT_STREQ(dest, "");
    std::strcpy(dest, "untouched");
    EXPECT_EQ(snprintf_truncated_s(dest, sizeof(dest), nullptr), -1);
    EXPECT_STREQ(dest, "");
}

TEST(SecOutputTest, SnprintfKeepsTheTextCutAtCountButNotAtTheSize)
{
    char dest[10];
    EXPECT_EQ(snprintf_s(dest, 10, 3, "%s", "abcdef"), -1);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(snprintf_s(dest, 10, 9, "%s", "abcdef"), 6);
    EXPECT_STREQ(dest, "abcdef");
    EXPECT_EQ(snprintf_s(dest, 10, 6, "%s", "abcdef"), 6);
    // The size of 5 is a nearer limit than the count of 10. Running out of the size empties the
    // text, while running out of the count, as in the first call, keeps abc.
    EXPECT_EQ(snprintf_s(dest, 5, 10, "%s", "abcdef"), -1);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(snprintf_s(dest, 5, 4, "%s", "abcd"), 4);
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(snprintf_s(dest, 10, 3, "%y"), -1);
    EXPECT_STREQ(dest, "");
}

TEST(SecOutputTest, TruncatedFormKeepsTheCutTextAndReportsItsLength)
{
    char dest[4];
    // Size 4 leaves three characters and the terminator; the return is the stored length, not the
    // 6 the text would need.
    EXPECT_EQ(snprintf_truncated_s(dest, 4, "%s", "abcdef"), 3);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(snprintf_truncated_s(dest, 4, "%d", 12), 2);
    EXPECT_STREQ(dest, "12");
    EXPECT_EQ(snprintf_truncated_s(dest, 4, "%y"), -1);
    EXPECT_STREQ(dest, "");
}

// Turns a variable argument list into the va_list that vsprintf_s takes. The callee may have
// consumed args, so after the call nothing but va_end touches it.
int CallVsprintf(char *dest, size_t destMax, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsprintf_s(dest, destMax, format, args);
    va_end(args);
    return result;
}

TEST(SecOutputTest, ArgumentListFormReadsTheCallersArguments)
{
    char dest[DEST_SIZE];
    EXPECT_EQ(CallVsprintf(dest, sizeof(dest), "%s=%d", "x", 5), 3);
    EXPECT_STREQ(dest, "x=5");
}

TEST(SecOutputTest, WideEngineChoosesArgumentWidthsByItsOwnRules)
{
    wchar_t dest[DEST_SIZE];
    // In the wide engine %s, %S and %C take narrow arguments while %c takes a wide one; h forces
    // narrow and l forces wide. In the byte engine %S and %C are the wide ones. 2.25 lies exactly
    // between two results at one decimal and rounds to the even 2.2.
    const int result = swprintf_s(dest, DEST_SIZE, L"%s|%ls|%hs|%S|%lS|%c|%hc|%C|%lC|%05d|%.1f|%-4s|\u00fc",
                                  "n1", L"w1", "n2", "n3", L"w2", static_cast<wint_t>(L'a'), 'b', 'c',
                                  static_cast<wint_t>(L'd'), -7, 2.25, "ab");
    EXPECT_EQ(std::wstring(dest), L"n1|w1|n2|n3|w2|a|b|c|d|-0007|2.2|ab  |\u00fc");
    EXPECT_EQ(result, static_cast<int>(std::wcslen(dest)));

    // The size counts wide characters: -42 needs 4 with its terminator.
    EXPECT_EQ(swprintf_s(dest, 3, L"%d", -42), -1);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(swprintf_s(dest, DEST_SIZE, L"%y"), -1);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(swprintf_s(dest, SEC_MAX_WCHARS + 1, L"%d", 1), -1);
    EXPECT_EQ(swprintf_s(dest, DEST_SIZE, L"%.2s", static_cast<const char *>(nullptr)), 2);
    EXPECT_EQ(std::wstring(dest), L"(n");
}

// The character conversions between widths follow the calling thread's locale; the numbers never do.
TEST(SecOutputTest, MultibyteConversionsFollowTheThreadLocale)
{
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    char dest[DEST_SIZE];
    wchar_t wideDest[DEST_SIZE];
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%ls", L"\u00fc"), -1);  // no such character in "C"

    const locale_t previous = uselocale(utf8);
    // Padding counts the source's units: one wide character in a width of 3 gets two spaces
    // although it becomes two bytes. That makes 2 + 2 + 1 + 2 = 7.
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%3ls|%lc", L"\u00fc", static_cast<wint_t>(L'\u00e9')), 7);
    EXPECT_STREQ(dest, "  \xc3\xbc|\xc3\xa9");
    EXPECT_EQ(swprintf_s(wideDest, DEST_SIZE, L"%4s|%.1f", "\xc3\xbc", 0.5), 7);  // width counts bytes
    EXPECT_EQ(std::wstring(wideDest), L"  \u00fc|0.5");
    // A byte that starts no character is refused, and so is a precision of 1 that cuts a two-byte
    // character in half.
    EXPECT_EQ(swprintf_s(wideDest, DEST_SIZE, L"%s", "\xff"), -1);
    EXPECT_EQ(swprintf_s(wideDest, DEST_SIZE, L"%.1s", "\xc3\xbc"), -1);
    // The checks above are EXPECTs, which do not leave the test, so this restore is reached and
    // comes before the free.
    uselocale(previous);
    freelocale(utf8);
}

}  // namespace
