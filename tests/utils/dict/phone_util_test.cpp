/*
 * Pins down the text helpers for phones and the loader of the id-to-phone list, mostly with tables
 * of input and expected output. The text helpers edit a string in place, so each loop works on a
 * copy and keeps the input for the failure message. The loader tests write a small file, pass a
 * prefilled list through the reader, and compare what comes back, because a refused file must
 * leave the list as it was.
 */
#include "phone_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"

using AudioEngine::Speech::Utils::PhoneUtil;

namespace {
struct TextCase {
    std::string in;
    std::string out;
};

using Lists = std::vector<std::vector<std::string>>;
using List = std::vector<std::string>;
}  // namespace

TEST(PhoneUtilTest, MapLetterOrDigit2ChnSpellsAsciiLettersAndDigits)
{
    // Upper and lower case map alike, as "WiFi" shows. The full-width letter and the stray byte
    // 0x80 pass through unchanged, so only ASCII letters and digits are replaced.
    const TextCase cases[] = {
        {"", ""},
        {"小a1", "小诶一"},
        {"Hi!", "哎曲爱!"},
        {"WiFi", "答不溜爱哎辅爱"},
        {"ｂ", "ｂ"},
        {"中 文\x80", "中 文\x80"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
            "诶必西地易哎辅计哎曲爱戒尅哎儿哎母恩欧批可优啊哎死踢优微答不溜爱可死外嗞在零一二三四五六七八九"},
    };
    for (const TextCase &c : cases) {
        std::string text = c.in;
        PhoneUtil::MapLetterOrDigit2Chn(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(PhoneUtilTest, TrimNonChnKeepsOnlyTheChineseBlock)
{
    // One malformed byte empties the whole text, including the valid characters before it.
    const TextCase cases[] = {
        {"", ""},
        {"你好,world", "你好"},
        {"你。好！", "你好"},
        {"\xE4\xB8\x80\xE9\xBE\xA5", "\xE4\xB8\x80\xE9\xBE\xA5"},  // U+4E00 and U+9FA5 are kept
        {"\xE4\xB7\xBF\xE9\xBE\xA6", ""},                          // U+4DFF and U+9FA6 are not
        {"你好\x80", ""},                                           // not convertible
    };
    for (const TextCase &c : cases) {
        std::string text = c.in;
        PhoneUtil::TrimNonChn(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(PhoneUtilTest, ChnTransfer2EngReplacesOnlyTheWholePhrase)
{
    WakeupTest::LogCapture log;
    EXPECT_EQ(PhoneUtil::ChnTransfer2Eng(nullptr), nullptr);
    EXPECT_TRUE(log.Has(VEX_LOG_ERROR, "PhoneUtil", "chn is nullptr"));
    EXPECT_STREQ(PhoneUtil::ChnTransfer2Eng("播放批批替"), "播放PPT");
    const char *longer = "播放批批替x";
    // Compares pointers, not text: without a match the caller gets its own argument back.
    EXPECT_EQ(PhoneUtil::ChnTransfer2Eng(longer), longer);
}

TEST(PhoneUtilTest, TrimPhonemesAndTrimTones)
{
    // The position marks go, and so do the tone digits 1 and 5, while the 6 in "a6_B" stays.
    // "x_Bb_E" shows that a mark is also removed in the middle of a token.
    const TextCase phonemes[] = {
        {"", ""}, {"a_B", "a"}, {"a6_B", "a6"}, {"x_Bb_E", "xb"}, {"zh_B ong1_E", "zh ong"},
        {"ing5_S", "ing"}, {"a_E_B", "a"},
    };
    for (const TextCase &c : phonemes) {
        std::string text = c.in;
        PhoneUtil::TrimPhonemes(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    std::string tones = "hao3 ni3 a0123456789";
    PhoneUtil::TrimTones(tones);
    // Digits 0 to 5 count as tones and are removed; 6 to 9 remain.
    EXPECT_EQ(tones, "hao ni a6789");
}

TEST(PhoneUtilTest, FillStrAppendsToTheSecondListOnlyWhenAsked)
{
    List a;
    List b;
    PhoneUtil::FillStr(false, "x", a, b);
    PhoneUtil::FillStr(true, "y", a, b);
    EXPECT_EQ(a, (List{"x", "y"}));
    EXPECT_EQ(b, (List{"y"}));
}

TEST(PhoneUtilTest, CombineStrVariesTheFirstListFastest)
{
    struct Case {
        Lists lists;
        List expected;
    };
    // The number of results is the product of the list sizes, as 2 * 1 * 2 = 4 in the fourth row.
    // One empty list therefore leaves no combination at all.
    const Case cases[] = {
        {{}, {}},
        {{{"a", "b"}}, {"a", "b"}},
        {{{"a", "b"}, {"x", "y"}}, {"a x", "b x", "a y", "b y"}},
        {{{"a", "b"}, {"x"}, {"1", "2"}}, {"a x 1", "b x 1", "a x 2", "b x 2"}},
        {{{"a"}, {}, {"c"}}, {}},
    };
    for (const Case &c : cases) {
        // The old entry must vanish even when there is nothing to combine.
        List out = {"old"};
        PhoneUtil::CombineStr(c.lists, out);
        EXPECT_EQ(out, c.expected);
    }
}

class ReadId2PhoneTest : public testing::Test {
protected:
    // Takes the list by value, so the caller's copy can serve again as the reference.
    List Read(const std::string &content, List list)
    {
        PhoneUtil::ReadId2Phone(mDir.Write("id2phone.txt", content), list);
        return list;
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};

TEST_F(ReadId2PhoneTest, FillsTheListByIdAndKeepsOtherEntries)
{
    struct Case {
        std::string content;
        List before;
        List after;
    };
    // The list ends up with highest id + 1 entries: id 2 cuts four entries to three and keeps "p"
    // and "q". For a repeated id the later line wins. Lines without a blank are skipped, and "7x"
    // reads as 7. A file with no usable line empties the list.
    const Case cases[] = {
        {"# c\na 2\nb 0\n", {}, {"b", "", "a"}},
        {"a 2", {"p", "q", "r", "s"}, {"p", "q", "a"}},
        {"a 1\nb 1\n", {}, {"", "b"}},
        {"xyz\na   7x\n", {}, {"", "", "", "", "", "", "", "a"}},
        {"a -0\r\nb 1\r\n", {}, {"a", "b"}},
        {"# only a comment\nnoblank\n", {"p"}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.content, c.before), c.after) << c.content;
    }
}

TEST_F(ReadId2PhoneTest, StopsWithoutChangingTheList)
{
    const List before = {"keep"};
    // A negative id refuses the file wherever it stands, even after valid lines. Ids end at 49999,
    // so 50000 is one too many.
    const std::string refused[] = {
        "c -1\n# c\na 2\nb 0\n",
        "# c\na 2\nb 0\nc -1\n",
        "a 50000\n",
    };
    for (const std::string &content : refused) {
        EXPECT_EQ(Read(content, before), before) << content;
    }
    EXPECT_TRUE(mLog.Has(VEX_LOG_WARN, "PhoneUtil", "Id2Phone id exceed max"));
    mLog.Reset();
    EXPECT_EQ(Read("a -60000\n", before), before);  // negative, however long: no cap warning
    EXPECT_FALSE(mLog.Has("Id2Phone id exceed max"));
    EXPECT_EQ(Read("a 49999\n", {}).size(), 50000U);

    List list = before;
    PhoneUtil::ReadId2Phone(mDir.File("missing.txt"), list);
    EXPECT_TRUE(mLog.Has(VEX_LOG_WARN, "PhoneUtil", "ReadId2Phone file not exist"));
    EXPECT_EQ(list, before);
}

TEST_F(ReadId2PhoneTest, ReadsAtMostFiftyThousandLines)
{
    std::string content;
    // Comment lines count towards the limit: 49999 of them plus one entry make exactly 50000
    // lines, which still load.
    for (int i = 0; i < 49999; ++i) {
        content += "# c\n";
    }
    content += "a 0\n";
    EXPECT_EQ(Read(content, {}), List{"a"});
    EXPECT_FALSE(mLog.Has("Id2Phone lines exceed max"));

    EXPECT_EQ(Read(content + "b 1\n", {"keep"}), List{"keep"});
    EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, "PhoneUtil", "Id2Phone lines exceed max"));
}
