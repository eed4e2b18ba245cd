#ifndef WAKEUP_UTF_CONVERTER_H
#define WAKEUP_UTF_CONVERTER_H

#include <cstdint>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Conversions between UTF-8 byte strings, UTF-16 strings and UTF-32 wide strings. UTF-8 input is
// first filtered to the sequences the dictionary layer accepts: characters above U+FFFF are
// dropped, and a stray continuation byte or a cut-off sequence empties the whole text.
// Failures leave string outputs and counts untouched. The UTF-32 conversions are exported.
class UtfConverter {
public:
    UtfConverter() = default;

    static std::string GetLegalUtf8Algorithm(const std::string &utf8);

    static bool Utf8ToUtf16(const std::string &utf8, std::u16string &utf16);
    static bool Utf16ToUtf8(const std::u16string &utf16, std::string &utf8);

    WAKEUP_EXPORT static bool Utf8ToUtf32(const std::string &utf8, std::wstring &utf32);
    // outLen: capacity in characters, at least inLen; on success the number of characters written
    // (no terminator).
    WAKEUP_EXPORT static bool Utf8ToUtf32(const char *in, uint32_t inLen, wchar_t *out, uint32_t &outLen);
    WAKEUP_EXPORT static bool Utf32ToUtf8(const std::wstring &utf32, std::string &utf8);
    // outLen: capacity in bytes, at least 4 * inLen; on success the number of bytes written
    // (no terminator).
    WAKEUP_EXPORT static bool Utf32ToUtf8(const wchar_t *in, uint32_t inLen, char *out, uint32_t &outLen);
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
