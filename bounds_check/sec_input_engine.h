#ifndef SEC_INPUT_ENGINE_H
#define SEC_INPUT_ENGINE_H

#include <cstdarg>

#include "bounds_check/sec_input_stream.h"

// Results of the engines besides the number of fields assigned.
constexpr int SEC_INPUT_ENDED = -1;  // the input ended before any conversion completed
constexpr int SEC_INPUT_ERROR = -2;  // malformed directive, null destination, unmatched letter

// Scan the stream by the format, storing through the pointers of args; every %c, %s and %[
// takes its destination and then an unsigned int size.
int SecInputS(SecInputStream<char> &stream, const char *format, va_list args);
int SecInputSW(SecInputStream<wchar_t> &stream, const wchar_t *format, va_list args);

#endif
