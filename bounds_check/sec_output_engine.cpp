/*
 * Formats printf-style text for narrow and wide output with one template. A state machine walks
 * the format, copies plain text directly and gathers flags, width, precision and sizes into a
 * specification that the type letter then turns into output. Arguments are taken from a private
 * copy of the list in format order, so each conversion must read exactly the type its sizes call
 * for. Writing steps return false both for a bad format and for a full destination; the writer's
 * full mark later tells the two apart and selects the result.
 */
#include "bounds_check/sec_output_engine.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "bounds_check/sec_format_float.h"
#include "bounds_check/sec_format_state.h"
#include "bounds_check/sec_output_writer.h"

namespace {

using namespace SecFormat;

// Tested before a digit is appended: 21474836 may still grow to 214748369, which fits an int,
// while 21474837 followed by another digit is refused.
constexpr int MAX_NUMBER_BEFORE_DIGIT = 21474836;
constexpr long long MAX_STAR_VALUE = 214748360;
constexpr int MAX_INTEGER_PRECISION = 512;
constexpr size_t DIGIT_BUFFER_SIZE = MAX_INTEGER_PRECISION + 8;  // the digits and an octal '0'
constexpr int DEFAULT_FLOAT_PRECISION = 6;
// Each precision limit plus its scratch extra comes to 214748362, so the scratch size stays far
// below INT_MAX. Change a limit and its extra together.
constexpr int MAX_DOUBLE_PRECISION = 214748011;
constexpr int MAX_LONG_DOUBLE_PRECISION = 214743388;
constexpr size_t DOUBLE_SCRATCH_EXTRA = 351;
constexpr size_t LONG_DOUBLE_SCRATCH_EXTRA = 4974;
constexpr size_t LOCAL_SCRATCH_SIZE = 512;
constexpr size_t FLOAT_FORMAT_SIZE = 16;
constexpr char NULL_POINTER_TEXT[] = "(nil)";
constexpr char NULL_STRING_TEXT[] = "(null)";
constexpr wchar_t NULL_WIDE_STRING_TEXT[] = L"(null)";

// Going through unsigned char keeps bytes from 0x80 up at 128 to 255 where char is signed, instead
// of sign-extending them to huge codes.
inline uint32_t CodeOf(char c)
{
    return static_cast<unsigned char>(c);
}

inline uint32_t CodeOf(wchar_t c)
{
    return static_cast<uint32_t>(c);
}

// Serves one call: the output position, the argument list and the current specification all
// advance during Run, so an engine is not reusable for a second format.
template <typename CharT>
class FormatEngine {
public:
    // The copy leaves the caller's list where it was. It must be matched by one va_end, which the
    // destructor does; this is also why copying an engine is deleted.
    FormatEngine(CharT *dest, size_t count, va_list args) : out_(dest, count) { va_copy(args_, args); }
    ~FormatEngine() { va_end(args_); }
    FormatEngine(const FormatEngine &) = delete;
    FormatEngine &operator=(const FormatEngine &) = delete;

    // TEXT and TYPE both mean that no specification is open; in the other states the next
    // character belongs to the one begun by the last '%'.
    int Run(const CharT *format)
    {
        State state = State::TEXT;
        const CharT *p = format;
        while (*p != 0) {
            if (state == State::TEXT || state == State::TYPE) {
                if (!PutPlainRun(p)) {
                    return Stop();
                }
                if (*p == 0) {
                    break;
                }
                state = State::PERCENT;
                // Flags, width, precision and sizes must not leak from one conversion into the
                // next.
                spec_ = ConversionSpec{};
                ++p;
                continue;
            }
            // Enter can replace next and move p over further characters, so the state is stored
            // and p stepped only after it returns.
            State next = NextState(ClassOf(CodeOf(*p)), state);
            if (!Enter(next, state, p)) {
                return Stop();
            }
            state = next;
            ++p;
        }
        // The format ended inside a specification, as in "abc%" or "%5", which counts as a format
        // error even though the text before it was written.
        if (state != State::TEXT && state != State::TYPE) {
            return Stop();
        }
        return out_.Finish();
    }

private:
    // Writes the text up to the next '%' and leaves p on it (or on the terminator).
    bool PutPlainRun(const CharT *&p)
    {
        const CharT *run = p;
        while (*p != 0 && *p != '%') {
            ++p;
        }
        return p == run || out_.PutText(run, static_cast<size_t>(p - run));
    }

    // Ends the call after a format error or when the output ran out of room.
    int Stop()
    {
        // A full output keeps its cut text: with count 4, "abcde" leaves "abc" and a terminator.
        // Other failures empty the destination, so text already written is dropped.
        if (out_.IsFull()) {
            out_.Finish();
            return SEC_OUTPUT_TRUNCATED;
        }
        out_.Clear();
        return SEC_OUTPUT_FORMAT_ERROR;
    }

    // The action of entering state next from state previous on the character at p.
    bool Enter(State &next, State previous, const CharT *&p)
    {
        // False means stop, whether from a bad specification or from lack of room. The default
        // case refuses states that have no action here.
        switch (next) {
            case State::TEXT:  // "%%"
                return out_.Put(*p);
            case State::FLAG:
                SetFlag(*p);
                return true;
            case State::WIDTH:
                return TakeWidth(*p, previous);
            case State::DOT:
                // A dot without digits therefore means precision 0, not the default, and digits
                // that follow are appended to this 0.
                spec_.precision = 0;
                return true;
            case State::PRECISION:
                return TakePrecision(*p);
            case State::SIZE:
                return TakeSize(next, previous, p);
            case State::TYPE:
                return Convert(*p);
            default:
                return false;
        }
    }

    void SetFlag(CharT c)
    {
        switch (c) {
            case '-':
                spec_.flags |= FLAG_LEFT;
                break;
            case '+':
                spec_.flags |= FLAG_SIGN;
                break;
            case ' ':
                spec_.flags |= FLAG_SPACE;
                break;
            case '#':
                spec_.flags |= FLAG_ALTERNATE;
                break;
            default:
                // Everything but the four characters above sets FLAG_ZERO, so only flag characters
                // may be passed in.
                spec_.flags |= FLAG_ZERO;
                break;
        }
    }

    // Appends one decimal digit unless the number came from '*', whose value digits must not
    // alter. The limit is tested first, so the multiplication cannot overflow, and it applies to
    // ignored digits too.
    static bool AppendDigit(int &number, CharT digit, bool ignored)
    {
        if (number > MAX_NUMBER_BEFORE_DIGIT) {
            return false;
        }
        if (!ignored) {
            number = number * 10 + static_cast<int>(digit - '0');
        }
        return true;
    }

    bool TakeWidth(CharT c, State previous)
    {
        if (c == '*') {
            // Negated in 64 bits, so INT_MIN fails the limit instead of staying negative.
            long long width = va_arg(args_, int);
            // A negative '*' width asks for left alignment: -8 sets FLAG_LEFT and gives width 8.
            if (width < 0) {
                spec_.flags |= FLAG_LEFT;
                width = -width;
            }
            if (width > MAX_STAR_VALUE) {
                return false;
            }
            spec_.width = static_cast<int>(width);
            spec_.widthFromStar = true;
            return true;
        }
        // The first digit of a width starts again from 0; later digits find the previous state
        // already WIDTH and extend the number.
        if (previous != State::WIDTH) {
            spec_.width = 0;
            spec_.widthFromStar = false;
        }
        return AppendDigit(spec_.width, c, spec_.widthFromStar);
    }

    bool TakePrecision(CharT c)
    {
        if (c == '*') {
            const int precision = va_arg(args_, int);
            if (precision > MAX_STAR_VALUE) {
                return false;
            }
            // A negative '*' precision counts as none given, so the conversion falls back to its
            // default behaviour.
            spec_.precision = precision < 0 ? NO_PRECISION : precision;
            spec_.precisionFromStar = true;
            return true;
        }
        return AppendDigit(spec_.precision, c, spec_.precisionFromStar);
    }

    static bool IsIntegerType(CharT c)
    {
        return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
    }

    // Sizes add up over several letters. p must be left on the last character used, because Run
    // steps past it.
    bool TakeSize(State &next, State previous, const CharT *&p)
    {
        switch (*p) {
            case 'h':
                // The second h of "hh" adds SIZE_CHAR to the SIZE_SHORT set by the first, so
                // readers must test SIZE_CHAR first. Looking at p[-1] is valid because a size
                // letter came before.
                spec_.sizes |= (previous == State::SIZE && p[-1] == 'h') ? SIZE_CHAR : SIZE_SHORT;
                return true;
            case 'l':
                // Integer conversions look at SIZE_64, so "ld" and "lld" both read a long long;
                // character and string conversions look at SIZE_LONG.
                spec_.sizes |= SIZE_LONG | SIZE_64;
                return true;
            case 'L':
            case 'q':
                spec_.sizes |= SIZE_64 | SIZE_LONG_DOUBLE;
                return true;
            case 'w':
                spec_.sizes |= SIZE_WIDE;
                return true;
            case 'N':
                return true;
            case 'I':
                return TakeSizeI(next, p);
            default:  // j, z, Z, t
                spec_.sizes |= SIZE_64;
                return true;
        }
    }

    // I64, I32, or I directly before an integer type (pointer size); any other I is plain text.
    bool TakeSizeI(State &next, const CharT *&p)
    {
        if (p[1] == '6' && p[2] == '4') {
            spec_.sizes |= SIZE_64;
            p += 2;
            return true;
        }
        if (p[1] == '3' && p[2] == '2') {
            // No size bit is needed, since integers without one are read as 32-bit int.
            p += 2;
            return true;
        }
        if (IsIntegerType(p[1])) {
            spec_.sizes |= SIZE_64;
            return true;
        }
        next = State::TEXT;
        return out_.Put(*p);
    }

    // Consumes the argument and writes the field. Types not listed go to the floating-point path,
    // which passes the letter on unchanged.
    bool Convert(CharT type)
    {
        switch (type) {
            case 'd':
            case 'i':
                return FormatSigned();
            case 'u':
                return FormatUnsigned(ReadUnsigned(), 10, false);
            case 'o':
                return FormatUnsigned(ReadUnsigned(), 8, false);
            case 'x':
                return FormatUnsigned(ReadUnsigned(), 16, false);
            case 'X':
                return FormatUnsigned(ReadUnsigned(), 16, true);
            case 'p':
                return FormatPointer();
            case 'c':
            case 'C':
                return IsWideArgument(type) ? FormatWideChar() : FormatNarrowChar();
            case 's':
            case 'S':
                return IsWideArgument(type) ? FormatWideString() : FormatNarrowString();
            default:
                return FormatFloat(type);
        }
    }

    // Whether a character or string conversion takes a wide argument.
    bool IsWideArgument(CharT type) const
    {
        // In the narrow engine, C and S are wide unless h is given. In the wide engine, c is wide
        // unless h is given, while s is narrow unless l is given without h.
        const bool longOrWide = spec_.HasSize(SIZE_LONG | SIZE_WIDE);
        const bool isShort = spec_.HasSize(SIZE_SHORT);
        if (sizeof(CharT) == 1) {
            return (type == 'c' || type == 's') ? longOrWide : !isShort;
        }
        switch (type) {
            case 'c':
                return !isShort;
            case 'C':
                return longOrWide;
            case 's':
                return spec_.HasSize(SIZE_LONG) && !isShort;
            default:
                return spec_.HasSize(SIZE_LONG);
        }
    }

    // Variadic calls promote char and short to int, so those are read as int and then cut down:
    // 300 under "%hhd" becomes 44.
    int64_t ReadSigned()
    {
        if (spec_.HasSize(SIZE_64)) {
            return va_arg(args_, long long);
        }
        const int value = va_arg(args_, int);
        if (spec_.HasSize(SIZE_CHAR)) {
            return static_cast<signed char>(value);
        }
        if (spec_.HasSize(SIZE_SHORT)) {
            return static_cast<short>(value);
        }
        return value;
    }

    // The unsigned casts extend with zeros, so -1 prints as 255 under "%hhu" and as 65535 under
    // "%hu".
    uint64_t ReadUnsigned()
    {
        if (spec_.HasSize(SIZE_64)) {
            return va_arg(args_, unsigned long long);
        }
        const unsigned value = va_arg(args_, unsigned);
        if (spec_.HasSize(SIZE_CHAR)) {
            return static_cast<unsigned char>(value);
        }
        if (spec_.HasSize(SIZE_SHORT)) {
            return static_cast<unsigned short>(value);
        }
        return value;
    }

    // Writes prefix and a body of bodyLength characters padded to the width.
    template <typename Body>
    bool PutField(const CharT *prefix, size_t prefixLength, size_t bodyLength, bool zeroPadding, Body body)
    {
        const size_t used = prefixLength + bodyLength;
        const size_t width = static_cast<size_t>(spec_.width);
        // The comparison keeps the unsigned subtraction from wrapping when the content is wider
        // than the field.
        const size_t padding = width > used ? width - used : 0;
        const bool left = spec_.Has(FLAG_LEFT);
        // Left alignment overrides zero padding, since zeros after the number would change its
        // value.
        const bool zeros = zeroPadding && !left;
        // The order is spaces, prefix, zeros, body, trailing spaces, ending at the first write
        // that fails. Zeros follow the prefix, so "%#08x" with 255 gives 0x0000ff: 4 characters
        // used and 4 zeros between 0x and ff.
        return (left || zeros || out_.PutRepeated(' ', padding)) && (prefixLength == 0 || out_.PutText(prefix, prefixLength)) &&
               (!zeros || out_.PutRepeated('0', padding)) && body() && (!left || out_.PutRepeated(' ', padding));
    }

    bool PutPlainField(const CharT *text, size_t length, bool zeroPadding = false)
    {
        return PutField(nullptr, 0, length, zeroPadding, [&] { return out_.PutText(text, length); });
    }

    bool FormatSigned()
    {
        const int64_t value = ReadSigned();
        // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude
        // 9223372036854775808 does not fit an int64_t.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        CharT sign = 0;
        if (value < 0) {
            sign = '-';
        } else if (spec_.Has(FLAG_SIGN)) {
            sign = '+';
        } else if (spec_.Has(FLAG_SPACE)) {
            sign = ' ';
        }
        const CharT prefix[1] = {sign};
        return FormatDigits(magnitude, 10, false, prefix, sign != 0 ? 1 : 0);
    }

    bool FormatUnsigned(uint64_t value, unsigned base, bool upper)
    {
        // Zero gets no 0x, even with the '#' flag.
        const bool hexPrefix = base == 16 && value != 0 && spec_.Has(FLAG_ALTERNATE);
        const CharT prefix[2] = {'0', upper ? CharT('X') : CharT('x')};
        return FormatDigits(value, base, upper, prefix, hexPrefix ? 2 : 0);
    }

    bool FormatPointer()
    {
        const auto value = reinterpret_cast<uintptr_t>(va_arg(args_, void *));
        if (value == 0) {
            return PutNarrowText(NULL_POINTER_TEXT, sizeof(NULL_POINTER_TEXT) - 1);
        }
        // Precision 0 adds no digits to a value known to be non-zero, and the final argument below
        // keeps the '0' flag working although a precision is now set.
        if (spec_.precision == NO_PRECISION) {
            spec_.precision = 0;
        }
        const CharT prefix[2] = {'0', 'x'};
        return FormatDigits(value, 16, false, prefix, 2, true);
    }

    // The digits are produced from the right into a local buffer.
    bool FormatDigits(uint64_t value, unsigned base, bool upper, const CharT *prefix, size_t prefixLength,
                      bool zeroWithPrecision = false)
    {
        static constexpr char LOWER[] = "0123456789abcdef";
        static constexpr char UPPER[] = "0123456789ABCDEF";
        const char *digitSet = upper ? UPPER : LOWER;
        // A precision drops the '0' flag, except for pointers.
        const bool zeroPadding =
            spec_.Has(FLAG_ZERO) && (spec_.precision == NO_PRECISION || zeroWithPrecision);
        CharT digits[DIGIT_BUFFER_SIZE];
        // begin moves down from end, so the digits come out in reading order without a reversal,
        // and end - begin is their count.
        CharT *const end = digits + DIGIT_BUFFER_SIZE;
        CharT *begin = end;
        if (base == 10) {
            for (; value != 0; value /= 10) {
                *--begin = static_cast<CharT>('0' + value % 10);
            }
        } else {
            // Bases other than 10 must be 8 or 16: the shift and the mask base - 1 take 3 or 4
            // bits at a time.
            const unsigned shift = base == 16 ? 4 : 3;
            for (; value != 0; value >>= shift) {
                *--begin = static_cast<CharT>(digitSet[value & (base - 1)]);
            }
        }
        // The loops above yield no digits for 0. Without a precision one '0' is added; with
        // precision 0 the number stays empty, as "%.0d" requires.
        if (spec_.precision == NO_PRECISION) {
            if (begin == end) {
                *--begin = '0';
            }
        } else {
            // Larger precisions are cut to 512 digits, which keeps the writes inside the buffer.
            const int precision = spec_.precision < MAX_INTEGER_PRECISION ? spec_.precision : MAX_INTEGER_PRECISION;
            while (end - begin < precision) {
                *--begin = '0';
            }
        }
        // Octal '#' needs one leading zero, not an extra one: 8 becomes 010, "%#.4o" of 8 stays
        // 0010, and an empty number becomes 0.
        if (base == 8 && spec_.Has(FLAG_ALTERNATE) && (begin == end || *begin != '0')) {
            *--begin = '0';
        }
        return PutField(prefix, prefixLength, static_cast<size_t>(end - begin), zeroPadding,
                        [&] { return out_.PutText(begin, static_cast<size_t>(end - begin)); });
    }

    // With a precision, at most that many characters are examined, so the string needs no
    // terminator within that range. Without one it must be terminated.
    size_t BoundedLength(const char *s) const
    {
        return spec_.precision == NO_PRECISION ? std::strlen(s) : strnlen(s, static_cast<size_t>(spec_.precision));
    }

    size_t BoundedLength(const wchar_t *s) const
    {
        return spec_.precision == NO_PRECISION ? std::wcslen(s) : wcsnlen(s, static_cast<size_t>(spec_.precision));
    }

    bool FormatNarrowChar()
    {
        // The length is given as 1 rather than measured, so a zero character is written like
        // others.
        const char c = static_cast<char>(va_arg(args_, int));
        return PutNarrowText(&c, 1);
    }

    bool FormatWideChar()
    {
        const wchar_t c = static_cast<wchar_t>(va_arg(args_, wint_t));
        return PutWideText(&c, 1);
    }

    bool FormatNarrowString()
    {
        const char *s = va_arg(args_, const char *);
        if (s == nullptr) {
            // The substitute is chosen before the length is measured, so a precision cuts it too:
            // "%.3s" with null gives "(nu".
            s = NULL_STRING_TEXT;
        }
        return PutNarrowText(s, BoundedLength(s));
    }

    bool FormatWideString()
    {
        const wchar_t *s = va_arg(args_, const wchar_t *);
        if (s == nullptr) {
            s = NULL_WIDE_STRING_TEXT;
        }
        return PutWideText(s, BoundedLength(s));
    }

    // Narrow text of length characters; the wide engine converts it with the locale's multibyte rules.
    bool PutNarrowText(const char *text, size_t length)
    {
        if constexpr (sizeof(CharT) == 1) {
            return PutPlainField(text, length);
        } else {
            return PutField(nullptr, 0, length, false, [&] { return PutConvertedNarrow(text, length); });
        }
    }

    bool PutWideText(const wchar_t *text, size_t length)
    {
        if constexpr (sizeof(CharT) == 1) {
            return PutField(nullptr, 0, length, false, [&] { return PutConvertedWide(text, length); });
        } else {
            return PutPlainField(text, length);
        }
    }

    bool PutConvertedNarrow(const char *text, size_t length)
    {
        // A fresh conversion state for each text keeps one argument's shift state from affecting
        // the next.
        std::mbstate_t state{};
        const size_t maxLength = MB_CUR_MAX;
        for (size_t offset = 0; offset < length;) {
            wchar_t c = 0;
            // Capping the window at what is left of length keeps mbrtowc from reading past a
            // precision limit, where the string may have no terminator.
            const size_t available = length - offset < maxLength ? length - offset : maxLength;
            const size_t used = std::mbrtowc(&c, text + offset, available, &state);
            // An invalid sequence or one cut off by length fails the call; as the output is not
            // full, Stop reports a format error.
            if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
                return false;
            }
            if (!out_.Put(static_cast<CharT>(c))) {
                return false;
            }
            // mbrtowc returns 0 for a null character, so the offset is advanced by 1 to avoid
            // looping forever.
            offset += used == 0 ? 1 : used;
        }
        return true;
    }

    bool PutConvertedWide(const wchar_t *text, size_t length)
    {
        std::mbstate_t state{};
        for (size_t i = 0; i < length; ++i) {
            // MB_LEN_MAX bounds what wcrtomb can store for one character in any supported locale.
            char bytes[MB_LEN_MAX];
            const size_t count = std::wcrtomb(bytes, text[i], &state);
            if (count == static_cast<size_t>(-1)) {
                return false;
            }
            if (!out_.PutText(reinterpret_cast<const CharT *>(bytes), count)) {
                return false;
            }
        }
        return true;
    }

    // The flags, '*' for width and precision, an L for a long double and the type letter.
    void BuildFloatFormat(char *format, CharT type, bool longDouble) const
    {
        static constexpr struct {
            unsigned flag;
            char letter;
        } FLAG_LETTERS[] = {{FLAG_LEFT, '-'}, {FLAG_SIGN, '+'}, {FLAG_SPACE, ' '}, {FLAG_ALTERNATE, '#'},
                            {FLAG_ZERO, '0'}};
        // The longest result is '%', five flags, "*.*", L, the type and the terminator: 12
        // characters, within FLOAT_FORMAT_SIZE. "%-8.3f" becomes "%-*.*f", with 8 and 3 passed as
        // arguments.
        char *next = format;
        *next++ = '%';
        for (const auto &entry : FLAG_LETTERS) {
            if (spec_.Has(entry.flag)) {
                *next++ = entry.letter;
            }
        }
        static constexpr char WIDTH_AND_PRECISION[] = "*.*";
        // The loop also visits the array's terminator, which must be skipped or it would end the
        // format early.
        for (const char c : WIDTH_AND_PRECISION) {
            if (c != 0) {
                *next++ = c;
            }
        }
        if (longDouble) {
            *next++ = 'L';
        }
        *next++ = static_cast<char>(type);
        *next = 0;
    }

    bool FormatFloat(CharT type)
    {
        const bool longDouble = spec_.HasSize(SIZE_LONG_DOUBLE);
        long double longValue = 0;
        double value = 0;
        // double and long double are passed differently, so reading the wrong one would also
        // misplace later arguments.
        if (longDouble) {
            longValue = va_arg(args_, long double);
        } else {
            value = va_arg(args_, double);
        }
        const int precision = spec_.precision == NO_PRECISION ? DEFAULT_FLOAT_PRECISION : spec_.precision;
        if (precision > (longDouble ? MAX_LONG_DOUBLE_PRECISION : MAX_DOUBLE_PRECISION)) {
            return false;
        }
        // The room grows with the precision: the default 6 needs 357 characters for a double and
        // stays on the stack, while precision 162 needs 513 and is allocated.
        size_t scratchSize =
            static_cast<size_t>(precision) + (longDouble ? LONG_DOUBLE_SCRATCH_EXTRA : DOUBLE_SCRATCH_EXTRA);
        // A field wider than the number's estimate sets the size instead, with room for the
        // terminator.
        if (static_cast<size_t>(spec_.width) > scratchSize) {
            scratchSize = static_cast<size_t>(spec_.width) + 2;
        }
        char localScratch[LOCAL_SCRATCH_SIZE];
        std::unique_ptr<char[]> allocatedScratch;
        char *scratch = localScratch;
        if (scratchSize > LOCAL_SCRATCH_SIZE) {
            // Failed allocation gives null rather than an exception, and the call ends as a format
            // error.
            allocatedScratch.reset(new (std::nothrow) char[scratchSize]);
            if (allocatedScratch == nullptr) {
                return false;
            }
            scratch = allocatedScratch.get();
        }
        char format[FLOAT_FORMAT_SIZE];
        BuildFloatFormat(format, type, longDouble);
        const int length = longDouble ? SecFormatFloat(scratch, scratchSize, format, spec_.width, precision, longValue)
                                      : SecFormatFloat(scratch, scratchSize, format, spec_.width, precision, value);
        // A length equal to scratchSize leaves no room for the terminator, so it is refused as
        // well.
        if (length < 0 || static_cast<size_t>(length) >= scratchSize) {
            return false;
        }
        // Width and flags were already applied in the scratch text, so it bypasses PutField;
        // padding again would double it.
        return PutFloatText(scratch, static_cast<size_t>(length));
    }

    // The float text is plain ASCII: it was produced with the "C" conventions.
    bool PutFloatText(const char *text, size_t length)
    {
        if constexpr (sizeof(CharT) == 1) {
            return out_.PutText(text, length);
        } else {
            for (size_t i = 0; i < length; ++i) {
                if (!out_.Put(static_cast<CharT>(static_cast<unsigned char>(text[i])))) {
                    return false;
                }
            }
            return true;
        }
    }

    SecOutputWriter<CharT> out_;
    // Read in format order: a '*' width, then a '*' precision, then the value.
    va_list args_;
    ConversionSpec spec_;
};

}  // namespace

// The temporary engine lives until Run has returned, and its destructor then ends the copied list;
// ending args remains the caller's task.
int SecVsnprintfImpl(char *dest, size_t count, const char *format, va_list args)
{
    return FormatEngine<char>(dest, count, args).Run(format);
}

int SecVswprintfImpl(wchar_t *dest, size_t count, const wchar_t *format, va_list args)
{
    return FormatEngine<wchar_t>(dest, count, args).Run(format);
}
