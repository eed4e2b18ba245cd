/*
 * Empties the first destination of a scan, looking at no more of the input than its first
 * character. The char and wchar_t entry points share one template, which finds the first
 * conversion, parses it and decides from its type and the input whether to clear. Only after that
 * decision are arguments read, from a copy of the list.
 */
#include "bounds_check/sec_clear_dest_buf.h"

#include "bounds_check/sec_input_directive.h"
#include "bounds_check/sec_scan_set.h"

namespace {

using namespace SecInput;

// The position just after the '%' of the first conversion ("%%" is none), or null.
template <typename CharT>
const CharT *FirstConversion(const CharT *format)
{
    for (const CharT *p = format; *p != 0; ++p) {
        if (*p != '%') {
            continue;
        }
        if (p[1] != '%') {
            return p + 1;
        }
        // Together with the loop's own step this passes both signs: in "%%%d" the search goes from
        // index 0 to 2 and returns the position of the d.
        ++p;
    }
    return nullptr;
}

// Whether the first conversion, read into directive, has its destination emptied.
template <typename CharT>
bool EmptiesFirstDestination(const CharT *buffer, const CharT *format, ScanDirective &directive)
{
    const CharT *p = FirstConversion(format);
    // A suppressed conversion takes no argument, so the first pointer in the list would belong to
    // a later one.
    if (p == nullptr || ParseDirective(p, directive) != DirectiveResult::OK || directive.suppress) {
        return false;
    }
    const bool inputEmpty = buffer[0] == 0;
    if (directive.type == 's') {
        return true;
    }
    if (directive.type == 'c') {
        return inputEmpty;
    }
    if (directive.type != '[' || !inputEmpty) {
        return false;
    }
    SecScanSet<CharT> set;
    return set.IsUsable() && set.Parse(p);
}

template <typename CharT>
void ClearFirstDestination(const CharT *buffer, const CharT *format, va_list args)
{
    ScanDirective directive;
    if (!EmptiesFirstDestination(buffer, format, directive)) {
        return;
    }
    va_list copy;
    va_copy(copy, args);
    void *dest = va_arg(copy, void *);
    const unsigned int size = va_arg(copy, unsigned int);
    va_end(copy);
    // A size of 0 leaves no room even for the terminator.
    if (dest == nullptr || size == 0) {
        return;
    }
    if (directive.WideTarget()) {
        *static_cast<wchar_t *>(dest) = 0;
    } else {
        *static_cast<char *>(dest) = 0;
    }
}

}  // namespace

void SecClearDestBuf(const char *buffer, const char *format, va_list args)
{
    ClearFirstDestination(buffer, format, args);
}

void SecClearDestBufW(const wchar_t *buffer, const wchar_t *format, va_list args)
{
    ClearFirstDestination(buffer, format, args);
}
