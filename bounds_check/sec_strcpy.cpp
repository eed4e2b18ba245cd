/*
 * Copies strings into buffers of known size, and offers checks that classify a call without
 * copying. strcpy_s tries a short path first and falls back to CopyString, which repeats the tests
 * to find the right error code; the other copying entry points go straight to a template.
 * Arguments are checked first, then length, then overlap, and the copy comes last.
 */
#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_small_copy.h"

namespace {

using SecChecks::Empty;
using SecChecks::StringArgumentsRefused;
using SecChecks::Traits;

template <typename CharT>
int CopyString(CharT *dest, size_t destMax, const CharT *src)
{
    int refusal = SEC_OK;
    if (StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    const size_t srcLen = Traits<CharT>::BoundedLength(src, destMax);
    if (srcLen >= destMax) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    // Tested after the length, so a string copied onto itself must still end within destMax to
    // succeed.
    if (dest == src) {
        return SEC_OK;
    }
    // The terminator moves too: five narrow characters take six bytes, so a distance of 5 is
    // refused and 6 is accepted.
    if (SecChecks::Distance(dest, src) <= srcLen) {
        return Empty(dest, SEC_EOVERLAP_RESET);
    }
    std::memcpy(dest, src, (srcLen + 1) * sizeof(CharT));
    return SEC_OK;
}

template <typename CharT>
int CopyBoundedString(CharT *dest, size_t destMax, const CharT *src, size_t count)
{
    int refusal = SEC_OK;
    if (StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    if (count > Traits<CharT>::MAX_SIZE) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    if (count == 0) {
        return Empty(dest, SEC_OK);
    }
    size_t srcLen = 0;
    // With count below destMax the terminator is sure to fit, so a long source is cut: destMax 4
    // and count 3 turn "abcdef" into "abc". Otherwise the source must end within destMax: destMax
    // 4 and count 10 accept "abc" but refuse "abcd".
    if (count < destMax) {
        srcLen = Traits<CharT>::BoundedLength(src, count);
    } else {
        srcLen = Traits<CharT>::BoundedLength(src, destMax);
        if (srcLen == destMax) {
            return Empty(dest, SEC_ERANGE_RESET);
        }
    }
    if (dest == src) {
        // The narrow copy cuts the string in place after count characters; the wide one keeps it.
        if (sizeof(CharT) == 1) {
            dest[srcLen] = 0;
        }
        return SEC_OK;
    }
    if (SecChecks::Distance(dest, src) <= srcLen) {
        return Empty(dest, SEC_EOVERLAP_RESET);
    }
    std::memcpy(dest, src, srcLen * sizeof(CharT));
    // Written separately because src may have been cut at count, where it holds no terminator.
    dest[srcLen] = 0;
    return SEC_OK;
}

}  // namespace

extern "C" {

int strcpy_s(char *dest, size_t destMax, const char *src)
{
    if (dest != nullptr && src != nullptr && dest != src && SecChecks::IsValidSize(destMax, SEC_MAX_BYTES)) {
        const size_t srcLen = strnlen(src, destMax);
        if (srcLen < destMax && SecChecks::Distance(dest, src) > srcLen) {
            // srcLen + 1 is between 1 and 32 here, within the range that Copy requires.
            if (srcLen < SecSmallCopy::STRING_INLINE_MAX) {
                SecSmallCopy::Copy(dest, src, srcLen + 1);
            } else {
                std::memcpy(dest, src, srcLen + 1);
            }
            return SEC_OK;
        }
    }
    return CopyString(dest, destMax, src);
}

int wcscpy_s(wchar_t *dest, size_t destMax, const wchar_t *src)
{
    return CopyString(dest, destMax, src);
}

int strncpy_s(char *dest, size_t destMax, const char *src, size_t count)
{
    return CopyBoundedString(dest, destMax, src, count);
}

int wcsncpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    return CopyBoundedString(dest, destMax, src, count);
}

// The refusal halves classify a call without ever copying.
int strcpy_error(char *dest, size_t destMax, const char *src)
{
    int refusal = SEC_OK;
    if (StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    if (src[0] != 0 && strnlen(src, destMax) >= destMax) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    return SEC_OK;
}

int strncpy_error(char *dest, size_t destMax, const char *src, size_t count)
{
    int refusal = SEC_OK;
    if (StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    if (count > SEC_MAX_BYTES) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    if (count == 0) {
        return Empty(dest, SEC_OK);
    }
    // The length can reach destMax only when count is at least destMax; a smaller count means a
    // cut copy, which is not an error.
    if (src[0] != 0 && strnlen(src, count < destMax ? count : destMax) >= destMax) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    return SEC_OK;
}

}
