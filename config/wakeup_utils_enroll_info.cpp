/*
 * Reads the enrolment phrase file into an EnrollInfo. ReadEnrollInfo passes each line through the
 * same set of rules, and a rule that does not find its key leaves its target alone, so different
 * kinds of lines can be mixed. Order matters for cloning, because the provenance rules work only
 * while the clone flag is on. Values go straight into the caller's info, so a result of -1 can
 * leave it partly filled.
 */
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <exception>

#include "config/constants/feature_words.h"
#include "config/constants/option_words.h"
#include "config/wakeup_utils.h"
#include "utils/file_util.h"
#include "utils/no_throw_call.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";

constexpr uint32_t MAX_ENROLL_LINES = 100;
const std::string BEGIN_FRAME_KEY = "beginFrameNo: ";
const std::string END_FRAME_KEY = "endFrameNo: ";
const std::string FILTER_ENABLE_KEY = FILTER_ENABLE + ":";
const std::string FILTER_CUTOFF_FREQ_KEY = FILTER_CUTOFF_FREQ + ":";
const std::string PHONE_SEPARATOR = ",";
const std::string CLONE_ON = "1";
const std::string FILTER_ON = "true";

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads like atoi (leading blanks, a sign, digits up to the first other character, 0 without
// digits), with out-of-range values clamped instead of undefined.
int32_t LeadingInt(const std::string &text)
{
    // strtol saturates at the limits of long, and the checks below narrow that to 32 bits where
    // long is wider. "12abc" gives 12, "" gives 0 and "3000000000" gives 2147483647.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Decimal float at the start of text (leading blanks allowed), independent of the locale.
bool LeadingFloat(const std::string &text, float &value)
{
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    // std::from_chars does not accept a leading plus, so it is stepped over. In "+-5" the plus is
    // left in place, which makes the parse fail instead of returning -5.
    if (start + 1 < text.size() && text[start] == '+' && text[start + 1] != '-') {
        ++start;
    }
    const char *first = text.data() + start;
    float parsed = 0.0f;
    // Parsing stops at the first character that does not fit, so "80.5Hz" gives 80.5. Without a
    // number, or with one out of range, value is untouched.
    auto [end, error] = std::from_chars(first, text.data() + text.size(), parsed, std::chars_format::general);
    if (error != std::errc() || end == first) {
        return false;
    }
    value = parsed;
    return true;
}

// The text after the key's first occurrence, when the line holds the key and more than it.
bool ValueAfterKey(const std::string &line, const std::string &key, std::string &value)
{
    size_t position = line.find(key);
    if (position == std::string::npos || line.size() <= key.size()) {
        return false;
    }
    // The rest of the line is taken as it stands, blanks included. Rules that compare the value
    // whole therefore need an exact match.
    value = line.substr(position + key.size());
    return true;
}

void GetEncryptMarker(const std::string &line, EnrollInfo &info)
{
    struct Marker {
        const std::string &text;
        int32_t type;
    };
    const Marker markers[] = {
        {ENCRYPTED_MARK, ENROLL_ENCRYPT_LEGACY},
        {ENCRYPTED_KEYSTORE_MARK, ENROLL_ENCRYPT_KEYSTORE},
        {ENCRYPTED_VLKS_MARK, ENROLL_ENCRYPT_VLKS},
    };
    for (const Marker &marker : markers) {
        // The whole line must equal the mark; a line that merely contains it does not count.
        if (line == marker.text) {
            info.mEncrypted = true;
            info.mEncryptType = marker.type;
            return;
        }
    }
}

// Serves the log line in GetSentenceInfo, whose %d takes an int while the length has 64 bits.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value));
}

int32_t ReadEnrollInfo(const std::string &path, EnrollInfo &info)
{
    std::string realPath = Speech::Utils::FileUtil::GetRealPath(path);
    if (realPath.empty()) {
        LOGW("enroll phrase file path error");
        return -1;
    }
    std::ifstream file(realPath);
    if (!file.is_open()) {
        LOGE("open enroll txt error");
        return -1;
    }
    uint32_t count = 0;
    std::vector<int64_t> lengths;
    try {
        std::string line;
        uint32_t lineNumber = 0;
        while (std::getline(file, line)) {
            if (++lineNumber > MAX_ENROLL_LINES) {
                LOGW("Get Enroll Info, line num invalid");
                break;
            }
            WakeupUtils::GetSentenceInfo(line, count, lengths, info);
            WakeupUtils::GetPhones(line, info.mPhones);
            WakeupUtils::GetPinyin(line, info.mPinyin);
            WakeupUtils::GetEnrollInfoForClone(line, info);
            WakeupUtils::GetFilterFlag(line, info.mFilterEnable);
            WakeupUtils::GetFilterCutoffFreq(line, info.mFilterCutoffFreq);
            GetEncryptMarker(line, info);
        }
    } catch (const std::exception &) {
        LOGE("read enroll txt error");
        return -1;
    }
    // getline ends the loop on a read error just as at the end of the file; bad() separates the
    // two, so a cut read does not pass as complete.
    if (file.bad()) {
        LOGE("read enroll txt error");
        return -1;
    }
    if (count == 0) {
        LOGE("Cannot find enroll phrase");
        return -1;
    }
    return 0;
}
}  // namespace

// Both keys must stand on the same line. "beginFrameNo: 12 endFrameNo: 87" stores {12, 87} with
// length 75, since LeadingInt stops at the blank after 12.
void WakeupUtils::GetSentenceInfo(
    const std::string &line, uint32_t &count, std::vector<int64_t> &lengths, EnrollInfo &info)
{
    size_t beginPosition = line.find(BEGIN_FRAME_KEY);
    size_t endPosition = line.find(END_FRAME_KEY);
    if (beginPosition == std::string::npos || endPosition == std::string::npos) {
        return;
    }
    int32_t begin = LeadingInt(line.substr(beginPosition + BEGIN_FRAME_KEY.size()));
    int32_t end = LeadingInt(line.substr(endPosition + END_FRAME_KEY.size()));
    // Widened before subtracting, because two clamped 32-bit values can differ by more than an
    // int32 holds.
    int64_t length = static_cast<int64_t>(end) - begin;
    // The count test has to precede the write to mSentences, which count indexes. Surplus borders
    // are logged and dropped, and the earlier ones remain.
    if (length < 1 || count >= ENROLL_SENTENCE_COUNT) {
        LOGW("get begin and end error, len:%{public}d, size:%{public}lu", ClampToInt32(length),
            static_cast<unsigned long>(count));
        return;
    }
    info.mSentences[count] = {begin, end};
    lengths.push_back(length);
    ++count;
}

void WakeupUtils::GetPhones(const std::string &line, std::vector<int32_t> &phones)
{
    std::string value;
    if (!ValueAfterKey(line, PHONES_PREFIX, value)) {
        return;
    }
    std::vector<std::string> pieces;
    Speech::Utils::StringUtil::Split(value, PHONE_SEPARATOR, pieces);
    for (const std::string &piece : pieces) {
        // Numbers are appended, so a second phone line extends the list. A piece without digits
        // becomes 0: "3,x,7" adds 3, 0 and 7.
        phones.push_back(LeadingInt(piece));
    }
}

void WakeupUtils::GetPinyin(const std::string &line, std::string &pinyin)
{
    (void)ValueAfterKey(line, PINYIN_PREFIX, pinyin);
}

void WakeupUtils::GetCloneFlag(const std::string &line, bool &clone)
{
    std::string value;
    if (ValueAfterKey(line, CLONE_PREFIX, value)) {
        // Any value other than exactly "1" switches the flag off again.
        clone = value == CLONE_ON;
    }
    LOGI("enrolled with clone flag is %{public}d", clone ? 1 : 0);
}

void WakeupUtils::GetCloneInfo(const std::string &line, const std::string &key, std::string &value)
{
    (void)ValueAfterKey(line, key, value);
}

void WakeupUtils::GetFilterFlag(const std::string &line, bool &enable)
{
    std::string value;
    if (ValueAfterKey(line, FILTER_ENABLE_KEY, value)) {
        // A line with the key but another value than "true" turns the filter off; a line without
        // the key keeps the earlier setting.
        enable = value == FILTER_ON;
    }
}

void WakeupUtils::GetFilterCutoffFreq(const std::string &line, float &cutoff)
{
    std::string value;
    if (ValueAfterKey(line, FILTER_CUTOFF_FREQ_KEY, value)) {
        (void)LeadingFloat(value, cutoff);
    }
}

void WakeupUtils::GetEnrollInfoForClone(const std::string &line, EnrollInfo &info)
{
    // The flag lives in info between calls, so it must be read first. Provenance lines that come
    // before the flag line are ignored unless mClone was already set on entry.
    GetCloneFlag(line, info.mClone);
    if (!info.mClone) {
        return;
    }
    GetCloneInfo(line, FEATURE_WORD_SOURCE_DEVICE_KEY, info.mSourceDevice);
    GetCloneInfo(line, FEATURE_WORD_SOURCE_VERSION_KEY, info.mSourceVersion);
    GetCloneInfo(line, FEATURE_WORD_DESTINATION_DEVICE_KEY, info.mDestinationDevice);
    GetCloneInfo(line, FEATURE_WORD_DESTINATION_VERSION_KEY, info.mDestinationVersion);
}

int32_t WakeupUtils::GetEnrollInfo(const std::string &path, EnrollInfo &info)
{
    return CallNoThrow(LOG_TAG, __func__, -1, [&] { return ReadEnrollInfo(path, info); });
}

}  // namespace Wakeup
}  // namespace AudioEngine
