/*
 * Implements byte-wise text helpers and the reading of JSON from a string or a file. The helpers
 * share no state and work on the caller's strings, several of them in place. Both JSON entry
 * points go through ParseJsonStream, so they accept the same syntax, and they turn exceptions from
 * parsing into a log line and a false result. The file variant loads the whole content before it
 * parses.
 */
#include "utils/string_util.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "StringUtil";
constexpr const char *WHITE_SPACE = " \t\n\v\f\r";
// White space and the punctuation that never belongs in a word.
constexpr std::string_view SPECIAL_CHARS = " \t\n\v\f\r!#$%&()*+,-./:;?@^`~";

// The one reader setting of every JSON document of the library.
bool ParseJsonStream(std::istream &stream, Json::Value &value)
{
    // Comments in a document are not collected into the value. The parser's error text stays
    // local, so callers learn only that parsing failed.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::string errors;
    return Json::parseFromStream(builder, stream, &value, &errors);
}

bool ReadWholeFile(std::ifstream &file, std::string &content)
{
    try {
        // A read error inside the stream buffer surfaces as an exception, never as an early end.
        content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception &e) {
        LOGE("read json config file failed: %{public}s", e.what());
        return false;
    }
    return !file.bad();
}
}  // namespace

void StringUtil::Trim(std::string &text)
{
    // Searching from the end first settles the all-white case, including empty text. After that
    // some other character is known to exist, so the search for the first one below cannot fail.
    size_t last = text.find_last_not_of(WHITE_SPACE);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(WHITE_SPACE));
}

void StringUtil::Split(const std::string &text, const std::string &delimiter, std::vector<std::string> &out)
{
    out.clear();
    if (delimiter.empty()) {
        // Nothing to split at: the text is its only piece.
        if (!text.empty()) {
            out.push_back(text);
        }
        return;
    }
    size_t start = 0;
    size_t pos = text.find(delimiter);
    while (pos != std::string::npos) {
        // A delimiter right at start would give an empty piece, which is skipped: "a,,b" split at
        // "," gives "a" and "b".
        if (pos > start) {
            out.push_back(text.substr(start, pos - start));
        }
        start = pos + delimiter.size();
        // The text ended with a delimiter, so no last piece remains.
        if (start >= text.size()) {
            break;
        }
        pos = text.find(delimiter, start);
    }
    if (start < text.size()) {
        out.push_back(text.substr(start));
    }
}

std::vector<std::string> StringUtil::StringSplit(std::string &text, const std::string &pattern)
{
    if (pattern.empty()) {
        // Empty text still comes back as one empty piece, where Split returns none.
        return {text};
    }
    // The added pattern closes the last piece, so it is cut like the others: "a,,b" becomes
    // "a,,b," and gives "a", an empty piece and "b". The caller's string keeps the addition.
    text += pattern;
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < text.size()) {
        size_t pos = text.find(pattern, i);
        pieces.push_back(text.substr(i, pos - i));
        i = pos + pattern.size();
    }
    return pieces;
}

void StringUtil::TrimSpecialChars(std::string &text)
{
    // remove_if only moves the kept characters forward; erase then cuts the leftover tail. Marks
    // inside the text go too, so "a-b c" becomes "abc".
    text.erase(std::remove_if(text.begin(), text.end(),
        [](char c) { return SPECIAL_CHARS.find(c) != std::string_view::npos; }), text.end());
}

uint32_t StringUtil::CalSubStrNum(const std::string &text, const std::string &sub)
{
    if (sub.empty() || sub.size() > text.size()) {
        return 0;
    }
    uint32_t count = 0;
    // The search resumes behind the whole match, so "aa" is counted once in "aaa".
    for (size_t pos = text.find(sub); pos != std::string::npos; pos = text.find(sub, pos + sub.size())) {
        ++count;
    }
    return count;
}

void StringUtil::EraseSubstr(std::string &text, const std::string &sub)
{
    if (sub.empty()) {
        return;
    }
    // Each search starts again at the front because a removal can join a new match: taking "ab"
    // from "aabb" leaves "ab", which is removed next. Every pass shortens the text, so the loop
    // ends.
    for (size_t pos = text.find(sub); pos != std::string::npos; pos = text.find(sub)) {
        text.erase(pos, sub.size());
    }
}

bool StringUtil::SplitLineToPair(const std::string &line, std::string &first, std::string &second)
{
    if (line.empty()) {
        LOGE("line is empty");
        return false;
    }
    // The first '=' divides the line, and later ones stay in the second half: "a=b=c" gives "a"
    // and "b=c".
    size_t pos = line.find('=');
    if (pos == std::string::npos || pos == line.size() - 1) {
        return false;
    }
    first = line.substr(0, pos);
    second = line.substr(pos + 1);
    Trim(first);
    Trim(second);
    // Catches halves that held only white space, as in " = x". Both outputs have been overwritten
    // by then, so they must not be relied on after false.
    if (first.empty() || second.empty()) {
        LOGE("line is invalid, first:%{public}s, second:%{public}s", first.c_str(), second.c_str());
        return false;
    }
    return true;
}

bool StringUtil::StringToInt(const std::string &text, int &value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long long number = strtoll(begin, &end, 10);
    // The end must match the full string size, so "12a", "7 " and text with an embedded NUL are
    // refused. strtoll itself skips leading white space, so " 7" gives 7.
    bool converted = end != begin && end == begin + text.size();
    // Numbers beyond int are refused rather than cut to their low 32 bits.
    if (!converted || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool StringUtil::ParseJsonStr(const std::string &text, Json::Value &value)
{
    if (text.empty()) {
        LOGE("empty string");
        return false;
    }
    try {
        // Inside the try because clear throws a LogicError when value currently holds a scalar
        // such as a number or a string.
        value.clear();
        std::istringstream stream(text);
        return ParseJsonStream(stream, value);
    } catch (const Json::LogicError &) {
        LOGE("json logic error");
    } catch (const std::exception &e) {
        LOGE("json parse error: %{public}s", e.what());
    }
    return false;
}

bool StringUtil::ParseJsonFile(const std::string &path, Json::Value &value)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        LOGE("Open json config file failed");
        return false;
    }
    std::string content;
    bool parsed = false;
    // Reading is kept apart from parsing so that a read error is not taken for a document that
    // simply ends early.
    if (ReadWholeFile(file, content)) {
        try {
            std::istringstream stream(content);
            parsed = ParseJsonStream(stream, value);
        } catch (const std::exception &e) {
            LOGE("json parse error: %{public}s", e.what());
        }
    }
    if (!parsed) {
        LOGE("Parse json config file failed");
    }
    return parsed;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
