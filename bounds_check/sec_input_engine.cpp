/*
 * Runs a scan format over a stream of narrow or wide characters and stores the converted fields
 * through variadic pointers. Run walks the format; at a '%', Convert lets the parser fill
 * directive_ and picks a scanner by its type. The scanners draw characters through ReadWithin,
 * which enforces the field width, and give back the character that ended the field. The Step they
 * return tells Run whether to go on. Arguments must be taken in format order, because the argument
 * list moves forward as each is fetched. The counters and lastWasEnd_ outlive the single directive
 * and decide the final result.
 */
#include "bounds_check/sec_input_engine.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <locale.h>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_float_text.h"
#include "bounds_check/sec_format_float.h"
#include "bounds_check/sec_input_directive.h"
#include "bounds_check/sec_scan_set.h"

namespace {

using namespace SecInput;

constexpr int64_t NO_LIMIT = INT64_MAX;
constexpr size_t MAX_MULTIBYTE_LENGTH = 6;
constexpr wchar_t UNCONVERTED_CHARACTER = L'?';

// Space and the range tab to carriage return (9 to 13), whatever the locale.
inline bool IsFormatSpace(uint32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Gives the value of c in the base, or -1. A non-digit keeps 16, which is below no base in use, so
// it fails the last test; so does '8' in base 8. The negative codes for end of input and used-up
// width also come out as -1, which ends digit loops.
inline int DigitValue(int64_t c, int base)
{
    int value = 16;
    if (c >= '0' && c <= '9') {
        value = static_cast<int>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<int>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<int>(c - 'A' + 10);
    }
    return value < base ? value : -1;
}

// The digits of one integer field.
struct IntegerField {
    // Magnitude without the sign; meaningless once overflow is set, as it has wrapped.
    uint64_t value = 0;
    bool negative = false;
    bool overflow = false;
};

// Also the magnitude of INT64_MIN, so a negative field may reach it but not pass it.
constexpr uint64_t BIT_63 = 1ULL << 63;
constexpr uint64_t TWO_TO_32 = 1ULL << 32;

// Saturates to the signed 64-bit range and returns the bit pattern. "-9223372036854775808" has the
// magnitude BIT_63, and 0 - BIT_63 is BIT_63 again, the pattern of INT64_MIN.
uint64_t FitSigned64(const IntegerField &f)
{
    if (!f.negative) {
        return f.overflow || (f.value & BIT_63) != 0 ? static_cast<uint64_t>(INT64_MAX) : f.value;
    }
    return f.overflow || f.value > BIT_63 ? BIT_63 : 0 - f.value;
}

// A negative field wraps, so "-1" gives UINT64_MAX; an overflowed one gives UINT64_MAX whatever
// its sign.
uint64_t FitUnsigned64(const IntegerField &f)
{
    if (f.overflow) {
        return UINT64_MAX;
    }
    return f.negative ? 0 - f.value : f.value;
}

// Keeps the low 32 bits of the value saturated to 64 bits, not a value clamped to 32. INT64_MAX
// leaves UINT32_MAX, INT64_MIN leaves 0, and "4294967301" (2^32 + 5) gives 5.
uint32_t FitSigned32(const IntegerField &f)
{
    if (!f.negative) {
        return f.overflow || (f.value & BIT_63) != 0 ? UINT32_MAX : static_cast<uint32_t>(f.value);
    }
    return f.overflow || f.value > BIT_63 ? 0 : static_cast<uint32_t>(0 - f.value);
}

// Positive values are cut to their low 32 bits, so 2^32 + 5 gives 5, while a negative magnitude
// above 2^32 gives UINT32_MAX. "-1" wraps to UINT32_MAX as well.
uint32_t FitUnsigned32(const IntegerField &f)
{
    if (f.overflow || (f.negative && f.value > TWO_TO_32)) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(f.negative ? 0 - f.value : f.value);
}

template <typename CharT>
class InputEngine {
public:
    using Stream = SecInputStream<CharT>;
    using Unit = typename Stream::Unit;

    // Works on its own copy of the argument list, which the destructor must end. The stream is
    // held by reference and has to outlive the engine.
    InputEngine(Stream &in, va_list args) : in_(in) { va_copy(args_, args); }
    ~InputEngine() { va_end(args_); }
    // A copied engine would share the stream and end an argument list it never started.
    InputEngine(const InputEngine &) = delete;
    InputEngine &operator=(const InputEngine &) = delete;

    // Walks the format until it ends or a step is not GO_ON. A run of format space matches any
    // amount of input space, none included. With the format "%d", empty input returns
    // SEC_INPUT_ENDED, "abc" returns 0 and "5" returns 1, although reading "5" also meets the end.
    int Run(const CharT *format)
    {
        Step step = Step::GO_ON;
        for (const CharT *p = format; *p != 0 && step == Step::GO_ON;) {
            const uint32_t c = FormatCode(*p);
            if (IsFormatSpace(c)) {
                while (IsFormatSpace(FormatCode(*p))) {
                    ++p;
                }
                SkipInputSpace();
            } else if (c != '%') {
                step = MatchLiteral(c);
                ++p;
            } else {
                ++p;
                step = Convert(p);
            }
        }
        // Done on every way out of the loop, so the file is positioned after a failed field too; a
        // failure here outranks the count.
        if (!in_.Finish()) {
            return SEC_INPUT_ERROR;
        }
        // An error met once the input had ended still gives the count.
        if (step == Step::ERROR && !lastWasEnd_) {
            return SEC_INPUT_ERROR;
        }
        // Tests directives_ and not assigned_: a completed "%*d" assigns nothing, yet the result
        // is then 0 and not SEC_INPUT_ENDED.
        return lastWasEnd_ && directives_ == 0 ? SEC_INPUT_ENDED : assigned_;
    }

private:
    // STOP ends the scan and keeps the count so far; ERROR ends it with SEC_INPUT_ERROR unless the
    // input had ended.
    enum class Step { GO_ON, STOP, ERROR };

    // Negative like END, so loops and Unread treat both alike, but it leaves lastWasEnd_ alone
    // because nothing was read.
    static constexpr Unit NOTHING = -2;  // a field's width ended before another read

    // Every character passes through here, which keeps charactersRead_ right for %n. lastWasEnd_
    // describes the latest read.
    __attribute__((always_inline)) Unit Read()
    {
        const Unit c = in_.Get();
        lastWasEnd_ = c == Stream::END;
        if (!lastWasEnd_) {
            ++charactersRead_;
        }
        return c;
    }

    // Takes back the last Read. Negative codes are ignored, so callers can pass whatever ended
    // their loop without testing it. lastWasEnd_ stays as it was.
    void Unread(Unit c)
    {
        if (c >= 0) {
            in_.UnGet(c);
            --charactersRead_;
        }
    }

    // Reads the next character of a field that may take width more; NOTHING once it is used up.
    __attribute__((always_inline)) Unit ReadWithin(int64_t &width)
    {
        // With "%3d" the fourth call returns NOTHING without touching the stream, so there is no
        // character to give back.
        if (width <= 0) {
            return NOTHING;
        }
        --width;
        return Read();
    }

    // The wide engine asks the locale through iswspace, the narrow one uses the fixed set. The
    // sign test comes first so that END is never cast to a character.
    bool IsInputSpace(Unit c) const
    {
        if constexpr (sizeof(CharT) == 1) {
            return c >= 0 && IsFormatSpace(static_cast<uint32_t>(c));
        } else {
            return c >= 0 && std::iswspace(static_cast<wint_t>(c)) != 0;
        }
    }

    // Leaves lastWasEnd_ set when the input ran out, which Convert checks right after the call.
    void SkipInputSpace()
    {
        Unit c = Read();
        while (IsInputSpace(c)) {
            c = Read();
        }
        Unread(c);
    }

    // A mismatch is an ordinary STOP. END is negative and expected is not, so the end of input
    // never matches.
    Step MatchLiteral(uint32_t expected)
    {
        const Unit c = Read();
        if (c != static_cast<Unit>(expected)) {
            Unread(c);
            return Step::STOP;
        }
        return Step::GO_ON;
    }

    // Handles one directive. p is a reference because the parser moves it past the letter and a
    // scan set moves it further.
    Step Convert(const CharT *&p)
    {
        switch (ParseDirective(p, directive_)) {
            case DirectiveResult::BAD_WIDTH:
                return Step::ERROR;
            case DirectiveResult::ZERO_WIDTH:
                return Step::STOP;
            default:
                break;
        }
        const uint32_t type = directive_.type;
        // A type of 0 means the format ended inside the directive.
        if (type == '{' || type == 0) {
            return Step::ERROR;
        }
        // Comes before the space skipping, so %n consumes no input and also works at the end of
        // it.
        if (type == 'n') {
            return Complete(StoreCount());
        }
        // %c and %[ take white space as data; the other conversions, "%%" included, skip it first.
        if (type != 'c' && type != '[') {
            SkipInputSpace();
            if (lastWasEnd_) {
                return Step::STOP;
            }
        }
        switch (type) {
            case 'd': case 'u':
                return Complete(ScanInteger(10));
            case 'i':
                // Base 0 lets the prefix of the number choose between 8, 10 and 16.
                return Complete(ScanInteger(0));
            case 'o':
                return Complete(ScanInteger(8));
            case 'x': case 'p':
                return Complete(ScanInteger(16));
            case 'e': case 'f': case 'g':
                return Complete(ScanFloat());
            case 'c': case 's':
                return Complete(ScanText());
            case '[':
                return ScanSetField(p);
            default:
                // Any other letter, '%' among them, has to appear in the input itself.
                return Complete(MatchLetter());
        }
    }

    // Counts a directive that succeeded, whether or not it assigned anything; Run needs this to
    // tell an early end of input from a result of 0.
    Step Complete(Step step)
    {
        if (step == Step::GO_ON) {
            ++directives_;
        }
        return step;
    }

    // The pointer argument of an assigning conversion; the caller refuses a null one.
    void *Destination() { return va_arg(args_, void *); }

    // Compares with the letter as written, so case matters. Unlike a literal in the format, a
    // mismatch is an ERROR.
    Step MatchLetter()
    {
        const Unit c = Read();
        if (c == Stream::END) {
            return Step::STOP;
        }
        if (c != static_cast<Unit>(directive_.letter)) {
            Unread(c);
            return Step::ERROR;
        }
        return Step::GO_ON;
    }

    // Stores the characters consumed so far, less those given back, in the size the modifiers ask
    // for. It does not add to assigned_, and a suppressed %n takes no pointer.
    Step StoreCount()
    {
        if (directive_.suppress) {
            return Step::GO_ON;
        }
        void *dest = Destination();
        if (dest == nullptr) {
            return Step::ERROR;
        }
        IntegerField count;
        count.value = charactersRead_;
        StoreInteger(dest, count, true);
        return Step::GO_ON;
    }

    // A given width is at least 1 here, since Convert has already stopped on zero.
    int64_t FieldWidth(int64_t absent) const { return directive_.widthGiven ? directive_.width : absent; }

    // Reads a sign, a prefix and digits, each charged to the width: "%1d" on "-5" uses up its
    // width on the sign and stops without a digit.
    Step ScanInteger(int base)
    {
        int64_t width = FieldWidth(NO_LIMIT);
        IntegerField field;
        bool anyDigit = false;
        Unit c = ReadWithin(width);
        if (c == '+' || c == '-') {
            field.negative = c == '-';
            c = ReadWithin(width);
        }
        // A leading '0' is a digit in its own right, so "0" alone converts. If 'x' follows, it is
        // consumed for good: "0xg" gives 0 and leaves just the 'g' unread. Under %i, "010" becomes
        // 8 and "08" gives 0 with the '8' left.
        if ((base == 16 || base == 0) && c == '0') {
            anyDigit = true;
            c = ReadWithin(width);
            if (c == 'x' || c == 'X') {
                base = 16;
                c = ReadWithin(width);
            } else if (base == 0) {
                base = 8;
            }
        } else if (base == 0) {
            base = 10;
        }
        for (int digit = DigitValue(c, base); digit >= 0; digit = DigitValue(c, base)) {
            Accumulate(field, base, static_cast<unsigned>(digit));
            anyDigit = true;
            c = ReadWithin(width);
        }
        Unread(c);
        if (!anyDigit) {
            // Returns before Assign, so no pointer is taken from the arguments.
            return Step::STOP;
        }
        return Assign([&](void *dest) { StoreInteger(dest, field, directive_.type == 'd' || directive_.type == 'i'); });
    }

    // Stores a converted field through the next pointer unless the conversion is suppressed.
    template <typename StoreField>
    Step Assign(StoreField store)
    {
        // A suppressed field must not take a pointer, or later fields would store through the
        // wrong ones.
        if (directive_.suppress) {
            return Step::GO_ON;
        }
        void *dest = Destination();
        if (dest == nullptr) {
            return Step::ERROR;
        }
        store(dest);
        ++assigned_;
        return Step::GO_ON;
    }

    // Appends one digit and flags overflow before it happens; the flag is never cleared, so
    // further digits are still consumed.
    static void Accumulate(IntegerField &field, int base, unsigned digit)
    {
        if (base == 10) {
            // Rearranged from value * 10 + digit > UINT64_MAX, which would itself wrap. After
            // 1844674407370955161 the digit 5 still fits and 6 overflows.
            if (field.value > (UINT64_MAX - digit) / 10) {
                field.overflow = true;
            }
            field.value = field.value * 10 + digit;
            return;
        }
        // A hexadecimal digit adds 4 bits and an octal one 3; if any of that many top bits is set,
        // the shift would lose it.
        const int shift = base == 16 ? 4 : 3;
        if ((field.value >> (64 - shift)) != 0) {
            field.overflow = true;
        }
        field.value = (field.value << shift) | digit;
    }

    // Picks the width of the store, which must match the caller's object. is64 wins over
    // sizeClass, so %ld writes 8 bytes, as does %p.
    void StoreInteger(void *dest, const IntegerField &field, bool isSigned) const
    {
        if (directive_.is64 || directive_.type == 'p') {
            *static_cast<uint64_t *>(dest) = isSigned ? FitSigned64(field) : FitUnsigned64(field);
            return;
        }
        const uint32_t value = isSigned ? FitSigned32(field) : FitUnsigned32(field);
        // Each 'h' lowers the class by one from SIZE_INT, so "hh" gives -1 and more of them go
        // below it. The store keeps the low bits: 300 under %hhd becomes 44.
        if (directive_.sizeClass <= SIZE_CHAR) {
            *static_cast<uint8_t *>(dest) = static_cast<uint8_t>(value);
        } else if (directive_.sizeClass == SIZE_SHORT) {
            *static_cast<uint16_t *>(dest) = static_cast<uint16_t>(value);
        } else {
            *static_cast<uint32_t *>(dest) = value;
        }
    }

    // Gathers sign, digits and, after digits, a fraction and an exponent, as far as the width
    // allows; the character that ends the text stays unread.
    bool GatherFloat(int64_t width)
    {
        // text_ is shared by successive float fields and still holds the previous one.
        text_.Clear();
        Unit c = ReadWithin(width);
        if (c == '+' || c == '-') {
            if (c == '-' && !text_.Push('-')) {
                return false;
            }
            c = ReadWithin(width);
        }
        const size_t digitsStart = text_.Length();
        if (!PushDigits(c, width)) {
            return false;
        }
        // Without leading digits no fraction is read: ".5" leaves the text empty and the '.'
        // unread, and ScanFloat then stops.
        if (text_.Length() > digitsStart) {
            if (c == '.') {
                if (!text_.Push('.')) {
                    return false;
                }
                c = ReadWithin(width);
                if (!PushDigits(c, width)) {
                    return false;
                }
            }
            if ((c == 'e' || c == 'E') && !PushExponent(c, width)) {
                return false;
            }
        }
        Unread(c);
        return true;
    }

    // Leaves in c the first character that is not a digit, and charges the caller's width; both
    // are references so the caller can carry on from there.
    bool PushDigits(Unit &c, int64_t &width)
    {
        for (; c >= '0' && c <= '9'; c = ReadWithin(width)) {
            if (!text_.Push(static_cast<char>(c))) {
                return false;
            }
        }
        return true;
    }

    // The 'e' is consumed before any exponent digit is seen. "1ex" gathers "1e", which strtod_l
    // reads as 1, and leaves the 'x' unread.
    bool PushExponent(Unit &c, int64_t &width)
    {
        if (!text_.Push(static_cast<char>(c))) {
            return false;
        }
        c = ReadWithin(width);
        if (c == '+' || c == '-') {
            if (!text_.Push(static_cast<char>(c))) {
                return false;
            }
            c = ReadWithin(width);
        }
        return PushDigits(c, width);
    }

    // Converts the gathered text with an explicit locale, so the decimal separator of the current
    // locale has no influence.
    Step ScanFloat()
    {
        if (!GatherFloat(FieldWidth(NO_LIMIT))) {
            return Step::STOP;
        }
        const locale_t classic = SecClassicLocale();
        if (classic == static_cast<locale_t>(nullptr)) {
            return Step::STOP;
        }
        char *end = nullptr;
        const double value = strtod_l(text_.Text(), &end, classic);
        // Nothing converted, as for an empty text or a lone "-".
        if (end == text_.Text()) {
            return Step::STOP;
        }
        // The class set by 'l' or 'L' stores a double, a plain %f a float.
        return Assign([&](void *dest) {
            if (directive_.sizeClass >= SIZE_LONG) {
                *static_cast<double *>(dest) = value;
            } else {
                *static_cast<float *>(dest) = static_cast<float>(value);
            }
        });
    }

    // Where the characters of one %c, %s or %[ go: the destination and its room in units of the
    // target's width. Counts the units stored; a character that does not fit empties it.
    template <typename TargetT>
    class TextTarget {
    public:
        TextTarget(void *dest, size_t room) : dest_(static_cast<TargetT *>(dest)), room_(room) {}

        __attribute__((always_inline)) bool PutUnit(uint32_t unit)
        {
            if (stored_ >= room_) {
                return false;
            }
            dest_[stored_++] = static_cast<TargetT>(unit);
            return true;
        }

        // Stores a whole converted character or none of it, so a multibyte sequence is never cut
        // in two.
        bool PutBytes(const char *bytes, size_t count)
        {
            // stored_ never exceeds room_, so the subtraction cannot wrap.
            if (count > room_ - stored_) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                dest_[stored_++] = static_cast<TargetT>(bytes[i]);
            }
            return true;
        }

        size_t Stored() const { return stored_; }

        // Terminates after the stored units; the room keeps one unit for it.
        void Terminate() { dest_[stored_] = 0; }
        // Used when a field does not fit, for %c too, so no partial text remains visible at the
        // start.
        void Empty() { dest_[0] = 0; }

    private:
        TargetT *dest_;
        size_t room_;
        size_t stored_ = 0;
    };

    // Takes the destination and its size; ERROR for a null destination, STOP for a size out of
    // range, GO_ON with the room otherwise.
    Step TakeTextDestination(void *&dest, size_t &size)
    {
        // Both arguments are fetched before either is checked. The limit for the size is in wide
        // characters for a wide target, otherwise in bytes.
        dest = Destination();
        const unsigned int given = va_arg(args_, unsigned int);
        if (dest == nullptr) {
            return Step::ERROR;
        }
        size = given;
        return SecChecks::IsValidSize(size, directive_.WideTarget() ? SEC_MAX_WCHARS : SEC_MAX_BYTES) ? Step::GO_ON
                                                                                                 : Step::STOP;
    }

    // The destination is taken before the set is parsed so that a malformed set can still leave an
    // empty string there. A suppressed field keeps dest null and takes no arguments.
    Step ScanSetField(const CharT *&p)
    {
        void *dest = nullptr;
        size_t size = 0;
        if (!directive_.suppress) {
            const Step taken = TakeTextDestination(dest, size);
            if (taken != Step::GO_ON) {
                return taken;
            }
        }
        SecScanSet<CharT> set;
        if (!set.IsUsable()) {
            return Step::STOP;
        }
        if (!set.Parse(p)) {
            if (dest != nullptr && directive_.WideTarget()) {
                *static_cast<wchar_t *>(dest) = 0;
            } else if (dest != nullptr) {
                *static_cast<char *>(dest) = 0;
            }
            return Step::STOP;
        }
        return Complete(ReadText(dest, size, &set));
    }

    Step ScanText()
    {
        void *dest = nullptr;
        size_t size = 0;
        if (!directive_.suppress) {
            const Step taken = TakeTextDestination(dest, size);
            if (taken != Step::GO_ON) {
                return taken;
            }
        }
        return ReadText(dest, size, nullptr);
    }

    // Expects a real character; the caller's loop has already ended on negative codes. %c accepts
    // everything and relies on its width to stop.
    __attribute__((always_inline)) bool BelongsToField(Unit c, const SecScanSet<CharT> *set) const
    {
        switch (directive_.type) {
            case 's':
                // Only space and tab to carriage return end a text field, in both engines.
                return !IsFormatSpace(static_cast<uint32_t>(c));
            case '[':
                return set->Contains(static_cast<uint64_t>(c));
            default:
                return true;
        }
    }

    Step ReadText(void *dest, size_t size, const SecScanSet<CharT> *set)
    {
        return directive_.WideTarget() ? ReadTextInto<wchar_t>(dest, size, set) : ReadTextInto<char>(dest, size, set);
    }

    // Common loop of %c, %s and %[. %c reads one character unless a width is given and is not
    // terminated. It also succeeds with fewer characters than its width if the input ends early.
    template <typename TargetT>
    Step ReadTextInto(void *dest, size_t size, const SecScanSet<CharT> *set)
    {
        const bool isChars = directive_.type == 'c';
        int64_t width = FieldWidth(isChars ? 1 : NO_LIMIT);
        // Text fields keep one unit back for the terminator. A suppressed field has size 0 and the
        // subtraction wraps, which is harmless because a null dest keeps the target from being
        // used.
        TextTarget<TargetT> target(dest, isChars ? size : size - 1);
        bool anyRead = false;
        for (Unit c = ReadWithin(width); c >= 0; c = ReadWithin(width)) {
            if (!BelongsToField(c, set)) {
                Unread(c);
                break;
            }
            anyRead = true;
            // With size 4, "%s" on "abcd" has room for 3: the 'd' fails, the destination becomes
            // empty and the field is not counted.
            if (dest != nullptr && !Store(target, c)) {
                target.Empty();
                return Step::STOP;
            }
        }
        if (dest == nullptr) {
            return anyRead ? Step::GO_ON : Step::STOP;
        }
        // Either no character matched or none could be converted; the destination is left
        // untouched.
        if (target.Stored() == 0) {
            return Step::STOP;
        }
        if (!isChars) {
            target.Terminate();
        }
        ++assigned_;
        return Step::GO_ON;
    }

    // Stores one input character in the target's width; false when it does not fit.
    template <typename TargetT>
    __attribute__((always_inline)) bool Store(TextTarget<TargetT> &target, Unit c)
    {
        // Chosen at compile time: equal widths copy the unit, narrow input widens a multibyte
        // sequence, wide input is written as multibyte text.
        if constexpr (sizeof(CharT) == sizeof(TargetT)) {
            return target.PutUnit(static_cast<uint32_t>(c));
        } else if constexpr (sizeof(CharT) == 1) {
            return target.PutUnit(static_cast<uint32_t>(ReadMultibyte(c)));
        } else {
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            const size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
            // A character the locale cannot write is left out.
            return count == static_cast<size_t>(-1) || target.PutBytes(bytes, count);
        }
    }

    // The wide character that begins with byte first, pulling the further bytes of its multibyte
    // sequence; '?' for a sequence that does not convert.
    wchar_t ReadMultibyte(Unit first)
    {
        char bytes[MAX_MULTIBYTE_LENGTH];
        // The locale decides how long a sequence may get, but never beyond the bytes array.
        const size_t localMax = MB_CUR_MAX;
        const size_t maxLength = localMax < MAX_MULTIBYTE_LENGTH ? localMax : MAX_MULTIBYTE_LENGTH;
        bytes[0] = static_cast<char>(first);
        // Retries the whole prefix with a fresh state after each added byte. In a UTF-8 locale
        // 0xC3 alone is incomplete; with 0xA9 added it converts to U+00E9.
        for (size_t length = 1;; ++length) {
            wchar_t c = 0;
            std::mbstate_t state{};
            const size_t result = std::mbrtowc(&c, bytes, length, &state);
            if (result != static_cast<size_t>(-1) && result != static_cast<size_t>(-2)) {
                return c;
            }
            // Gives up on an invalid sequence, on one as long as allowed, or on an ASCII first
            // byte, which pulls no further bytes.
            if (result == static_cast<size_t>(-1) || length >= maxLength || first < 0x80) {
                if (length > 1) {
                    Unread(static_cast<unsigned char>(bytes[length - 1]));  // may begin the next one
                }
                return UNCONVERTED_CHARACTER;
            }
            // Uses Read and not ReadWithin, so the width counts converted characters and not their
            // bytes.
            const Unit next = Read();
            if (next < 0) {
                return UNCONVERTED_CHARACTER;
            }
            bytes[length] = static_cast<char>(next);
        }
    }

    Stream &in_;
    va_list args_;
    ScanDirective directive_;
    SecFloatText text_;
    // Fields stored, the result of a normal scan; %n is left out.
    int assigned_ = 0;
    // Directives completed, including suppressed ones, %n and matched letters.
    int directives_ = 0;
    uint64_t charactersRead_ = 0;
    bool lastWasEnd_ = false;
};

}  // namespace

// The engine is a temporary that lives until Run returns, and its copy of args leaves the caller's
// list where it was.
int SecInputS(SecInputStream<char> &stream, const char *format, va_list args)
{
    return InputEngine<char>(stream, args).Run(format);
}

int SecInputSW(SecInputStream<wchar_t> &stream, const wchar_t *format, va_list args)
{
    return InputEngine<wchar_t>(stream, args).Run(format);
}
