#ifndef SEC_FORMAT_FLOAT_H
#define SEC_FORMAT_FLOAT_H

#include <cstddef>
#include <locale.h>

// The "C" conventions the numeric conversions use whatever the process locale; null when missing.
locale_t SecClassicLocale();

// The platform formatter behind the floating conversions: vsnprintf of the arguments into buffer,
// always with the "C" numeric conventions of the calling thread, so the process locale never
// changes the decimal point. Returns vsnprintf's result, or -1 when the "C" locale is missing.
int SecFormatFloat(char *buffer, size_t bufferSize, const char *format, ...) __attribute__((format(printf, 3, 4)));

#endif
