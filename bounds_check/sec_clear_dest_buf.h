#ifndef SEC_CLEAR_DEST_BUF_H
#define SEC_CLEAR_DEST_BUF_H

#include <cstdarg>
#include <cwchar>

// For an input the scan refuses (empty, or too long): when the format's first conversion is an
// assigning %c, %s or %[ with a closed set, empties its destination, so the caller never reads
// what was there before. Only %s is emptied for a too long input.
void SecClearDestBuf(const char *buffer, const char *format, va_list args);
void SecClearDestBufW(const wchar_t *buffer, const wchar_t *format, va_list args);

#endif
