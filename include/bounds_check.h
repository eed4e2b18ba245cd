#ifndef BOUNDS_CHECK_H
#define BOUNDS_CHECK_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#include "wakeup_export.h"

// Result codes; 128 is added when the destination was also emptied.
#define SEC_OK 0
#define SEC_EINVAL 22
#define SEC_ERANGE 34
#define SEC_EINVAL_RESET (22 | 128)
#define SEC_ERANGE_RESET (34 | 128)
#define SEC_EOVERLAP_RESET (54 | 128)

// Largest destination sizes: bytes for the narrow functions, 4-byte characters for the wide ones.
#define SEC_MAX_BYTES 0x7fffffffUL
#define SEC_MAX_WCHARS (SEC_MAX_BYTES / sizeof(wchar_t))

#ifdef __cplusplus
extern "C" {
#endif

WAKEUP_EXPORT const char *GetBoundsCheckVersion(unsigned short *verNumber);

WAKEUP_EXPORT int memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
WAKEUP_EXPORT int memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count);
WAKEUP_EXPORT int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count);
WAKEUP_EXPORT int memmove_s(void *dest, size_t destMax, const void *src, size_t count);
WAKEUP_EXPORT int memset_s(void *dest, size_t destMax, int c, size_t count);
WAKEUP_EXPORT int memset_sOptAsm(void *dest, size_t destMax, int c, size_t count);
WAKEUP_EXPORT int memset_sOptTc(void *dest, size_t destMax, int c, size_t count);
WAKEUP_EXPORT int wmemcpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count);
WAKEUP_EXPORT int wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count);

WAKEUP_EXPORT int strcpy_s(char *dest, size_t destMax, const char *src);
WAKEUP_EXPORT int strncpy_s(char *dest, size_t destMax, const char *src, size_t count);
WAKEUP_EXPORT int strcat_s(char *dest, size_t destMax, const char *src);
WAKEUP_EXPORT int strncat_s(char *dest, size_t destMax, const char *src, size_t count);
WAKEUP_EXPORT char *strtok_s(char *strToken, const char *strDelimit, char **context);
WAKEUP_EXPORT char *gets_s(char *buffer, size_t size);
WAKEUP_EXPORT int strcpy_error(char *dest, size_t destMax, const char *src);
WAKEUP_EXPORT int strncpy_error(char *dest, size_t destMax, const char *src, size_t count);

WAKEUP_EXPORT int wcscpy_s(wchar_t *dest, size_t destMax, const wchar_t *src);
WAKEUP_EXPORT int wcsncpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count);
WAKEUP_EXPORT int wcscat_s(wchar_t *dest, size_t destMax, const wchar_t *src);
WAKEUP_EXPORT int wcsncat_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count);
WAKEUP_EXPORT wchar_t *wcstok_s(wchar_t *strToken, const wchar_t *strDelimit, wchar_t **context);

// Formatted output: the length written, or -1 on any failure (format error, no room, bad
// arguments); the destination then holds an empty string, except for the truncating forms.
WAKEUP_EXPORT int sprintf_s(char *dest, size_t destMax, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
WAKEUP_EXPORT int vsprintf_s(char *dest, size_t destMax, const char *format, va_list args);
WAKEUP_EXPORT int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
WAKEUP_EXPORT int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list args);
WAKEUP_EXPORT int snprintf_truncated_s(char *dest, size_t destMax, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
WAKEUP_EXPORT int vsnprintf_truncated_s(char *dest, size_t destMax, const char *format, va_list args);
WAKEUP_EXPORT int swprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, ...);
WAKEUP_EXPORT int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list args);

// Formatted input: the number of fields assigned, or -1 on any failure and when the input ended
// before the first conversion. Every %c, %s and %[ takes two arguments, the destination and then
// its size in characters as an unsigned int (pass (unsigned)sizeof buf), and never writes past
// that size; %s and %[ keep one character of it for the terminator, %c stores no terminator.
// Numbers always use '.' as the decimal point; %f stores a float, %lf and %Lf a double.
// fscanf_s leaves the file just after the last character it consumed (a UTF-8 mark at its start is
// skipped); fwscanf_s reads a file as native wchar_t units (a first unit 0xFEFF or 0xFFFE is
// skipped), and the standard input or a pipe as multibyte text of the thread's locale.
WAKEUP_EXPORT int sscanf_s(const char *buffer, const char *format, ...);
WAKEUP_EXPORT int vsscanf_s(const char *buffer, const char *format, va_list args);
WAKEUP_EXPORT int fscanf_s(FILE *stream, const char *format, ...);
WAKEUP_EXPORT int vfscanf_s(FILE *stream, const char *format, va_list args);
WAKEUP_EXPORT int scanf_s(const char *format, ...);
WAKEUP_EXPORT int vscanf_s(const char *format, va_list args);
WAKEUP_EXPORT int swscanf_s(const wchar_t *buffer, const wchar_t *format, ...);
WAKEUP_EXPORT int vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list args);
WAKEUP_EXPORT int fwscanf_s(FILE *stream, const wchar_t *format, ...);
WAKEUP_EXPORT int vfwscanf_s(FILE *stream, const wchar_t *format, va_list args);
WAKEUP_EXPORT int wscanf_s(const wchar_t *format, ...);
WAKEUP_EXPORT int vwscanf_s(const wchar_t *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
