/*
 * Copies between areas that may overlap, once the shared checks accept the arguments; the wide
 * form refuses bad counts before scaling them to bytes for the byte form.
 */
#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"

extern "C" {

int memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    int refusal = SecChecks::CopyArgumentsError(dest, destMax, src, count);
    if (refusal != SEC_OK) {
        return refusal;
    }
    // A zero count or identical pointers succeed without a copy.
    if (dest != src && count != 0) {
        std::memmove(dest, src, count);
    }
    return SEC_OK;
}

int wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    int refusal = SEC_OK;
    if (SecChecks::WideCountRefused(dest, destMax, count, refusal)) {
        return refusal;
    }
    return memmove_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

}
