#ifndef SEC_FORMAT_STATE_H
#define SEC_FORMAT_STATE_H

#include <cstdint>

// The format parser's character classes, states and transition table, and the record of the
// conversion being parsed.
namespace SecFormat {

enum class CharClass : uint8_t { OTHER, PERCENT, DOT, STAR, ZERO, DIGIT, FLAG, SIZE, TYPE };

enum class State : uint8_t { TEXT, PERCENT, FLAG, WIDTH, DOT, PRECISION, SIZE, TYPE, INVALID };

constexpr int CLASS_COUNT = 9;
constexpr int PARSING_STATE_COUNT = 8;  // every state but INVALID, which ends the call

constexpr CharClass ClassOf(uint32_t c)
{
    switch (c) {
        case '%':
            return CharClass::PERCENT;
        case '.':
            return CharClass::DOT;
        case '*':
            return CharClass::STAR;
        case '0':
            return CharClass::ZERO;
        case ' ': case '#': case '+': case '-':
            return CharClass::FLAG;
        case 'I': case 'L': case 'N': case 'Z': case 'h': case 'j': case 'l': case 'q': case 't': case 'w':
        case 'z':
            return CharClass::SIZE;
        case 'C': case 'E': case 'F': case 'G': case 'S': case 'X': case 'c': case 'd': case 'e': case 'f':
        case 'g': case 'i': case 'o': case 'p': case 's': case 'u': case 'x':
            return CharClass::TYPE;
        default:
            return c >= '1' && c <= '9' ? CharClass::DIGIT : CharClass::OTHER;
    }
}

inline State NextState(CharClass charClass, State state)
{
    using S = State;
    // Rows: character class; columns: text, percent, flag, width, dot, precision, size, type.
    static constexpr State TRANSITIONS[CLASS_COUNT][PARSING_STATE_COUNT] = {
        {S::TEXT, S::INVALID, S::INVALID, S::INVALID, S::INVALID, S::INVALID, S::INVALID, S::TEXT},
        {S::PERCENT, S::TEXT, S::INVALID, S::INVALID, S::INVALID, S::INVALID, S::INVALID, S::PERCENT},
        {S::TEXT, S::DOT, S::DOT, S::DOT, S::INVALID, S::INVALID, S::INVALID, S::TEXT},
        {S::TEXT, S::WIDTH, S::WIDTH, S::INVALID, S::PRECISION, S::INVALID, S::INVALID, S::TEXT},
        {S::TEXT, S::FLAG, S::FLAG, S::WIDTH, S::PRECISION, S::PRECISION, S::INVALID, S::TEXT},
        {S::TEXT, S::WIDTH, S::WIDTH, S::WIDTH, S::PRECISION, S::PRECISION, S::INVALID, S::TEXT},
        {S::TEXT, S::FLAG, S::FLAG, S::FLAG, S::INVALID, S::INVALID, S::INVALID, S::TEXT},
        {S::TEXT, S::SIZE, S::SIZE, S::SIZE, S::SIZE, S::SIZE, S::SIZE, S::TEXT},
        {S::TEXT, S::TYPE, S::TYPE, S::TYPE, S::TYPE, S::TYPE, S::TYPE, S::TEXT},
    };
    return TRANSITIONS[static_cast<int>(charClass)][static_cast<int>(state)];
}

enum Flag : unsigned {
    FLAG_LEFT = 1U << 0,
    FLAG_SIGN = 1U << 1,
    FLAG_SPACE = 1U << 2,
    FLAG_ALTERNATE = 1U << 3,
    FLAG_ZERO = 1U << 4,
};

// Size modifiers seen in one conversion.
enum Size : unsigned {
    SIZE_CHAR = 1U << 0,         // hh
    SIZE_SHORT = 1U << 1,        // h
    SIZE_LONG = 1U << 2,         // l or ll
    SIZE_WIDE = 1U << 3,         // w
    SIZE_64 = 1U << 4,           // every modifier that makes an integer 64 bits
    SIZE_LONG_DOUBLE = 1U << 5,  // L or q
};

constexpr int NO_PRECISION = -1;

struct ConversionSpec {
    unsigned flags = 0;
    unsigned sizes = 0;
    int width = 0;
    int precision = NO_PRECISION;
    bool widthFromStar = false;
    bool precisionFromStar = false;

    bool Has(unsigned flag) const { return (flags & flag) != 0; }
    bool HasSize(unsigned size) const { return (sizes & size) != 0; }
};

}  // namespace SecFormat

#endif
