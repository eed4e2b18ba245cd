#ifndef SEC_INPUT_SPEC_H
#define SEC_INPUT_SPEC_H

#include <cstdint>

// The conversion specification of the formatted-scan engines: what follows a '%' up to and
// including the conversion letter.
namespace SecInput {

constexpr int SIZE_CHAR = -1;  // hh
constexpr int SIZE_SHORT = 0;  // h
constexpr int SIZE_INT = 1;
constexpr int SIZE_LONG = 2;  // l
constexpr int SIZE_LONG_LONG = 3;  // ll, L, j, q, t, z

constexpr int MAX_WIDTH_BEFORE_DIGIT = 21474836;

enum class CharWidth : uint8_t { UNSET, NARROW, WIDE };

enum class SpecResult : uint8_t { OK, BAD_WIDTH, ZERO_WIDTH };

struct ScanSpec {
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
inline SpecResult CompleteSpec(ScanSpec &spec)
{
    if (spec.charWidth == CharWidth::UNSET) {
        spec.charWidth = spec.letter == 'C' || spec.letter == 'S' ? CharWidth::WIDE : CharWidth::NARROW;
    }
    return spec.widthGiven && spec.width == 0 ? SpecResult::ZERO_WIDTH : SpecResult::OK;
}

// Reads the specification at p (just after the '%') and leaves p after its letter; the
// terminator, when the format ends, is taken as the letter and p stays on it.
template <typename CharT>
SpecResult ParseSpec(const CharT *&p, ScanSpec &spec)
{
    spec = ScanSpec{};
    for (;;) {
        const uint32_t c = FormatCode(*p);
        if (IsDigit(c)) {
            if (spec.width > MAX_WIDTH_BEFORE_DIGIT) {
                return SpecResult::BAD_WIDTH;
            }
            spec.width = spec.width * 10 + static_cast<int>(c - '0');
            spec.widthGiven = true;
            ++p;
            continue;
        }
        switch (c) {
            case '*':
                spec.suppress = true;
                break;
            case 'h':
                --spec.sizeClass;
                spec.charWidth = CharWidth::NARROW;
                break;
            case 'l':
                spec.is64 = true;
                if (FormatCode(p[1]) == 'l') {
                    spec.sizeClass = SIZE_LONG_LONG;
                    ++p;
                } else {
                    spec.sizeClass = SIZE_LONG;
                    spec.charWidth = CharWidth::WIDE;
                }
                break;
            case 'L': case 'j': case 'q': case 't': case 'z':
                spec.sizeClass = SIZE_LONG_LONG;
                spec.is64 = true;
                break;
            case 'w':
                spec.charWidth = CharWidth::WIDE;
                break;
            case 'I':
                if (FormatCode(p[1]) == '6' && FormatCode(p[2]) == '4') {
                    spec.is64 = true;
                    p += 2;
                } else if (FormatCode(p[1]) == '3' && FormatCode(p[2]) == '2') {
                    p += 2;
                } else if (IsIntegerAfterI(FormatCode(p[1]))) {
                    spec.is64 = true;
                } else {
                    // A lone 'I' is the conversion itself, read as a 64-bit 'i'.
                    spec.is64 = true;
                    spec.letter = c;
                    spec.type = 'i';
                    ++p;
                    return CompleteSpec(spec);
                }
                break;
            case 'F': case 'N':
                break;
            default:
                spec.letter = c;
                spec.type = LowerCase(c);
                if (c != 0) {
                    ++p;
                }
                return CompleteSpec(spec);
        }
        ++p;
    }
}

}  // namespace SecInput

#endif
