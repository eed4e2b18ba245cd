#include "bounds_check/sec_format_float.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

// Created once and kept for the life of the process; a thread switches to it only for the
// duration of one call.
locale_t SecClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

int SecFormatFloat(char *buffer, size_t bufferSize, const char *format, ...)
{
    const locale_t classic = SecClassicLocale();
    if (classic == static_cast<locale_t>(nullptr)) {
        return -1;
    }
    const locale_t previous = uselocale(classic);
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, bufferSize, format, args);
    va_end(args);
    uselocale(previous);
    return result;
}
