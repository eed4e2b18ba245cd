/*
 * Checks how CharactorHandler classifies and maps UTF-16 text, and how its shared instance is
 * released. Tables pair each input with its answer, and the loops name the failing input. Each
 * test gets the instance through the fixture, which releases it afterwards, so no test depends on
 * one made earlier.
 */
#include "charactor_handler.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::CharactorHandler;

namespace {
struct TextCase {
    std::u16string text;
    bool expected;
};

class CharactorHandlerTest : public testing::Test {
protected:
    void TearDown() override { CharactorHandler::ReleaseInstance(); }

    // EXPECT_NE records a null instance but does not stop the test, so the caller would go on to
    // use the null pointer.
    std::shared_ptr<CharactorHandler> Handler()
    {
        std::shared_ptr<CharactorHandler> handler = CharactorHandler::GetInstance();
        EXPECT_NE(handler, nullptr);
        return handler;
    }
};
}  // namespace

// Digits may be of either width, but separators only full-width: "１２％" passes and "12%" does not.
// A separator without a digit fails, while empty text passes.
TEST_F(CharactorHandlerTest, IsPureDigitAcceptsDigitsWithFullWidthSeparators)
{
    const TextCase cases[] = {
        {u"", true}, {u"12", true}, {u"１２％", true}, {u"１，０", true}, {u"３．５", true}, {u"１／２", true},
        {u"1.5", false}, {u"12%", false}, {u"1,0", false}, {u",", false}, {u"，", false}, {u"１２a", false},
        {u"二", false},
    };
    auto handler = Handler();
    for (const TextCase &c : cases) {
        EXPECT_EQ(handler->IsPureDigit(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

// Punctuation is allowed beside letters but not alone: "ab-c" passes and "-" fails. Empty text
// passes again, and an accented letter does not count as a letter.
TEST_F(CharactorHandlerTest, IsAllAlphabetAcceptsLettersMixedWithPunctuation)
{
    const TextCase cases[] = {
        {u"", true}, {u"ab-c", true}, {u"Ａｂ", true}, {u"Hello, World!", true}, {u"a。", true},
        {u"-", false}, {u"。", false}, {u"a1", false}, {u"ａ１", false}, {u"ab中", false}, {u"é", false},
    };
    auto handler = Handler();
    for (const TextCase &c : cases) {
        EXPECT_EQ(handler->IsAllAlphabet(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(CharactorHandlerTest, PunctuationClassCoversExactlyItsRanges)
{
    struct UnitCase {
        char16_t unit;
        bool punctuation;
    };
    // Many entries sit on both sides of a range's edge, so a bound that is off by one fails:
    // 0x002F is punctuation and 0x0030, the digit 0, is not.
    const UnitCase cases[] = {
        {0x001D, false}, {0x001E, true}, {0x002F, true}, {0x0030, false}, {0x003A, true}, {0x0040, true},
        {0x005B, true}, {0x0060, true}, {0x007B, true}, {0x007F, true}, {0x0080, false}, {0x00A0, false},
        {0x00A1, true}, {0x00BF, true}, {0x00C0, false}, {0x00D7, true}, {0x00D8, false}, {0x00E7, true},
        {0x00F7, true}, {0x02BF, false}, {0x02C0, true}, {0x02CB, true}, {0x02CC, false}, {0x200F, false},
        {0x2010, true}, {0x2033, true}, {0x2034, false}, {0x2102, false}, {0x2103, true}, {0x2109, true},
        {0x2200, true}, {0x22FF, true}, {0x2311, false}, {0x2312, true}, {0x2500, true}, {0x257F, true},
        {0x2580, false}, {0x25CB, true}, {0x2640, true}, {0x2641, false}, {0x2642, true}, {0x3000, true},
        {0x301F, true}, {0x3020, false}, {0xFE2F, false}, {0xFE30, true}, {0xFE6F, true}, {0xFE70, false},
        {0xFF01, true}, {0xFF0F, true}, {0xFF10, false}, {0xFF1A, true}, {0xFF20, true}, {0xFF3B, true},
        {0xFF40, true}, {0xFF5B, true}, {0xFF65, true}, {0xFF66, false}, {0xFFE0, true}, {0xFFEF, true},
        {0xFFF0, false}, {u'省', false}, {u'中', false},
    };
    auto handler = Handler();
    for (const UnitCase &c : cases) {
        // A letter followed by the unit is all-alphabet exactly when the unit is punctuation.
        EXPECT_EQ(handler->IsAllAlphabet(std::u16string{u'a', c.unit}), c.punctuation) << std::hex << c.unit;
    }
}

TEST_F(CharactorHandlerTest, Map2NonZeroLeavesNoZeroByte)
{
    struct UnitCase {
        char16_t in;
        char16_t out;
    };
    // A zero high byte becomes 0xD9, so 0x0041 gives 0xD941. With a zero low byte the high byte
    // moves down and 0xDA takes its place, so 0x4E00 gives 0xDA4E. Units without a zero byte stay
    // as they are, and so does 0x0000.
    const UnitCase cases[] = {
        {0x0000, 0x0000}, {0x4E00, 0xDA4E}, {0x0100, 0xDA01}, {0xFF00, 0xDAFF}, {0x0041, 0xD941},
        {0x0001, 0xD901}, {0x00FF, 0xD9FF}, {0x4E2D, 0x4E2D}, {0x0101, 0x0101},
    };
    auto handler = Handler();
    for (const UnitCase &c : cases) {
        // The call changes its argument in place, so it works on a copy and c.in stays available
        // for the message.
        char16_t unit = c.in;
        handler->Map2NonZero(unit);
        EXPECT_EQ(unit, c.out) << std::hex << c.in;
    }
}

TEST_F(CharactorHandlerTest, ReleaseDropsTheSharedInstanceButNotAUsersReference)
{
    auto first = Handler();
    EXPECT_EQ(CharactorHandler::GetInstance(), first);

    CharactorHandler::ReleaseInstance();
    EXPECT_TRUE(first->IsPureDigit(u"12"));  // still owned by this user
    auto second = Handler();
    // first is still held here, so the new instance cannot have been given the same address, and
    // the comparison is reliable.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->IsAllAlphabet(u"ab-c"));
    EXPECT_EQ(CharactorHandler::GetInstance(), second);
}
