#ifndef SEC_OUTPUT_ENGINE_H
#define SEC_OUTPUT_ENGINE_H

#include <cstdarg>
#include <cstddef>

// Results of the engines besides the number of characters written.
constexpr int SEC_OUTPUT_FORMAT_ERROR = -1;
constexpr int SEC_OUTPUT_TRUNCATED = -2;

// Write at most count characters including the terminator. Return the length written, or
// SEC_OUTPUT_TRUNCATED (dest holds the first count - 1 characters and a terminator), or
// SEC_OUTPUT_FORMAT_ERROR (dest[0] is the terminator).
int SecVsnprintfImpl(char *dest, size_t count, const char *format, va_list args);
int SecVswprintfImpl(wchar_t *dest, size_t count, const wchar_t *format, va_list args);

#endif
