#ifndef WAKEUP_UTILS_STRING_UTIL_H
#define WAKEUP_UTILS_STRING_UTIL_H

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Stateless text helpers and the library's two JSON entry points. Texts are byte strings;
// bytes of 127 and above are only ever copied.
class StringUtil {
public:
    // Removes leading and trailing white space (space, tab, LF, VT, FF, CR).
    static void Trim(std::string &text);
    // Clears out, then appends the non-empty pieces of text between occurrences of delimiter.
    static void Split(const std::string &text, const std::string &delimiter, std::vector<std::string> &out);
    // Appends pattern to text, then returns every piece, empty ones included.
    static std::vector<std::string> StringSplit(std::string &text, const std::string &pattern);
    // Removes white space and the punctuation marks that never belong in a word.
    static void TrimSpecialChars(std::string &text);
    // Non-overlapping occurrences of sub, counted from the left.
    static uint32_t CalSubStrNum(const std::string &text, const std::string &sub);
    // Removes sub until it no longer occurs, including occurrences formed by a removal.
    static void EraseSubstr(std::string &text, const std::string &sub);
    // Parses one "key = value" line into its two trimmed, non-empty halves.
    static bool SplitLineToPair(const std::string &line, std::string &first, std::string &second);
    // Strict decimal conversion: the whole text must be one number within the range of int.
    static bool StringToInt(const std::string &text, int &value);
    // The value with precision decimals, independent of the process locale; empty on failure.
    static std::string Float2String(float value, int precision);
    // Parses a JSON text into value (cleared first); false for an empty or malformed text.
    static bool ParseJsonStr(const std::string &text, Json::Value &value);
    // Parses a whole JSON file into value; false when it cannot be read or parsed.
    static bool ParseJsonFile(const std::string &path, Json::Value &value);
};

inline std::string StringUtil::Float2String(float value, int precision)
{
    // Same room as a 100-byte print buffer with its terminating NUL.
    constexpr size_t FLOAT_TEXT_BUFFER_SIZE = 100;
    constexpr int DEFAULT_PRECISION = 6;
    char buffer[FLOAT_TEXT_BUFFER_SIZE];
    std::to_chars_result result = std::to_chars(buffer, buffer + FLOAT_TEXT_BUFFER_SIZE - 1, value,
        std::chars_format::fixed, precision < 0 ? DEFAULT_PRECISION : precision);
    if (result.ec != std::errc()) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "StringUtil", "sprintf failed");
        return "";
    }
    return std::string(buffer, result.ptr);
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
