#ifndef SEC_INPUT_DIRECTIVE_H
#define SEC_INPUT_DIRECTIVE_H

#include <cstdint>

// One directive of a scan format as the formatted-scan engines read it: what follows a '%'
// up to and including the conversion letter.
namespace SecInput {

constexpr int SIZE_CHAR = -1;  // hh
constexpr int SIZE_SHORT = 0;  // h
constexpr int SIZE_INT = 1;
constexpr int SIZE_LONG = 2;  // l
constexpr int SIZE_LONG_LONG = 3;  // ll, L, j, q, t, z

constexpr int MAX_WIDTH_BEFORE_DIGIT = 21474836;

enum class CharWidth : uint8_t { UNSET, NARROW, WIDE };

enum class DirectiveResult : uint8_t { OK, BAD_WIDTH, ZERO_WIDTH };

struct ScanDirective {
    bool suppress = false;
    bool widthGiven = false;
    int width = 0;
    int sizeClass = SIZE_INT;
    bool is64 = false;
    CharWidth charWidth = CharWidth::UNSET;
    uint32_t letter = 0;    // as written ('%' and a mismatch compare against it)
    uint32_t type = 0;      // the letter in lower case, '[' for a scan set

    bool WideTarget() const { return charWidth == CharWidth::WIDE; }
};

inline uint32_t FormatCode(char c)
{
    return static_cast<unsigned char>(c);
}

inline uint32_t FormatCode(wchar_t c)
{
    return static_cast<uint32_t>(c);
}

inline bool IsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

inline bool IsIntegerAfterI(uint32_t c)
{
    return c == 'X' || c == 'd' || c == 'i' || c == 'o' || c == 'x';
}

inline uint32_t LowerCase(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The character width the letter implies when no modifier chose it, and the zero-width check.
inline DirectiveResult CompleteDirective(ScanDirective &directive)
{
    if (directive.charWidth == CharWidth::UNSET) {
        directive.charWidth = directive.letter == 'C' || directive.letter == 'S' ? CharWidth::WIDE : CharWidth::NARROW;
    }
    return directive.widthGiven && directive.width == 0 ? DirectiveResult::ZERO_WIDTH : DirectiveResult::OK;
}

// Reads the directive at p (just after the '%') and leaves p after its letter; the
// terminator, when the format ends, is taken as the letter and p stays on it.
template <typename CharT>
DirectiveResult ParseDirective(const CharT *&p, ScanDirective &directive)
{
    directive = ScanDirective{};
    for (;;) {
        const uint32_t c = FormatCode(*p);
        if (IsDigit(c)) {
            if (directive.width > MAX_WIDTH_BEFORE_DIGIT) {
                return DirectiveResult::BAD_WIDTH;
            }
            directive.width = directive.width * 10 + static_cast<int>(c - '0');
            directive.widthGiven = true;
            ++p;
            continue;
        }
        switch (c) {
            case '*':
                directive.suppress = true;
                break;
            case 'h':
                --directive.sizeClass;
                directive.charWidth = CharWidth::NARROW;
                break;
            case 'l':
                directive.is64 = true;
                if (FormatCode(p[1]) == 'l') {
                    directive.sizeClass = SIZE_LONG_LONG;
                    ++p;
                } else {
                    directive.sizeClass = SIZE_LONG;
                    directive.charWidth = CharWidth::WIDE;
                }
                break;
            case 'L': case 'j': case 'q': case 't': case 'z':
                directive.sizeClass = SIZE_LONG_LONG;
                directive.is64 = true;
                break;
            case 'w':
                directive.charWidth = CharWidth::WIDE;
                break;
            case 'I':
                if (FormatCode(p[1]) == '6' && FormatCode(p[2]) == '4') {
                    directive.is64 = true;
                    p += 2;
                } else if (FormatCode(p[1]) == '3' && FormatCode(p[2]) == '2') {
                    p += 2;
                } else if (IsIntegerAfterI(FormatCode(p[1]))) {
                    directive.is64 = true;
                } else {
                    // A lone 'I' is the conversion itself, read as a 64-bit 'i'.
                    directive.is64 = true;
                    directive.letter = c;
                    directive.type = 'i';
                    ++p;
                    return CompleteDirective(directive);
                }
                break;
            case 'F': case 'N':
                break;
            default:
                directive.letter = c;
                directive.type = LowerCase(c);
                if (c != 0) {
                    ++p;
                }
                return CompleteDirective(directive);
        }
        ++p;
    }
}

}  // namespace SecInput

#endif
