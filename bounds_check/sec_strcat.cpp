/*
 * Appends one string to another inside a buffer of known size. The entry points choose the
 * character type, Concatenate or ConcatenateBounded checks the arguments and measures both
 * strings, and Append makes the final decision and copies. Lengths are measured with a bound, so a
 * missing terminator shows up as a length equal to that bound.
 */
#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"

namespace {

using SecChecks::Address;
using SecChecks::Empty;
using SecChecks::Traits;

// Appends srcLen characters of src after the destLen characters already in dest.
template <typename CharT>
int Append(CharT *dest, size_t destMax, size_t destLen, const CharT *src, size_t srcLen)
{
    constexpr size_t UNIT = sizeof(CharT);
    const uintptr_t destStart = Address(dest);
    const uintptr_t srcStart = Address(src);
    // The result covers destLen + srcLen characters and a terminator. For narrow text with dest at
    // 100, destLen 3 and srcLen 4 it ends at 107, so src at 107 overlaps and src at 108 does not.
    if ((destStart < srcStart && srcStart <= destStart + (destLen + srcLen) * UNIT) ||
        (srcStart < destStart && destStart <= srcStart + srcLen * UNIT)) {
        const bool unterminated = destStart + destLen * UNIT <= srcStart && destLen == destMax;
        return Empty(dest, unterminated ? SEC_EINVAL_RESET : SEC_EOVERLAP_RESET);
    }
    // One place must remain for the terminator: with destMax 8 and destLen 5, two more characters
    // fit and three are refused. Equal addresses pass both strict comparisons above, so they are
    // caught here.
    if (dest == src || destLen + srcLen >= destMax) {
        return Empty(dest, destLen == destMax ? SEC_EINVAL_RESET : SEC_ERANGE_RESET);
    }
    std::memcpy(dest + destLen, src, srcLen * sizeof(CharT));
    dest[destLen + srcLen] = 0;
    return SEC_OK;
}

template <typename CharT>
int Concatenate(CharT *dest, size_t destMax, const CharT *src)
{
    int refusal = SEC_OK;
    if (SecChecks::StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    const size_t destLen = Traits<CharT>::BoundedLength(dest, destMax);
    // Measuring up to the free space is enough, because a source that fills it is already too
    // long.
    const size_t srcLen = destLen == destMax ? 0 : Traits<CharT>::BoundedLength(src, destMax - destLen);
    return Append(dest, destMax, destLen, src, srcLen);
}

template <typename CharT>
int ConcatenateBounded(CharT *dest, size_t destMax, const CharT *src, size_t count)
{
    int refusal = SEC_OK;
    if (SecChecks::StringArgumentsRefused(dest, destMax, src, refusal)) {
        return refusal;
    }
    if (count > Traits<CharT>::MAX_SIZE) {
        return Empty(dest, SEC_ERANGE_RESET);
    }
    const size_t destLen = Traits<CharT>::BoundedLength(dest, destMax);
    // At most count characters of src are examined, so src needs no terminator within them.
    return Append(dest, destMax, destLen, src, Traits<CharT>::BoundedLength(src, count));
}

}  // namespace

extern "C" {

int strcat_s(char *dest, size_t destMax, const char *src)
{
    return Concatenate(dest, destMax, src);
}

int wcscat_s(wchar_t *dest, size_t destMax, const wchar_t *src)
{
    return Concatenate(dest, destMax, src);
}

int strncat_s(char *dest, size_t destMax, const char *src, size_t count)
{
    return ConcatenateBounded(dest, destMax, src, count);
}

int wcsncat_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    return ConcatenateBounded(dest, destMax, src, count);
}

}
