#ifndef WAKEUP_UTILS_UTF_CONVERTER_H
#define WAKEUP_UTILS_UTF_CONVERTER_H

// The converter is declared in the exported header, since the host calls its UTF-32 forms.
#include "include/utf_converter.h"

#endif
