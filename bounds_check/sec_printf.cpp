/*
 * Formats text into caller buffers of a stated size, reporting bad arguments and engine errors as
 * a negative return. The variadic entry points open a va_list and hand it to their va_list
 * counterparts, which check the arguments with IsValidCall before running the formatting engine. A
 * negative engine result goes through Fail, which leaves an empty string, except where a variant
 * keeps truncated text.
 */
#include <cstdarg>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_output_engine.h"

namespace {

constexpr int SEC_PRINTF_FAILURE = -1;
// One below the largest 32-bit int, so count + 1 reaches 0x7fffffff at most.
constexpr size_t SEC_PRINTF_MAX_COUNT = 0x7ffffffe;

// The size has to be accepted before dest[0] is written for a null format. With a null dest or a
// refused size nothing is written, since there may be no room even for a terminator.
template <typename CharT>
bool IsValidCall(CharT *dest, size_t destMax, const CharT *format, size_t sizeLimit)
{
    if (dest == nullptr || !SecChecks::IsValidSize(destMax, sizeLimit)) {
        return false;
    }
    if (format == nullptr) {
        dest[0] = 0;
        return false;
    }
    return true;
}

template <typename CharT>
int Fail(CharT *dest)
{
    dest[0] = 0;
    return SEC_PRINTF_FAILURE;
}

}  // namespace

extern "C" {

int vsprintf_s(char *dest, size_t destMax, const char *format, va_list args)
{
    if (!IsValidCall(dest, destMax, format, SEC_MAX_BYTES)) {
        return SEC_PRINTF_FAILURE;
    }
    const int result = SecVsnprintfImpl(dest, destMax, format, args);
    return result < 0 ? Fail(dest) : result;
}

int sprintf_s(char *dest, size_t destMax, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsprintf_s(dest, destMax, format, args);
    va_end(args);
    return result;
}

int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list args)
{
    if (!IsValidCall(dest, destMax, format, SEC_MAX_BYTES)) {
        return SEC_PRINTF_FAILURE;
    }
    if (count > SEC_PRINTF_MAX_COUNT) {
        return Fail(dest);
    }
    // With destMax 10 and count 4 the engine gets size 5, four characters and the terminator;
    // count + 1 cannot exceed destMax in this branch.
    if (destMax > count) {
        // Truncating at count is what the caller asked for: the text stays, the result says so.
        const int result = SecVsnprintfImpl(dest, count + 1, format, args);
        if (result == SEC_OUTPUT_TRUNCATED) {
            return SEC_PRINTF_FAILURE;
        }
        return result < 0 ? Fail(dest) : result;
    }
    const int result = SecVsnprintfImpl(dest, destMax, format, args);
    return result < 0 ? Fail(dest) : result;
}

int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return result;
}

int vsnprintf_truncated_s(char *dest, size_t destMax, const char *format, va_list args)
{
    if (!IsValidCall(dest, destMax, format, SEC_MAX_BYTES)) {
        return SEC_PRINTF_FAILURE;
    }
    const int result = SecVsnprintfImpl(dest, destMax, format, args);
    if (result == SEC_OUTPUT_TRUNCATED) {
        // Truncation counts as success here: the text stays and the result is the length that
        // fits, 7 for a destMax of 8.
        return static_cast<int>(destMax - 1);
    }
    return result < 0 ? Fail(dest) : result;
}

int snprintf_truncated_s(char *dest, size_t destMax, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsnprintf_truncated_s(dest, destMax, format, args);
    va_end(args);
    return result;
}

int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list args)
{
    if (!IsValidCall(dest, destMax, format, SEC_MAX_WCHARS)) {
        return SEC_PRINTF_FAILURE;
    }
    const int result = SecVswprintfImpl(dest, destMax, format, args);
    return result < 0 ? Fail(dest) : result;
}

int swprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vswprintf_s(dest, destMax, format, args);
    va_end(args);
    return result;
}

}
