/*
 * Checks conversions between UTF-8, UTF-16 and wide strings, in forms that fill a string and forms
 * that fill a caller's array. A table of UTF-8 inputs drives the decoding forms together, so they
 * must agree on what is kept, dropped or refused. Outputs start with a known value to show that a
 * failed call leaves them alone. The fixture captures the log for the error checks and verifies
 * that no conversion changes the process locale. Wide characters are taken to be 32 bits, as the
 * tables put code points above 0xFFFF into single elements.
 */
#include "utf_converter.h"

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "vex_log.h"

using AudioEngine::Speech::Utils::UtfConverter;

namespace {
constexpr wchar_t SENTINEL_WIDE = L'#';
constexpr char SENTINEL_BYTE = '#';

// A UTF-8 input with what every UTF-8 conversion makes of it: the units, or the error line.
struct Utf8Case {
    const char *name;
    std::string input;
    bool ok;
    // Holds no surrogates, which is what lets Widen turn the same list into the expected wide
    // text.
    std::u16string units;
    // The end of the log message, matched exactly, so the trailing space in the entry for empty
    // input counts.
    std::string error;
};

// Well-formed sequences that can't become one valid basic-plane unit (four-byte, over-long,
// encoded surrogates) are dropped and the rest is kept; the call fails only when nothing remains.
// Cut-off sequences and stray bytes refuse the whole input. Some literals are split, as in "\x80"
// "b", because a hex escape would otherwise swallow the following letter as another digit. Texts
// with a zero byte carry an explicit length, since a plain literal would end there.
const std::vector<Utf8Case> &Utf8Cases()
{
    static const std::vector<Utf8Case> cases = {
        {"ascii", "ab", true, u"ab", ""},
        {"two bytes", "\xC3\xA9", true, u"\u00E9", ""},
        {"chinese", "你好", true, u"你好", ""},
        {"smallest three bytes", "\xE0\xA0\x80", true, u"\u0800", ""},
        {"last unit before surrogates", "\xED\x9F\xBF", true, u"\uD7FF", ""},
        {"largest basic-plane unit", "\xEF\xBF\xBF", true, u"\uFFFF", ""},
        {"zero byte kept", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3), ""},
        {"four-byte character dropped", "a\xF0\x9F\x98\x80" "b", true, u"ab", ""},
        {"over-long two bytes dropped", "x\xC0\xAF", true, u"x", ""},
        {"over-long three bytes dropped", "\xE0\x80\x80y", true, u"y", ""},
        {"encoded surrogate dropped", "\xED\xA0\x80z", true, u"z", ""},
        {"empty", "", false, u"", "from str is not legal "},
        {"nothing but dropped sequences", "\xF0\x9F\x98\x80\xC1\x81", false, u"",
            "from str is not legal \xF0\x9F\x98\x80\xC1\x81"},
        {"cut-off two bytes", "ab\xC3", false, u"", "from str is not legal ab\xC3"},
        {"cut-off three bytes", "ab\xE4", false, u"", "from str is not legal ab\xE4"},
        {"cut-off four bytes", "a\xF0\x9F\x98", false, u"", "from str is not legal a\xF0\x9F\x98"},
        {"lone continuation byte", "你\x80好", false, u"", "from str is not legal 你\x80好"},
        {"invalid lead byte", "a\xF8", false, u"", "from str is not legal a\xF8"},
        {"three bytes with bad continuation", "\xE4\x41\x42", false, u"", "convert str is \xE4" "AB failed"},
        {"two bytes with bad continuation", "\xC3\x41", false, u"", "convert str is \xC3" "A failed"},
    };
    return cases;
}

// Copies unit by unit and doesn't join surrogate pairs, so it is right only for basic-plane text.
std::wstring Widen(const std::u16string &units)
{
    return std::wstring(units.begin(), units.end());
}

class UtfConverterTest : public testing::Test {
protected:
    // A null locale argument only queries. The result is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    void SetUp() override { mLocale = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override { EXPECT_EQ(mLocale, std::setlocale(LC_ALL, nullptr)); }

    // An error line of the converter logged under the operation's own name.
    bool HasError(const std::string &function, const std::string &message) const
    {
        // Matches the start and the end of a line and accepts whatever stands between the angle
        // brackets, so the checks don't depend on that part.
        const std::string head = function + "<";
        const std::string tail = ">: " + message;
        for (const auto &record : mLog.Records()) {
            const std::string &text = record.text;
            // The length test must come before the comparisons: on a shorter line the subtraction
            // below would wrap around, and compare would throw for a position past the end.
            if (record.level == VEX_LOG_ERROR && record.tag == "UtfConverter" && text.size() >= head.size() + tail.size() &&
                text.compare(0, head.size(), head) == 0 &&
                text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
                return true;
            }
        }
        return false;
    }

    WakeupTest::LogCapture mLog;
    std::string mLocale;
};
}  // namespace

TEST_F(UtfConverterTest, EveryUtf8FormFiltersAndDecodesAlike)
{
    for (const Utf8Case &c : Utf8Cases()) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the count of three below would include lines from earlier
        // inputs.
        mLog.Reset();
        std::u16string utf16 = u"keep";
        ASSERT_EQ(UtfConverter::Utf8ToUtf16(c.input, utf16), c.ok);
        EXPECT_EQ(utf16, c.ok ? c.units : u"keep");

        std::wstring utf32 = L"keep";
        ASSERT_EQ(UtfConverter::Utf8ToUtf32(c.input, utf32), c.ok);
        EXPECT_EQ(utf32, c.ok ? Widen(c.units) : L"keep");

        // UTF-8 never yields more units than it has bytes, so a capacity equal to the input length
        // is enough. The extra element stays outside the stated capacity and shows an overrun. For
        // the two bytes C3 A9, outLen goes in as 2 and comes back as 1, and buffer[1] must still
        // hold the sentinel.
        std::vector<wchar_t> buffer(c.input.size() + 1, SENTINEL_WIDE);
        uint32_t outLen = static_cast<uint32_t>(c.input.size());
        ASSERT_EQ(UtfConverter::Utf8ToUtf32(c.input.data(), outLen, buffer.data(), outLen), c.ok);
        if (c.ok) {
            ASSERT_EQ(outLen, c.units.size());
            EXPECT_EQ(std::wstring(buffer.data(), outLen), Widen(c.units));
            EXPECT_EQ(buffer[outLen], SENTINEL_WIDE);  // no terminator written
        } else {
            EXPECT_EQ(outLen, c.input.size());
            EXPECT_TRUE(HasError("Utf8ToUtf16", c.error));
            // One line from each of the three calls above: UTF-16, wide string and wide array.
            EXPECT_EQ(mLog.Count(c.error), 3U);
            EXPECT_TRUE(HasError("Utf8ToUtf32", c.error));
        }
    }
}

TEST_F(UtfConverterTest, Utf8ToUtf32ArrayFormRefusesBadArguments)
{
    const char text[] = "abc";
    wchar_t buffer[8] = {};
    uint32_t outLen = 2;
    // The capacity must cover one element per input byte and is compared before decoding; 2
    // against 3 is refused.
    EXPECT_FALSE(UtfConverter::Utf8ToUtf32(text, 3, buffer, outLen));
    EXPECT_TRUE(HasError("Utf8ToUtf32", "outLen is 2, inLen is 3"));
    EXPECT_EQ(outLen, 2U);

    // The capacity is now sufficient, so the null pointers are the only reason left to refuse.
    outLen = 8;
    EXPECT_FALSE(UtfConverter::Utf8ToUtf32(nullptr, 3, buffer, outLen));
    EXPECT_TRUE(HasError("Utf8ToUtf32", "from string is null"));
    EXPECT_FALSE(UtfConverter::Utf8ToUtf32(text, 3, nullptr, outLen));
    EXPECT_TRUE(HasError("Utf8ToUtf32", "to string is null"));
    EXPECT_EQ(outLen, 8U);

    // A capacity beyond the bounded copy's limit makes the copy refuse.
    outLen = 0x20000000U;
    // The four-byte character is dropped, so the log shows the already decoded "ab": the failure
    // happens at the final copy. At four bytes per element this capacity is 0x80000000 bytes, one
    // more than a signed 32-bit value can hold. outLen must keep its old value even this late.
    EXPECT_FALSE(UtfConverter::Utf8ToUtf32("a\xF0\x9F\x98\x80" "b", 6, buffer, outLen));
    EXPECT_TRUE(HasError("Utf8ToUtf32", "wmemcpy failed out str is ab "));
    EXPECT_EQ(outLen, 0x20000000U);
}

TEST_F(UtfConverterTest, Utf16ToUtf8EncodesPairsAndRefusesLoneSurrogates)
{
    struct Case {
        const char *name;
        std::u16string input;
        bool ok;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", u"", true, ""},
        {"ascii and chinese", u"ab你", true, "ab你"},
        {"encoding boundaries", u"\u007F\u0080\u07FF\u0800\uFFFF", true, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"surrogate pair", u"\xD83D\xDE00", true, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"\xD800", false, ""},
        {"lone low surrogate", u"a\xDE00", false, ""},
        {"high surrogate before a letter", u"\xD83D" u"a", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Reset();
        std::string out = "keep";
        ASSERT_EQ(UtfConverter::Utf16ToUtf8(c.input, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : "keep");
        EXPECT_EQ(HasError("Utf16ToUtf8", "convert to str range_error"), !c.ok);
    }
}

TEST_F(UtfConverterTest, BasicPlaneTextSurvivesTheRoundTrip)
{
    // Mixes characters of one, two and three bytes. A four-byte character would be dropped while
    // decoding, so the round trip is exact only within the basic plane.
    const std::string text = "小a1，Ｚé\x7F";
    std::u16string units;
    std::string back;
    ASSERT_TRUE(UtfConverter::Utf8ToUtf16(text, units));
    ASSERT_TRUE(UtfConverter::Utf16ToUtf8(units, back));
    EXPECT_EQ(back, text);
    std::wstring wide;
    ASSERT_TRUE(UtfConverter::Utf8ToUtf32(text, wide));
    ASSERT_TRUE(UtfConverter::Utf32ToUtf8(wide, back));
    EXPECT_EQ(back, text);
}

TEST_F(UtfConverterTest, Utf32ToUtf8EncodesScalarsAndReportsTheConvertedPrefix)
{
    struct Case {
        const char *name;
        std::wstring input;
        bool ok;
        std::string expected;  // the text, or the prefix logged before the bad element
    };
    // Each bad element comes after a different amount of good text, and the log must quote just
    // that part: 0x110000 after "ab" is reported with "ab", and the 'c' behind it never appears.
    const Case cases[] = {
        {"empty", L"", true, ""},
        {"all lengths", std::wstring{L'a', 0x4F60, 0x1F600, 0x10FFFF}, true, "a你\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"above the last code point", std::wstring{L'a', L'b', 0x110000, L'c'}, false, "ab"},
        {"surrogate value", std::wstring{L'x', 0xD800}, false, "x"},
        {"negative value", std::wstring{static_cast<wchar_t>(-1)}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Reset();
        std::string out = "keep";
        ASSERT_EQ(UtfConverter::Utf32ToUtf8(c.input, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : "keep");

        // Four bytes per character is the longest UTF-8 form, and one byte more keeps a sentinel
        // even when all the others are used. The "all lengths" row has 4 characters: outLen goes
        // in as 17 and comes back as 1 + 3 + 4 + 4 = 12.
        std::vector<char> buffer(4 * c.input.size() + 1, SENTINEL_BYTE);
        uint32_t outLen = static_cast<uint32_t>(4 * c.input.size() + 1);
        ASSERT_EQ(UtfConverter::Utf32ToUtf8(c.input.data(), c.input.size(), buffer.data(), outLen), c.ok);
        if (c.ok) {
            ASSERT_EQ(outLen, c.expected.size());
            EXPECT_EQ(std::string(buffer.data(), outLen), c.expected);
            EXPECT_EQ(buffer[outLen], SENTINEL_BYTE);
        } else {
            EXPECT_EQ(outLen, 4 * c.input.size() + 1);
            EXPECT_EQ(mLog.Count("convert to str is " + c.expected + " failed"), 2U);
            EXPECT_TRUE(HasError("Utf32ToUtf8", "convert to str is " + c.expected + " failed"));
        }
    }
}

TEST_F(UtfConverterTest, Utf32ToUtf8ArrayFormNeedsFourBytesPerCharacter)
{
    const wchar_t text[] = L"ab";
    char buffer[8] = {};
    uint32_t outLen = 7;
    // "ab" would fit in 2 bytes, but the check demands the worst case of 4 per character, so 2
    // characters need 8 and 7 is refused.
    EXPECT_FALSE(UtfConverter::Utf32ToUtf8(text, 2, buffer, outLen));
    EXPECT_TRUE(HasError("Utf32ToUtf8", "outLen is 7 < inLen in wchar = 2"));
    EXPECT_EQ(outLen, 7U);

    // Four times this count wraps to 4 in 32 bits; the check must not wrap.
    outLen = 4;
    // The text holds far fewer characters than claimed, so the refusal must come before any of it
    // is read. 0x40000001 times 4 is 0x100000004, whose low 32 bits are 4 and would seem to fit.
    EXPECT_FALSE(UtfConverter::Utf32ToUtf8(text, 0x40000001U, buffer, outLen));
    EXPECT_TRUE(HasError("Utf32ToUtf8", "outLen is 4 < inLen in wchar = 1073741825"));

    outLen = 8;
    EXPECT_FALSE(UtfConverter::Utf32ToUtf8(nullptr, 2, buffer, outLen));
    EXPECT_TRUE(HasError("Utf32ToUtf8", "from string is null"));
    EXPECT_FALSE(UtfConverter::Utf32ToUtf8(text, 2, nullptr, outLen));
    EXPECT_TRUE(HasError("Utf32ToUtf8", "to string is null"));
    EXPECT_EQ(outLen, 8U);

    // A huge capacity passes the size check, and the bounded copy then refuses it. The text was
    // converted by then, which is why the log quotes "ab".
    outLen = 0x80000000U;
    EXPECT_FALSE(UtfConverter::Utf32ToUtf8(text, 2, buffer, outLen));
    EXPECT_TRUE(HasError("Utf32ToUtf8", "memcpy failed out string is ab "));
    EXPECT_EQ(outLen, 0x80000000U);
}
