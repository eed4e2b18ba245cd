/*
 * Turns a printf-like format and its arguments into one bounded line, hands it to the installed
 * sink and prints it on stderr when its level reaches the threshold. FormatLine walks the format,
 * ParseConversion rebuilds each conversion as plain printf text without its privacy marker, and
 * FormatArgument gives that text and one argument to snprintf. One va_list travels by reference
 * through these steps, so arguments must be taken in exactly the order the format names them. A
 * mutex guards the sink and its context; formatting runs outside it.
 */
#include "vex_log.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "../testing/vex_log_capture.h"

namespace {

constexpr size_t MAX_LINE = 1024;
constexpr size_t MAX_SPEC = 32;
constexpr const char *PRIVATE_TEXT = "<private>";
constexpr int DEFAULT_THRESHOLD = VEX_LOG_WARN;

std::mutex g_sinkMutex;
VexLogSink g_sink = nullptr;
void *g_sinkContext = nullptr;

int PrintThreshold()
{
    static const int threshold = [] {
        const char *text = std::getenv("VEXLOG_LEVEL");
        if (text == nullptr || *text == '\0') {
            return DEFAULT_THRESHOLD;
        }
        char *end = nullptr;
        long value = std::strtol(text, &end, 10);
        // The whole text must be a number from 0 to 8: "4x" and "9" fall back to WARN, "4" prints
        // INFO and above, and 8 silences even FATAL.
        return (*end == '\0' && value >= 0 && value <= VEX_LOG_FATAL + 1) ? static_cast<int>(value)
                                                                            : DEFAULT_THRESHOLD;
    }();
    return threshold;
}

// One conversion of the format: the plain printf text of it and where the format goes on.
struct Conversion {
    // Holds the conversion without its marker: "%{private}-8ld" is kept as "%-8ld".
    char spec[MAX_SPEC] = {};
    bool isPrivate = false;
    bool widthStar = false;
    bool precisionStar = false;
    char length[3] = {};
    char kind = '\0';
    const char *next = nullptr;
};

bool SkipMarker(const char *&p, bool &isPrivate)
{
    static constexpr char PUBLIC_MARK[] = "{public}";
    static constexpr char PRIVATE_MARK[] = "{private}";
    if (std::strncmp(p, PUBLIC_MARK, sizeof(PUBLIC_MARK) - 1) == 0) {
        p += sizeof(PUBLIC_MARK) - 1;
        return true;
    }
    if (std::strncmp(p, PRIVATE_MARK, sizeof(PRIVATE_MARK) - 1) == 0) {
        p += sizeof(PRIVATE_MARK) - 1;
        isPrivate = true;
        return true;
    }
    return false;
}

// Fixed-size text of one conversion, so formatting a line never allocates.
struct SpecText {
    char text[MAX_SPEC] = {};
    size_t size = 0;
    bool overflow = false;

    void Add(char c)
    {
        // Keeps the last byte zero, so the text stays terminated; a dropped character sets
        // overflow, which makes ParseConversion reject the conversion.
        if (size + 1 < sizeof(text)) {
            text[size++] = c;
        } else {
            overflow = true;
        }
    }
};

// Copies a '*' or a run of digits of a width or precision; true for '*'.
bool CopyCount(const char *&p, SpecText &spec)
{
    if (*p == '*') {
        spec.Add(*p++);
        return true;
    }
    while (*p >= '0' && *p <= '9') {
        spec.Add(*p++);
    }
    return false;
}

// Parses the conversion that starts just after a '%'; false when it is not one we can print.
bool ParseConversion(const char *p, Conversion &conv)
{
    SpecText spec;
    spec.Add('%');
    SkipMarker(p, conv.isPrivate);
    // strchr also matches the terminating zero, so the end of the format needs its own test before
    // each search.
    while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) {
        spec.Add(*p++);
    }
    conv.widthStar = CopyCount(p, spec);
    if (*p == '.') {
        spec.Add(*p++);
        conv.precisionStar = CopyCount(p, spec);
    }
    size_t lengthSize = 0;
    while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr && lengthSize < sizeof(conv.length) - 1) {
        conv.length[lengthSize++] = *p;
        spec.Add(*p++);
    }
    // Two more bytes are needed, the kind and the terminator, so at most 30 characters may precede
    // them.
    if (*p == '\0' || std::strchr("diouxXcspfFeEgGaAn", *p) == nullptr || spec.size + 2 > MAX_SPEC ||
        spec.overflow) {
        return false;
    }
    conv.kind = *p;
    spec.Add(*p++);
    std::memcpy(conv.spec, spec.text, spec.size + 1);
    conv.next = p;
    return true;
}

bool LengthIs(const Conversion &conv, const char *length)
{
    return std::strcmp(conv.length, length) == 0;
}

// Formats one argument of the conversion; the argument is always consumed, even when private.
int FormatArgument(char *out, size_t size, const Conversion &conv, int width, int precision, va_list &args)
{
    // snprintf takes one extra int for each star, in the order width, precision, value. With
    // "%.*s" only the precision is a star, so star1 holds and starValue is the precision.
    const bool star2 = conv.widthStar && conv.precisionStar;
    const bool star1 = conv.widthStar != conv.precisionStar;
    const int starValue = conv.widthStar ? width : precision;
// Every path of the macro returns, so no case below falls into the next. va_arg comes before the
// privacy test, or the next conversion would read the hidden argument.
#define VEXLOG_PRINT_AS(type)                                                                   \
    do {                                                                                          \
        type value = va_arg(args, type);                                                          \
        if (conv.isPrivate) {                                                                     \
            return std::snprintf(out, size, "%s", PRIVATE_TEXT);                                  \
        }                                                                                         \
        if (star2) {                                                                              \
            return std::snprintf(out, size, conv.spec, width, precision, value);                  \
        }                                                                                         \
        if (star1) {                                                                              \
            return std::snprintf(out, size, conv.spec, starValue, value);                         \
        }                                                                                         \
        return std::snprintf(out, size, conv.spec, value);                                        \
    } while (0)
    switch (conv.kind) {
        case 'd':
        case 'i':
            // "h" and "hh" need no line here: such arguments arrive promoted to int, and the
            // letters kept in spec make snprintf narrow the value.
            if (LengthIs(conv, "l")) VEXLOG_PRINT_AS(long);
            if (LengthIs(conv, "ll") || LengthIs(conv, "q")) VEXLOG_PRINT_AS(long long);
            if (LengthIs(conv, "j")) VEXLOG_PRINT_AS(intmax_t);
            if (LengthIs(conv, "z")) VEXLOG_PRINT_AS(ptrdiff_t);
            if (LengthIs(conv, "t")) VEXLOG_PRINT_AS(ptrdiff_t);
            VEXLOG_PRINT_AS(int);
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (LengthIs(conv, "l")) VEXLOG_PRINT_AS(unsigned long);
            if (LengthIs(conv, "ll") || LengthIs(conv, "q")) VEXLOG_PRINT_AS(unsigned long long);
            if (LengthIs(conv, "j")) VEXLOG_PRINT_AS(uintmax_t);
            if (LengthIs(conv, "z") || LengthIs(conv, "t")) VEXLOG_PRINT_AS(size_t);
            VEXLOG_PRINT_AS(unsigned int);
        case 'c':
            if (LengthIs(conv, "l")) VEXLOG_PRINT_AS(wint_t);
            VEXLOG_PRINT_AS(int);
        case 's':
            if (LengthIs(conv, "l")) VEXLOG_PRINT_AS(const wchar_t *);
            VEXLOG_PRINT_AS(const char *);
        case 'p':
            VEXLOG_PRINT_AS(const void *);
        case 'n': {
            // Never write through a pointer taken from a log line.
            (void)va_arg(args, void *);
            return 0;
        }
        default:
            if (LengthIs(conv, "L")) VEXLOG_PRINT_AS(long double);
            VEXLOG_PRINT_AS(double);
    }
#undef VEXLOG_PRINT_AS
}

void Append(char *buf, size_t size, size_t &used, const char *text, size_t count)
{
    // One byte is held back for the terminator: with size 8 and used 5, a text of 4 bytes has room
    // for 2 and used ends at 7. Later calls then return here, so the excess is dropped silently.
    if (used + 1 >= size) {
        return;
    }
    size_t room = size - 1 - used;
    size_t n = count < room ? count : room;
    std::memcpy(buf + used, text, n);
    used += n;
    buf[used] = '\0';
}

// Returns the number of bytes stored after any cut, not the length of the full text as snprintf
// would.
size_t FormatLine(char *buf, size_t size, const char *format, va_list &args)
{
    size_t used = 0;
    buf[0] = '\0';
    if (format == nullptr) {
        return 0;
    }
    const char *p = format;
    while (*p != '\0') {
        const char *percent = std::strchr(p, '%');
        if (percent == nullptr) {
            Append(buf, size, used, p, std::strlen(p));
            break;
        }
        Append(buf, size, used, p, static_cast<size_t>(percent - p));
        if (percent[1] == '%') {
            Append(buf, size, used, "%", 1);
            p = percent + 2;
            continue;
        }
        Conversion conv;
        // The size of an unknown argument cannot be told, so no later one could be located either.
        // A lone '%' at the end also lands here and is printed as it is.
        if (!ParseConversion(percent + 1, conv)) {
            // Unknown conversion: print it as text and stop taking arguments.
            Append(buf, size, used, percent, std::strlen(percent));
            break;
        }
        // Star counts precede the value in the argument list, so width and then precision are
        // taken before FormatArgument runs.
        int width = conv.widthStar ? va_arg(args, int) : 0;
        int precision = conv.precisionStar ? va_arg(args, int) : 0;
        char piece[MAX_LINE];
        int n = FormatArgument(piece, sizeof(piece), conv, width, precision, args);
        // snprintf returns the untruncated length, so a result of 1500 is cut to the 1023 bytes
        // really in piece. A negative result, its error value, adds nothing.
        if (n > 0) {
            size_t len = static_cast<size_t>(n) < sizeof(piece) ? static_cast<size_t>(n) : sizeof(piece) - 1;
            Append(buf, size, used, piece, len);
        }
        p = conv.next;
    }
    return used;
}

const char *LevelName(int level)
{
    switch (level) {
        case VEX_LOG_DEBUG:
            return "D";
        case VEX_LOG_INFO:
            return "I";
        case VEX_LOG_WARN:
            return "W";
        case VEX_LOG_ERROR:
            return "E";
        default:
            return "F";
    }
}

int Emit(int level, unsigned int domain, const char *tag, const char *format, va_list &args)
{
    char line[MAX_LINE];
    size_t length = FormatLine(line, sizeof(line), format, args);
    const char *safeTag = tag != nullptr ? tag : "";
    {
        // The sink runs with this mutex held, so it must not log or install a sink itself: the
        // thread would wait for its own lock. line is a local buffer, so a sink that keeps the
        // text must copy it.
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        if (g_sink != nullptr) {
            g_sink(level, domain, safeTag, line, g_sinkContext);
        }
    }
    if (level >= PrintThreshold()) {
        // Only the low 20 bits of domain are shown, as five hex digits: 0xD003F00 prints as 03F00.
        std::fprintf(stderr, "%s %05X/%s: %s\n", LevelName(level), domain & 0xFFFFFU, safeTag, line);
    }
    return static_cast<int>(length);
}

}  // namespace

extern "C" {

int VexLogPrintDict(int, int level, unsigned int domain, const char *tag, const VexLogDict *, const char *format,
    ...)
{
    va_list args;
    va_start(args, format);
    int result = Emit(level, domain, tag, format, args);
    va_end(args);
    return result;
}

int VexLogPrintDictNew(int, int level, unsigned int domain, const char *tag, const VexLogDict *,
    const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = Emit(level, domain, tag, format, args);
    va_end(args);
    return result;
}

void VexLogSetSink(VexLogSink sink, void *context)
{
    // Emit holds this mutex during a sink call, so taking it waits for a running call to end;
    // after the return the previous context can be released.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkContext = context;
}

int VexLogFormat(char *buf, unsigned long size, const char *format, ...)
{
    // FormatLine stores a terminator at once, so it needs at least one byte.
    if (buf == nullptr || size == 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    size_t length = FormatLine(buf, size, format, args);
    va_end(args);
    return static_cast<int>(length);
}

}  // extern "C"
