/*
 * Reports the library version as text, and also as a number when the caller supplies a place for
 * it.
 */
#include "bounds_check.h"

namespace {
constexpr unsigned short BOUNDS_CHECK_VERSION_NUMBER = 0x510;
constexpr const char *BOUNDS_CHECK_VERSION_TEXT = "1.1.16";
}  // namespace

extern "C" {

const char *GetBoundsCheckVersion(unsigned short *verNumber)
{
    if (verNumber != nullptr) {
        *verNumber = BOUNDS_CHECK_VERSION_NUMBER;
    }
    return BOUNDS_CHECK_VERSION_TEXT;
}

}
