// Formats fuzzed format texts, narrow or wide, with an argument list the target fixes: pointers
// to one small text (valid as a narrow and as a wide string, and read as numbers by the integer
// conversions) and doubles, more of each than the few conversions allowed can take.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "bounds_check.h"

namespace {

constexpr size_t MAX_CONVERSIONS = 6;  // each takes at most three argument slots
// Widths and precisions stay below a million: larger ones are legal and only cost time (their
// limits have tests of their own), and a '*' would read one from a pointer's bits.
constexpr size_t MAX_DIGIT_RUN = 6;
constexpr size_t DEST_SIZE = 256;

// "ab" and then zeros: a narrow "ab" and a wide string of one character.
alignas(wchar_t) const char TEXT[16] = "ab";

template <typename CharT>
bool IsCheap(const std::basic_string<CharT> &format)
{
    size_t conversions = 0;
    size_t digitRun = 0;
    for (CharT c : format) {
        conversions += c == '%' ? 1 : 0;
        digitRun = c >= '0' && c <= '9' ? digitRun + 1 : 0;
        if (c == '*' || digitRun > MAX_DIGIT_RUN) {
            return false;
        }
    }
    return conversions <= MAX_CONVERSIONS;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
void FormatNarrow(const std::string &format)
{
    const void *t = TEXT;
    const double d = -12.375;
    char dest[DEST_SIZE];
    sprintf_s(dest, sizeof(dest), format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
              t, t, d, d, d, d, d, d, d, d);
    snprintf_s(dest, sizeof(dest), 7, format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
               t, t, t, t, d, d, d, d, d, d, d, d);
    snprintf_truncated_s(dest, 5, format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
                         t, t, d, d, d, d, d, d, d, d);
}

void FormatWide(const std::wstring &format)
{
    const void *t = TEXT;
    const double d = 6.5e300;
    wchar_t dest[DEST_SIZE];
    swprintf_s(dest, DEST_SIZE, format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
               t, d, d, d, d, d, d, d, d);
}
#pragma GCC diagnostic pop

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        std::string format(reinterpret_cast<const char *>(data + 1), size - 1);
        format = format.substr(0, format.find('\0'));
        if (IsCheap(format)) {
            FormatNarrow(format);
        }
        return 0;
    }
    // Wide formats: two bytes per character, so characters beyond ASCII appear too.
    std::wstring format;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            break;
        }
        format.push_back(c);
    }
    if (IsCheap(format)) {
        FormatWide(format);
    }
    return 0;
}
