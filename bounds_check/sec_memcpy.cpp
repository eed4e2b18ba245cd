#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_small_copy.h"

namespace {

using SecChecks::Address;

// Every condition of success in one test without a branch per condition: count - 1 wraps for a
// count of 0, and both unsigned distances reach count only when the areas lie apart (never when
// dest equals src).
inline bool CopyFits(void *dest, size_t destMax, const void *src, size_t count, size_t sizeLimit)
{
    const uintptr_t to = Address(dest);
    const uintptr_t from = Address(src);
    return (count - 1 < destMax) & (destMax <= sizeLimit) & (to != 0) & (from != 0) & (to - from >= count) &
           (from - to >= count);
}

// Classifies a call the fast path refused, in the order that decides its code.
int CopyError(void *dest, size_t destMax, const void *src, size_t count)
{
    int refusal = SecChecks::CopyArgumentsError(dest, destMax, src, count);
    if (refusal != SEC_OK) {
        return refusal;
    }
    if (count != 0 && dest != src && SecChecks::AreasOverlap(dest, src, count)) {
        std::memset(dest, 0, destMax);
        return SEC_EOVERLAP_RESET;
    }
    return SEC_OK;
}

inline void CopyWithInlineSmall(void *dest, const void *src, size_t count)
{
    if (count <= SecSmallCopy::COPY_INLINE_MAX) {
        SecSmallCopy::Copy(dest, src, count);
    } else {
        std::memcpy(dest, src, count);
    }
}

}  // namespace

extern "C" {

int memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    if (CopyFits(dest, destMax, src, count, SEC_MAX_BYTES)) {
        std::memcpy(dest, src, count);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

int memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count)
{
    if (CopyFits(dest, destMax, src, count, SEC_MAX_BYTES)) {
        CopyWithInlineSmall(dest, src, count);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

int memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (CopyFits(dest, destMax, src, count, SIZE_MAX)) {
        CopyWithInlineSmall(dest, src, count);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

int wmemcpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    int refusal = SEC_OK;
    if (SecChecks::WideCountRefused(dest, destMax, count, refusal)) {
        return refusal;
    }
    return memcpy_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

}
