/*
 * Rewrites JSON text so that its real numbers carry no decimal point, moving the fraction into the
 * exponent: 1.5 becomes 15e-1. WithoutDecimalPoints scans once from left to right, copies strings
 * and comments unchanged and passes each number-like run to WithoutPoint. The helpers that find an
 * end return an index behind the piece, or the text size if it is not closed, so the scan moves
 * forward even on malformed input.
 */
#include "utils/json_real_text.h"

#include <cstddef>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
// Exponents of more digits are left for the JSON library to refuse or saturate.
constexpr size_t MAX_EXPONENT_DIGITS = 9;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns pos itself when no digit is there, which WithoutPoint uses to detect a missing part.
size_t DigitsEnd(const std::string &text, size_t pos)
{
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos;
}

// Behind the closing quote of the string starting at pos (escapes skipped), or the end.
size_t StringEnd(const std::string &text, size_t pos)
{
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// Behind the comment starting at pos ("//" to the line end, "/*" to its "*/"), or the end.
size_t CommentEnd(const std::string &text, size_t pos)
{
    const bool line = text[pos + 1] == '/';
    size_t end = text.find(line ? "\n" : "*/", pos + 2);
    if (end == std::string::npos) {
        return text.size();
    }
    // A line comment stops before its newline, which the main scan copies next; a block comment
    // includes its two closing characters.
    return line ? end : end + 2;
}

// Takes the whole run of number characters, even a malformed one such as 1.2.3, so that
// WithoutPoint judges it as one piece.
size_t NumberEnd(const std::string &text, size_t pos)
{
    while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.' || text[pos] == 'e' || text[pos] == 'E' ||
        text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    return pos;
}

// -?digits.digits([eE][+-]?digits)? as the same number without its point; anything else unchanged.
std::string WithoutPoint(const std::string &number)
{
    const size_t intStart = number[0] == '-' ? 1 : 0;
    const size_t point = DigitsEnd(number, intStart);
    // Integers and forms without leading digits, such as -.5, are returned as they are.
    if (point == intStart || point >= number.size() || number[point] != '.') {
        return number;
    }
    const size_t fractionEnd = DigitsEnd(number, point + 1);
    if (fractionEnd == point + 1) {
        return number;
    }
    long long exponent = 0;
    if (fractionEnd < number.size()) {
        size_t digits = fractionEnd + 1;
        if (number[fractionEnd] != 'e' && number[fractionEnd] != 'E') {
            return number;
        }
        const bool negative = digits < number.size() && number[digits] == '-';
        digits += (digits < number.size() && (number[digits] == '-' || number[digits] == '+')) ? 1 : 0;
        // Refuses an exponent without digits (1.5e+) or with anything behind them (1.5e2e3).
        if (DigitsEnd(number, digits) != number.size() || digits == number.size() ||
            number.size() - digits > MAX_EXPONENT_DIGITS) {
            return number;
        }
        // Holds one to nine checked digits, so stoll can neither throw nor overflow.
        exponent = std::stoll(number.substr(digits));
        exponent = negative ? -exponent : exponent;
    }
    // Each fraction digit joined to the integer part lowers the exponent by one: -12.50e3 has two,
    // so 3 - 2 = 1 and the result is -1250e1.
    exponent -= static_cast<long long>(fractionEnd - point - 1);
    return number.substr(0, point) + number.substr(point + 1, fractionEnd - point - 1) + "e" +
        std::to_string(exponent);
}
}  // namespace

std::string WithoutDecimalPoints(const std::string &document)
{
    std::string out;
    out.reserve(document.size());
    size_t pos = 0;
    while (pos < document.size()) {
        const char c = document[pos];
        size_t end = pos + 1;
        if (c == '"') {
            // Digits and slashes inside a string must not be taken for numbers or comments, so it
            // is copied in one piece.
            end = StringEnd(document, pos);
        } else if (c == '/' && end < document.size() && (document[end] == '/' || document[end] == '*')) {
            end = CommentEnd(document, pos);
        } else if (c == '-' || IsDigit(c)) {
            end = NumberEnd(document, pos);
            out += WithoutPoint(document.substr(pos, end - pos));
            pos = end;
            continue;
        }
        out.append(document, pos, end - pos);
        pos = end;
    }
    return out;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
