// UTF conversion and the character classes on arbitrary bytes: UTF-8 in, UTF-16 and UTF-32
// units in, each result converted back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "charactor_handler.h"
#include "utf_converter.h"

using AudioEngine::Speech::Utils::CharactorHandler;
using AudioEngine::Speech::Utils::UtfConverter;

namespace {

// The way back runs only on text the first conversion accepted. No result is compared; the calls
// just have to finish.
void ConvertUtf8(const std::string &bytes)
{
    std::u16string utf16;
    std::string back;
    if (UtfConverter::Utf8ToUtf16(bytes, utf16)) {
        UtfConverter::Utf16ToUtf8(utf16, back);
    }
    std::wstring utf32;
    if (UtfConverter::Utf8ToUtf32(bytes, utf32)) {
        UtfConverter::Utf32ToUtf8(utf32, back);
    }
    // A code point takes at least one byte of UTF-8, so one unit per byte is enough; the extra one
    // keeps the buffer non-empty for empty input.
    std::vector<wchar_t> out(bytes.size() + 1);
    uint32_t outLen = static_cast<uint32_t>(out.size());
    UtfConverter::Utf8ToUtf32(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data(), outLen);
    UtfConverter::GetLegalUtf8Algorithm(bytes);
}

// Reads the same bytes twice as little-endian units: 7 bytes give three UTF-16 units and one
// UTF-32 unit, the rest dropped. Values are not checked, so lone surrogates and numbers past
// 0x10FFFF get through.
void ConvertUnits(const uint8_t *data, size_t size)
{
    std::u16string utf16;
    std::wstring utf32;
    for (size_t i = 0; i + 1 < size; i += 2) {
        utf16.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    for (size_t i = 0; i + 3 < size; i += 4) {
        utf32.push_back(static_cast<wchar_t>(static_cast<uint32_t>(data[i]) | (data[i + 1] << 8) |
                                             (data[i + 2] << 16) | (static_cast<uint32_t>(data[i + 3]) << 24)));
    }
    std::string utf8;
    UtfConverter::Utf16ToUtf8(utf16, utf8);
    UtfConverter::Utf32ToUtf8(utf32, utf8);
    // UTF-8 needs at most 4 bytes per code point, so 3 units get 13 bytes, and no units still get
    // one.
    std::vector<char> out(4 * utf32.size() + 1);
    uint32_t outLen = static_cast<uint32_t>(out.size());
    UtfConverter::Utf32ToUtf8(utf32.data(), static_cast<uint32_t>(utf32.size()), out.data(), outLen);

    auto handler = CharactorHandler::GetInstance();
    if (handler != nullptr) {
        handler->IsPureDigit(utf16);
        handler->IsAllAlphabet(utf16);
        for (char16_t unit : utf16) {
            handler->Map2NonZero(unit);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The explicit size keeps zero bytes inside the text.
    ConvertUtf8(std::string(reinterpret_cast<const char *>(data), size));
    ConvertUnits(data, size);
    return 0;
}
