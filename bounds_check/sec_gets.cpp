/*
 * Reads one line from stdin with fgets, at most size - 1 characters, and strips its trailing CR
 * and LF; the rest of a longer line stays unread.
 */
#include <cstdio>
#include <cstring>

#include "bounds_check.h"
#include "bounds_check/sec_checks.h"

extern "C" {

char *gets_s(char *buffer, size_t size)
{
    if (buffer == nullptr || !SecChecks::IsValidSize(size, SEC_MAX_BYTES)) {
        return nullptr;
    }
    if (std::fgets(buffer, static_cast<int>(size), stdin) == nullptr) {
        return nullptr;
    }
    size_t length = strnlen(buffer, size);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) {
        buffer[--length] = 0;
    }
    return buffer;
}

}
