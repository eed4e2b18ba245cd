/*
 * Converts between UTF-8 and UTF-16 or UTF-32, for strings and for caller-owned buffers. Decoding
 * has two stages: GetLegalUtf8Algorithm filters the bytes, judging each sequence mainly by its
 * lead byte, and DecodeUtf8 then strictly decodes what remains. The filter removes four-byte
 * sequences, so characters from U+10000 up vanish when decoding, although the encoders do produce
 * them. Encoding runs in one stage through AppendUtf8, after surrogates and range have been
 * checked. Results are built in local strings first, so a failed conversion leaves a caller's
 * string unchanged.
 */
#include "utf_converter.h"

#include <cstdint>
#include <exception>

#include "bounds_check.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "UtfConverter";

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char32_t SURROGATE_FIRST = 0xD800;
constexpr char32_t SURROGATE_LAST = 0xDFFF;
constexpr char32_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char32_t SUPPLEMENTARY_FIRST = 0x10000;
constexpr uint64_t MAX_UTF8_BYTES_PER_CHAR = 4;

// KEEP copies the sequence, DROP skips it and lets the filter go on, and BROKEN makes the filter
// discard the whole text.
enum class SequenceVerdict { KEEP, DROP, BROKEN };

bool IsSurrogate(char32_t value)
{
    return value >= SURROGATE_FIRST && value <= SURROGATE_LAST;
}

bool IsHighSurrogate(char32_t value)
{
    return value >= SURROGATE_FIRST && value < LOW_SURROGATE_FIRST;
}

bool IsLowSurrogate(char32_t value)
{
    return value >= LOW_SURROGATE_FIRST && value <= SURROGATE_LAST;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// What the filter does with the sequence starting at pos; length is the sequence's size.
SequenceVerdict JudgeSequence(const std::string &text, size_t pos, size_t &length)
{
    // The caller must pass a pos inside the text. Continuation marks are not checked here;
    // DecodeSequence does that later.
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    const size_t rest = text.size() - pos;
    if (lead < 0x80) {
        length = 1;
        return SequenceVerdict::KEEP;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        if (rest < length) {
            return SequenceVerdict::BROKEN;
        }
        return lead <= 0xC1 ? SequenceVerdict::DROP : SequenceVerdict::KEEP;  // C0 and C1 are over-long
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (rest < length) {
            return SequenceVerdict::BROKEN;
        }
        // The third byte's six bits are left out because both tests below have limits that are
        // multiples of 64. ED A0 80 gives 0xD000 | 0x800 = 0xD800, a surrogate; E0 80 80 gives 0,
        // which is over-long.
        const unsigned int value = ((lead & 0x0FU) << 12) | ((static_cast<unsigned char>(text[pos + 1]) & 0x3FU) << 6);
        const bool overLong = value < 0x800;
        const bool surrogate = (value & 0xF800) == 0xD800;
        return (overLong || surrogate) ? SequenceVerdict::DROP : SequenceVerdict::KEEP;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        return rest < length ? SequenceVerdict::BROKEN : SequenceVerdict::DROP;
    }
    // Reached by a stray continuation byte (80 to BF) and by F8 to FF. The length is then still
    // unset, so the caller must not advance by it.
    return SequenceVerdict::BROKEN;
}

// Strictly decodes one sequence of at most three bytes (the filter has removed every longer one).
bool DecodeSequence(const std::string &text, size_t &pos, char32_t &codePoint)
{
    // Moves pos past the sequence only on success. For E4 BD A0 the lead contributes 4, the next
    // byte makes it 0x13D and the last 0x4F60.
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1FU;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0FU;
        smallest = 0x800;
    } else {
        return false;
    }
    // Subtracting from the size cannot wrap, because the caller keeps pos below it.
    if (text.size() - pos < length) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) {
            return false;
        }
        codePoint = (codePoint << 6) | (byte & 0x3FU);
    }
    // The smallest value for each length rejects over-long forms, which would give one character
    // several encodings.
    if (codePoint < smallest || IsSurrogate(codePoint)) {
        return false;
    }
    pos += length;
    return true;
}

// Decodes filtered UTF-8 into UTF-16 or UTF-32 units (every code point is below U+10000).
template <typename Out>
bool DecodeUtf8(const std::string &legal, Out &out)
{
    try {
        Out decoded;
        size_t pos = 0;
        while (pos < legal.size()) {
            char32_t codePoint = 0;
            if (!DecodeSequence(legal, pos, codePoint)) {
                return false;
            }
            // The narrowing to a 16-bit unit loses nothing, since sequences of at most three bytes
            // stay below U+10000 and no surrogate pair is needed.
            decoded.push_back(static_cast<typename Out::value_type>(codePoint));
        }
        // Swapping at the end means that out changes only when the whole text was decoded.
        out.swap(decoded);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Picks the shortest form for the value and spreads its bits, six per continuation byte. U+20AC
// becomes E2 82 AC. Callers must already have rejected surrogates and values above U+10FFFF,
// because nothing is checked here.
void AppendUtf8(char32_t codePoint, std::string &out)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < SUPPLEMENTARY_FIRST) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// False on an unpaired surrogate (or no memory).
bool EncodeUtf16(const std::u16string &utf16, std::string &out)
{
    try {
        std::string encoded;
        for (size_t i = 0; i < utf16.size(); ++i) {
            char32_t codePoint = utf16[i];
            // The bound on i + 1 comes before the low half is read, so a high surrogate at the
            // very end falls through to the unpaired case.
            if (IsHighSurrogate(codePoint) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
                ++i;
                // Each half carries ten bits above U+10000. D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = U+1F600. The index has already moved on, so utf16[i] is the low half
                // here.
                codePoint = SUPPLEMENTARY_FIRST + ((codePoint - SURROGATE_FIRST) << 10) + (utf16[i] - LOW_SURROGATE_FIRST);
            } else if (IsSurrogate(codePoint)) {
                return false;
            }
            AppendUtf8(codePoint, encoded);
        }
        out.swap(encoded);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// False on a value that is no Unicode scalar (or no memory); out then holds the text encoded
// before the failure.
bool EncodeUtf32(const wchar_t *utf32, size_t count, std::string &out)
{
    try {
        for (size_t i = 0; i < count; ++i) {
            const char32_t codePoint = static_cast<char32_t>(utf32[i]);
            // Where wchar_t is signed, the cast has turned a negative value into a very large one,
            // so this upper bound rejects it too.
            if (codePoint > MAX_CODE_POINT || IsSurrogate(codePoint)) {
                return false;
            }
            AppendUtf8(codePoint, out);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
enum class Utf8Result { OK, NOT_LEGAL, CONVERT_FAILED };

// Filters the input and decodes what is left; legal receives the filtered text.
template <typename Out>
Utf8Result FilterAndDecode(const std::string &utf8, std::string &legal, Out &out)
{
    legal = UtfConverter::GetLegalUtf8Algorithm(utf8);
    // An empty result has several causes: empty input, a broken sequence, nothing but dropped
    // sequences, or a failed reservation. All are reported as NOT_LEGAL, so converting an empty
    // UTF-8 string fails, whereas the encoders accept empty strings.
    if (legal.empty()) {
        return Utf8Result::NOT_LEGAL;
    }
    return DecodeUtf8(legal, out) ? Utf8Result::OK : Utf8Result::CONVERT_FAILED;
}
}  // namespace

std::string UtfConverter::GetLegalUtf8Algorithm(const std::string &utf8)
{
    std::string legal;
    try {
        legal.reserve(utf8.size());
    } catch (const std::exception &) {
        return legal;
    }
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t length = 0;
        const SequenceVerdict verdict = JudgeSequence(utf8, pos, length);
        if (verdict == SequenceVerdict::BROKEN) {
            // One broken sequence voids the text kept so far, as callers recognise failure by an
            // empty result.
            legal.clear();
            return legal;
        }
        if (verdict == SequenceVerdict::KEEP) {
            legal.append(utf8, pos, length);  // within the reserved size: never allocates
        }
        pos += length;
    }
    return legal;
}

bool UtfConverter::Utf8ToUtf16(const std::string &utf8, std::u16string &utf16)
{
    std::string legal;
    const Utf8Result result = FilterAndDecode(utf8, legal, utf16);
    if (result == Utf8Result::NOT_LEGAL) {
        LOGE("from str is not legal %{public}s", utf8.c_str());
    } else if (result == Utf8Result::CONVERT_FAILED) {
        LOGE("convert str is %{public}s failed", utf8.c_str());
    }
    return result == Utf8Result::OK;
}

bool UtfConverter::Utf16ToUtf8(const std::u16string &utf16, std::string &utf8)
{
    if (!EncodeUtf16(utf16, utf8)) {
        LOGE("convert to str range_error");
        return false;
    }
    return true;
}

bool UtfConverter::Utf8ToUtf32(const std::string &utf8, std::wstring &utf32)
{
    std::string legal;
    const Utf8Result result = FilterAndDecode(utf8, legal, utf32);
    if (result == Utf8Result::NOT_LEGAL) {
        LOGE("from str is not legal %{public}s", utf8.c_str());
    } else if (result == Utf8Result::CONVERT_FAILED) {
        LOGE("convert str is %{public}s failed", utf8.c_str());
    }
    return result == Utf8Result::OK;
}

// On entry outLen is the capacity of out in wchar_t units; on success it becomes the number
// written. No terminator is added, so the caller must use that count. On failure outLen keeps its
// value.
bool UtfConverter::Utf8ToUtf32(const char *in, uint32_t inLen, wchar_t *out, uint32_t &outLen)
{
    // Each input byte yields at most one unit, so this capacity is enough for every input. It is
    // demanded even when fewer units result: three bytes forming one character still need outLen
    // of at least 3.
    if (outLen < inLen) {
        LOGE("outLen is %{public}u, inLen is %{public}u", outLen, inLen);
        return false;
    }
    if (in == nullptr) {
        LOGE("from string is null");
        return false;
    }
    if (out == nullptr) {
        LOGE("to string is null");
        return false;
    }
    std::string bytes;
    try {
        bytes.assign(in, inLen);  // zero bytes included
    } catch (const std::exception &) {
        LOGE("convert str is %{public}s failed", "");
        return false;
    }
    std::string legal;
    std::wstring utf32;
    const Utf8Result result = FilterAndDecode(bytes, legal, utf32);
    if (result == Utf8Result::NOT_LEGAL) {
        LOGE("from str is not legal %{public}s", bytes.c_str());
        return false;
    }
    if (result == Utf8Result::CONVERT_FAILED) {
        LOGE("convert str is %{public}s failed", legal.c_str());
        return false;
    }
    if (utf32.size() > outLen) {
        LOGE("u32Str size is %{public}zu > outLen is %{public}u ", utf32.size(), outLen);
        return false;
    }
    if (wmemcpy_s(out, outLen, utf32.data(), utf32.size()) != 0) {
        LOGE("wmemcpy failed out str is %{public}s ", legal.c_str());
        return false;
    }
    outLen = static_cast<uint32_t>(utf32.size());
    return true;
}

bool UtfConverter::Utf32ToUtf8(const std::wstring &utf32, std::string &utf8)
{
    std::string encoded;
    if (!EncodeUtf32(utf32.data(), utf32.size(), encoded)) {
        // After a failure encoded holds the text up to the bad value, which serves the log alone;
        // utf8 is not touched.
        LOGE("convert to str is %{public}s failed", encoded.c_str());
        return false;
    }
    utf8.swap(encoded);
    return true;
}

bool UtfConverter::Utf32ToUtf8(const wchar_t *in, uint32_t inLen, char *out, uint32_t &outLen)
{
    // The 64-bit constant keeps the product from wrapping: 0x40000000 characters would give 0 in
    // 32 bits and pass. The worst case is required up front, so three ASCII characters need an
    // outLen of 12 although they fill 3 bytes.
    if (outLen < MAX_UTF8_BYTES_PER_CHAR * inLen) {
        LOGE("outLen is %{public}u < inLen in wchar = %{public}u", outLen, inLen);
        return false;
    }
    if (in == nullptr) {
        LOGE("from string is null");
        return false;
    }
    if (out == nullptr) {
        LOGE("to string is null");
        return false;
    }
    std::string encoded;
    if (!EncodeUtf32(in, inLen, encoded)) {
        LOGE("convert to str is %{public}s failed", encoded.c_str());
        return false;
    }
    if (encoded.size() > outLen) {
        LOGE("convert length is %{public}zu > outLen is %{public}u", encoded.size(), outLen);
        return false;
    }
    if (memcpy_s(out, outLen, encoded.data(), encoded.size()) != 0) {
        LOGE("memcpy failed out string is %{public}s ", encoded.c_str());
        return false;
    }
    // As in the UTF-8 to UTF-32 buffer form, outLen turns from capacity into the size written,
    // here in bytes and without a terminator.
    outLen = static_cast<uint32_t>(encoded.size());
    return true;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
