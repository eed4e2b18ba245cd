/*
 * Parses formatted input from strings, files and standard input, for narrow and wide text. The
 * variadic entry points open a va_list and call their va_list counterparts, which go to one of
 * three templates: ScanString, ScanFile or ScanStandardInput. The template refuses null arguments,
 * wraps the source in a SecInputStream and runs the engine of the matching character type.
 * WrapperResult then reduces engine errors to a single failure value.
 */
#include <cstdarg>
#include <cstdio>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_clear_dest_buf.h"
#include "bounds_check/sec_input_engine.h"

namespace {

constexpr int SEC_SCANF_FAILURE = -1;

// Callers see one failure code whatever negative value the engine gives; zero and positive results
// pass unchanged, so zero stays distinct from failure.
inline int WrapperResult(int engineResult)
{
    return engineResult < 0 ? SEC_SCANF_FAILURE : engineResult;
}

// Engine per character type, so one wrapper body serves both widths.
inline int RunEngine(SecInputStream<char> &stream, const char *format, va_list args)
{
    return SecInputS(stream, format, args);
}

inline int RunEngine(SecInputStream<wchar_t> &stream, const wchar_t *format, va_list args)
{
    return SecInputSW(stream, format, args);
}

// Overloaded like RunEngine, so that ScanString can name one function and let the character type
// choose.
inline void ClearDestination(const char *buffer, const char *format, va_list args)
{
    SecClearDestBuf(buffer, format, args);
}

inline void ClearDestination(const wchar_t *buffer, const wchar_t *format, va_list args)
{
    SecClearDestBufW(buffer, format, args);
}

template <typename CharT>
int ScanString(const CharT *buffer, const CharT *format, va_list args)
{
    if (buffer == nullptr || format == nullptr) {
        return SEC_SCANF_FAILURE;
    }
    // An unterminated buffer measures limit + 1, one more than the accepted maximum, and so fails
    // the size check below instead of being scanned in part.
    constexpr size_t limit = SecChecks::Traits<CharT>::MAX_SIZE;
    // Bounded, so an unterminated buffer is never read beyond the limit and one more character.
    const size_t length = SecChecks::Traits<CharT>::BoundedLength(buffer, limit + 1);
    if (!SecChecks::IsValidSize(length, limit)) {
        // The caller's output arguments are reached through args, so this path must return without
        // running the engine: a va_list that has been walked cannot be walked again without a
        // copy.
        ClearDestination(buffer, format, args);
        return SEC_SCANF_FAILURE;
    }
    SecInputStream<CharT> stream(buffer, length);
    return WrapperResult(RunEngine(stream, format, args));
}

// The true passed to the stream marks standard input; ScanFile passes false for other files.
template <typename CharT>
int ScanStandardInput(const CharT *format, va_list args)
{
    if (format == nullptr || stdin == nullptr) {
        return SEC_SCANF_FAILURE;
    }
    SecInputStream<CharT> stream(stdin, true);
    return WrapperResult(RunEngine(stream, format, args));
}

template <typename CharT>
int ScanFile(FILE *file, const CharT *format, va_list args)
{
    if (file == nullptr || format == nullptr) {
        return SEC_SCANF_FAILURE;
    }
    // Standard input given as an ordinary FILE pointer takes the same route as scanf_s, so both
    // build the stream with the same flag. A null file has been refused by now, so a null stdin
    // cannot match.
    if (file == stdin) {
        return ScanStandardInput(format, args);
    }
    SecInputStream<CharT> stream(file, false);
    return WrapperResult(RunEngine(stream, format, args));
}

}  // namespace

extern "C" {

int vsscanf_s(const char *buffer, const char *format, va_list args)
{
    return ScanString(buffer, format, args);
}

int sscanf_s(const char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsscanf_s(buffer, format, args);
    va_end(args);
    return result;
}

int vfscanf_s(FILE *stream, const char *format, va_list args)
{
    return ScanFile(stream, format, args);
}

int fscanf_s(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vfscanf_s(stream, format, args);
    va_end(args);
    return result;
}

int vscanf_s(const char *format, va_list args)
{
    return ScanStandardInput(format, args);
}

int scanf_s(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vscanf_s(format, args);
    va_end(args);
    return result;
}

int vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list args)
{
    return ScanString(buffer, format, args);
}

int swscanf_s(const wchar_t *buffer, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vswscanf_s(buffer, format, args);
    va_end(args);
    return result;
}

int vfwscanf_s(FILE *stream, const wchar_t *format, va_list args)
{
    return ScanFile(stream, format, args);
}

int fwscanf_s(FILE *stream, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vfwscanf_s(stream, format, args);
    va_end(args);
    return result;
}

int vwscanf_s(const wchar_t *format, va_list args)
{
    return ScanStandardInput(format, args);
}

int wscanf_s(const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vwscanf_s(format, args);
    va_end(args);
    return result;
}

}
