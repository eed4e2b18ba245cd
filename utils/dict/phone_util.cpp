/*
 * Rewrites dictionary text and phone strings, and loads the id-to-phone table from a file. The
 * text helpers spell ASCII letters and digits as Chinese syllables, keep Chinese characters alone,
 * or turn one spoken phrase into its command form. The phone helpers strip position marks and
 * tones, and join alternative readings into full sequences. Nothing is shared between calls, so
 * the methods can run in any order. Allocation failures in the guarded parts are logged and not
 * thrown on.
 */
#include "phone_util.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>

#include "charactor_handler.h"
#include "utf_converter.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "PhoneUtil";

struct LetterReading {
    const char *key;
    const char *reading;
};

// Letters appear here in upper case only, so a lookup has to fold case first.
constexpr LetterReading LETTER_TO_CHN_MAP[] = {
    {"A", "诶"}, {"B", "必"}, {"C", "西"}, {"D", "地"}, {"E", "易"}, {"F", "哎辅"}, {"G", "计"},
    {"H", "哎曲"}, {"I", "爱"}, {"J", "戒"}, {"K", "尅"}, {"L", "哎儿"}, {"M", "哎母"}, {"N", "恩"},
    {"O", "欧"}, {"P", "批"}, {"Q", "可优"}, {"R", "啊"}, {"S", "哎死"}, {"T", "踢"}, {"U", "优"},
    {"V", "微"}, {"W", "答不溜"}, {"X", "爱可死"}, {"Y", "外"}, {"Z", "嗞在"}, {"0", "零"}, {"1", "一"},
    {"2", "二"}, {"3", "三"}, {"4", "四"}, {"5", "五"}, {"6", "六"}, {"7", "七"}, {"8", "八"}, {"9", "九"},
};

// Tone-and-position marks first, so that "1_E" goes as a whole rather than leaving the tone.
constexpr const char *PHONE_MARKS[] = {
    "5_B", "5_E", "5_I", "5_S", "4_B", "4_E", "4_I", "4_S", "3_B", "3_E", "3_I", "3_S",
    "2_B", "2_E", "2_I", "2_S", "1_B", "1_E", "1_I", "1_S", "_B", "_E", "_I", "_S",
};

constexpr const char *PPT_SPOKEN = "播放批批替";
constexpr const char *PPT_COMMAND = "播放PPT";

// Both ends are included. Surrogates lie outside this range, so a character that needs two UTF-16
// units is dropped whole.
constexpr char16_t CHN_FIRST = 0x4E00;
constexpr char16_t CHN_LAST = 0x9FA5;

// The id table holds at most one entry per allowed line, so ids stay below the line cap.
constexpr int32_t MAX_ID2PHONE_LINES = 50000;

// The Chinese reading of an ASCII letter or digit, or null for any other byte.
const char *ReadingOf(const CharactorHandler &handler, char byte)
{
    // Where char is signed, a byte above 0x7F would sign-extend to a unit such as 0xFFE4. Going
    // through unsigned char keeps it within 0x00FF.
    const std::u16string unit(1, static_cast<unsigned char>(byte));
    if (!handler.IsAllAlphabet(unit) && !handler.IsPureDigit(unit)) {
        return nullptr;
    }
    // Folds to the table's case: 'b' becomes "B" and is read as 必.
    const char key[] = {(byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte, '\0'};
    for (const LetterReading &entry : LETTER_TO_CHN_MAP) {
        if (std::strcmp(entry.key, key) == 0) {
            return entry.reading;
        }
    }
    return nullptr;
}

bool IsIdBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Parses the id after a phone name like atoi; false for a negative id or one beyond the cap.
bool ParsePhoneId(const char *text, int32_t &id)
{
    while (IsIdBlank(*text)) {
        ++text;
    }
    // The sign is remembered, not applied, because just zero may carry a minus: "-0" gives id 0
    // and "-3" is refused.
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Testing the cap after each digit keeps the sum from overflowing: value is at most 49999
        // here, so the next one is at most 499999. Text without digits leaves 0, and parsing stops
        // at the first other character, so "12x" gives 12.
        value = value * 10 + (*text - '0');
        if (value >= MAX_ID2PHONE_LINES) {
            if (!negative) {
                LOGW("Id2Phone id exceed max");
            }
            return false;
        }
    }
    if (negative && value > 0) {
        return false;
    }
    id = value;
    return true;
}
}  // namespace

void PhoneUtil::MapLetterOrDigit2Chn(std::string &text)
{
    std::shared_ptr<CharactorHandler> handler = CharactorHandler::GetInstance();
    if (handler == nullptr) {
        return;
    }
    try {
        // Going byte by byte is sound for UTF-8, since the bytes of a multi-byte character match
        // no table key and are copied as they are. "TV1" becomes 踢微一. The result is built apart,
        // so running out of memory leaves text unchanged.
        std::string mapped;
        for (char byte : text) {
            const char *reading = ReadingOf(*handler, byte);
            if (reading != nullptr) {
                mapped += reading;
            } else {
                mapped.push_back(byte);
            }
        }
        text.swap(mapped);
    } catch (const std::exception &) {
        LOGE("map letter or digit out of memory");
    }
}

void PhoneUtil::TrimNonChn(std::string &text)
{
    std::u16string units;
    (void)UtfConverter::Utf8ToUtf16(text, units);  // a text that cannot be converted keeps nothing
    std::shared_ptr<CharactorHandler> handler = CharactorHandler::GetInstance();
    std::u16string kept;
    std::string chinese;
    try {
        for (char16_t unit : units) {
            // Without a handler no unit passes, even a Chinese one.
            if (handler != nullptr && unit >= CHN_FIRST && unit <= CHN_LAST) {
                kept.push_back(unit);
            }
        }
    } catch (const std::exception &) {
        LOGE("trim non chinese out of memory");
        return;
    }
    // The text is replaced only once the kept units are back in UTF-8; a failed conversion leaves
    // it alone.
    if (UtfConverter::Utf16ToUtf8(kept, chinese)) {
        text.swap(chinese);
    }
}

const char *PhoneUtil::ChnTransfer2Eng(const char *chn)
{
    if (chn == nullptr) {
        LOGE("chn is nullptr");
        return nullptr;
    }
    // The whole string must match, not a part of it. The caller gets either its own pointer back,
    // valid as long as its buffer, or a constant that must not be freed.
    return std::strcmp(chn, PPT_SPOKEN) == 0 ? PPT_COMMAND : chn;
}

void PhoneUtil::TrimPhonemes(std::string &phones)
{
    // The search restarts from the first mark after each removal, because joining the two sides
    // can form a new mark: "_1_BB" loses "1_B", becomes "_B" and ends empty.
    bool erased = true;
    while (erased) {
        erased = false;
        for (const char *mark : PHONE_MARKS) {
            const size_t pos = phones.find(mark);
            if (pos != std::string::npos) {
                phones.erase(pos, std::strlen(mark));
                erased = true;
                break;
            }
        }
    }
}

void PhoneUtil::TrimTones(std::string &phones)
{
    // Removes the digits 0 to 5 wherever they stand, not just at the end of a phone; 6 to 9 stay.
    phones.erase(std::remove_if(phones.begin(), phones.end(), [](char c) { return c >= '0' && c <= '5'; }),
        phones.end());
}

void PhoneUtil::FillStr(bool both, const std::string &text, std::vector<std::string> &listA,
    std::vector<std::string> &listB)
{
    try {
        listA.push_back(text);
        if (both) {
            listB.push_back(text);
        }
    } catch (const std::exception &) {
        LOGE("fill str out of memory");
    }
}

void PhoneUtil::CombineStr(const std::vector<std::vector<std::string>> &lists, std::vector<std::string> &combinations)
{
    // Each round appends one more list, with the later list varying slowest: {a, b} and {x, y}
    // give "a x", "b x", "a y", "b y". An empty list at any position makes the whole result empty.
    std::vector<std::string> current;
    try {
        if (!lists.empty()) {
            current = lists.front();
        }
        for (size_t t = 1; t < lists.size(); ++t) {
            std::vector<std::string> next;
            for (const std::string &element : lists[t]) {
                for (const std::string &prefix : current) {
                    next.push_back(prefix + " " + element);
                }
            }
            current.swap(next);
        }
    } catch (const std::exception &) {
        LOGE("combine str out of memory");
        current.clear();
    }
    // Replaces whatever the caller's list held, also after a failure, when it becomes empty.
    combinations.swap(current);
}

void PhoneUtil::ReadId2Phone(const std::string &path, std::vector<std::string> &id2Phone)
{
    try {
        std::ifstream file(path);
        if (!file.is_open()) {
            LOGW("ReadId2Phone file not exist");
            return;
        }
        std::map<int32_t, std::string> phones;
        std::string line;
        int32_t lineCount = 0;
        while (std::getline(file, line)) {
            // Comments and blank lines count towards the cap too. Like the other early returns,
            // this one leaves the caller's list untouched.
            if (++lineCount > MAX_ID2PHONE_LINES) {
                LOGI("Id2Phone lines exceed max");
                return;
            }
            const size_t blank = line.find(' ');
            // Reading line[0] of an empty line is defined and yields a zero byte; the missing
            // space then skips the line.
            if (line[0] == '#' || blank == std::string::npos) {
                continue;
            }
            int32_t id = 0;
            if (!ParsePhoneId(line.c_str() + blank + 1, id)) {
                return;
            }
            // An id that occurs twice keeps the name from its later line.
            phones[id] = line.substr(0, blank);
        }
        if (file.bad()) {
            LOGW("ReadId2Phone read failed");
            return;
        }
        // Strong guarantee: resize either succeeds or leaves the list; the moves cannot throw.
        id2Phone.resize(phones.empty() ? 0 : static_cast<size_t>(phones.rbegin()->first) + 1);
        // Ids 0 and 3 give a list of 4. Slots 1 and 2 are not written, so they hold an earlier
        // entry of the list or an empty string.
        for (auto &entry : phones) {
            id2Phone[entry.first] = std::move(entry.second);
        }
    } catch (const std::exception &) {
        LOGE("ReadId2Phone out of memory");
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
