#ifndef SEC_CHECKS_H
#define SEC_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "bounds_check.h"

// Range and overlap tests shared by the bounds-checked functions. Addresses are compared as
// integers, since the areas may belong to different objects.
namespace SecChecks {

// 1..limit; the unsigned wrap makes 0 fail together with the values above the limit.
inline bool IsValidSize(size_t size, size_t limit)
{
    return size - 1 < limit;
}

inline uintptr_t Address(const void *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Areas of count bytes at a and b share at least one byte (count > 0).
inline bool AreasOverlap(const void *a, const void *b, size_t count)
{
    const uintptr_t first = Address(a);
    const uintptr_t second = Address(b);
    return first < second ? second - first < count : first - second < count;
}

// The refusals memcpy_s and memmove_s share, in the order that decides their code; SEC_OK when
// none applies. Each refusal after a valid size and destination empties the destination.
inline int CopyArgumentsError(void *dest, size_t destMax, const void *src, size_t count)
{
    if (!IsValidSize(destMax, SEC_MAX_BYTES)) {
        return SEC_ERANGE;
    }
    if (dest == nullptr) {
        return SEC_EINVAL;
    }
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return SEC_EINVAL_RESET;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return SEC_ERANGE_RESET;
    }
    return SEC_OK;
}

// The wide copy and move check the size and the count before they hand over to the byte
// functions; a count above the size refuses even a null destination with SEC_ERANGE.
inline bool WideCountRefused(wchar_t *dest, size_t destMax, size_t count, int &refusal)
{
    if (!IsValidSize(destMax, SEC_MAX_WCHARS)) {
        refusal = SEC_ERANGE;
        return true;
    }
    if (count <= destMax) {
        return false;
    }
    if (dest == nullptr) {
        refusal = SEC_ERANGE;
    } else {
        std::memset(dest, 0, destMax * sizeof(wchar_t));
        refusal = SEC_ERANGE_RESET;
    }
    return true;
}

// Size limit and length function per character type.
template <typename CharT>
struct Traits;

template <>
struct Traits<char> {
    static constexpr size_t MAX_SIZE = SEC_MAX_BYTES;
    static size_t BoundedLength(const char *s, size_t bound) { return strnlen(s, bound); }
};

template <>
struct Traits<wchar_t> {
    static constexpr size_t MAX_SIZE = SEC_MAX_WCHARS;
    static size_t BoundedLength(const wchar_t *s, size_t bound) { return wcsnlen(s, bound); }
};

// Distance between two character positions, in characters.
template <typename CharT>
inline size_t Distance(const CharT *a, const CharT *b)
{
    const uintptr_t first = Address(a);
    const uintptr_t second = Address(b);
    return (first < second ? second - first : first - second) / sizeof(CharT);
}

// Null pointers and the size, checked first by every string copy.
template <typename CharT>
inline bool StringArgumentsRefused(CharT *dest, size_t destMax, const CharT *src, int &refusal)
{
    if (!SecChecks::IsValidSize(destMax, Traits<CharT>::MAX_SIZE)) {
        refusal = SEC_ERANGE;
        return true;
    }
    if (dest == nullptr) {
        refusal = SEC_EINVAL;
        return true;
    }
    if (src == nullptr) {
        dest[0] = 0;
        refusal = SEC_EINVAL_RESET;
        return true;
    }
    return false;
}

template <typename CharT>
inline int Empty(CharT *dest, int result)
{
    dest[0] = 0;
    return result;
}

}  // namespace SecChecks

#endif
