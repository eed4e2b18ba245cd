/*
 * Fills memory within a stated destination size. Each entry point tries one short test and fills
 * at once when it holds; a refused call goes to a slower path that picks the error code and may
 * fill the whole destination.
 */
#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"
#include "bounds_check/sec_small_copy.h"

namespace {

inline bool FillFits(void *dest, size_t destMax, size_t count, size_t sizeLimit)
{
    return dest != nullptr && destMax <= sizeLimit && count <= destMax;
}

// Classifies a call the fast path refused: past the size checks only a count above destMax
// remains, which fills the whole destination.
int FillError(void *dest, size_t destMax, int c)
{
    // Size is judged before the pointer, so a refused size with a null dest gives SEC_ERANGE.
    if (!SecChecks::IsValidSize(destMax, SEC_MAX_BYTES)) {
        return SEC_ERANGE;
    }
    if (dest == nullptr) {
        return SEC_EINVAL;
    }
    // With destMax 8 and count 10, 8 bytes are set to c.
    std::memset(dest, c, destMax);
    return SEC_ERANGE_RESET;
}

inline void FillWithInlineSmall(void *dest, int c, size_t count)
{
    if (count == 0) {
        return;
    }
    if (count <= SecSmallCopy::FILL_INLINE_MAX) {
        SecSmallCopy::Fill(dest, static_cast<unsigned char>(c), count);
    } else {
        std::memset(dest, c, count);
    }
}

}  // namespace

extern "C" {

int memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (FillFits(dest, destMax, count, SEC_MAX_BYTES)) {
        std::memset(dest, c, count);
        return SEC_OK;
    }
    return FillError(dest, destMax, c);
}

int memset_sOptAsm(void *dest, size_t destMax, int c, size_t count)
{
    if (FillFits(dest, destMax, count, SEC_MAX_BYTES)) {
        FillWithInlineSmall(dest, c, count);
        return SEC_OK;
    }
    return FillError(dest, destMax, c);
}

int memset_sOptTc(void *dest, size_t destMax, int c, size_t count)
{
    // SIZE_MAX makes the size limit hold for every destMax, leaving the null and count tests.
    if (FillFits(dest, destMax, count, SIZE_MAX)) {
        FillWithInlineSmall(dest, c, count);
        return SEC_OK;
    }
    return FillError(dest, destMax, c);
}

}
