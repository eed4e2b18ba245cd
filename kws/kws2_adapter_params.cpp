// Reading of the keyword-spotting settings of "wakeup_config.json" into Kws2Info.
#include <algorithm>
#include <array>
#include <utility>

#include "config/constants/option_words.h"
#include "json_utils.h"
#include "kws/kws2_adapter.h"
#include "utils/no_throw_call.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX Kws2Adapter";
constexpr int32_t LANGUAGE_WITH_OWN_DIR = 1;
// An inclusive upper limit on the number of list elements, applied through SizeWithinList to the
// white list rows and the loudness parameters.
constexpr Json::ArrayIndex MAX_LIST_SIZE = 99;

const char *const ASR_PARAMS = "AsrParams";
const char *const E2E_RECOGNITION = "E2ERecognition";
const char *const SENSIBILITY_PARAMS = "SensibilityParams";
const char *const ASR_UNCONFIDENT_PHONES_NUM = "AsrUnconfidentPhonesNum";
const char *const ENROLL_SNR_THRD = "EnrollSnrThrd";
const char *const GET_SNR_BEFORE_ASR = "GetSnrBeforeAsr";
const char *const SNR_THRD_FOR_ASR = "SnrThrdForAsr";
const char *const AEC_GET_SNR_BEFORE_ASR = "AecGetSnrBeforeAsr";
const char *const AEC_SNR_THRD_FOR_ASR = "AecSnrThrdForAsr";
const char *const ASR_WHITE_LIST = "AsrWhiteList";
const char *const CONTROL_PARAMS = "ControlParams";
const char *const MODEL_MAP = "ModelMap";
const char *const ENROLL_LOUD_PARAMS = "EnrollLoudParams";
const char *const ENROLL_SIL_THRD = "EnrollSilThrd";
const char *const INSERT_SIL_FOR_ENROLL = "InsertSilForEnroll";
// Keys are matched letter by letter, so this spelling is part of the file format; with another
// one, a file that uses this key would no longer have it read.
const char *const INSERT_SIL_FOR_RECOGNIZE = "InsertSilForRecoginize";
const char *const PRUNE_TYPE = "PruneType";
const std::string TRUE_TEXT = "true";

using Speech::Utils::JsonUtils;
using Speech::Utils::StringUtil;

void WarnWrongType(const char *key)
{
    LOGW("config key %{public}s has a wrong type, skipped", key);
}

// The member key of an object; null when absent or when the holder is no object.
const Json::Value *Member(const Json::Value &holder, const char *key)
{
    // The type test is needed because find accepts only objects and null. Unlike operator[], find
    // does not insert a missing key. The pointer refers into holder and is valid only as long as
    // holder lives and is not changed.
    return holder.isObject() ? holder.find(key, key + std::char_traits<char>::length(key)) : nullptr;
}

// A section read as an object; an absent section, or one of another type (warned), is empty.
Json::Value Section(const Json::Value &root, const char *key)
{
    const Json::Value *section = Member(root, key);
    if (section == nullptr) {
        return Json::Value(Json::objectValue);
    }
    if (!section->isObject()) {
        WarnWrongType(key);
        return Json::Value(Json::objectValue);
    }
    // Returned as a copy, so the section does not depend on the lifetime of root.
    return *section;
}

// The member key when it is present and fits; one that does not fit is skipped with a warning.
template <typename T, typename Fits, typename Convert>
void ReadValue(const Json::Value &root, const char *key, T &out, Fits fits, Convert convert)
{
    // When the key is absent or does not fit, out is not touched, so the value already in Kws2Info
    // serves as the default.
    const Json::Value *value = Member(root, key);
    if (value == nullptr) {
        return;
    }
    // Must come before convert: the JSON accessors throw on values they cannot convert, so fits
    // has to exclude those.
    if (!fits(*value)) {
        WarnWrongType(key);
        return;
    }
    out = convert(*value);
}

void ReadFloat(const Json::Value &root, const char *key, float &out)
{
    // A number in quotes is not numeric, so "0.5" is skipped with a warning instead of being
    // parsed.
    ReadValue(root, key, out, [](const Json::Value &v) { return v.isNumeric(); },
        [](const Json::Value &v) { return v.asFloat(); });
}

void ReadInt(const Json::Value &root, const char *key, int32_t &out)
{
    // Both tests are needed. Null counts as convertible to int but is not numeric, and 3000000000
    // is numeric but out of range, where asInt would throw. A fraction within range is accepted
    // and truncated, so 2.7 is read as 2.
    ReadValue(root, key, out, [](const Json::Value &v) { return v.isNumeric() && v.isConvertibleTo(Json::intValue); },
        [](const Json::Value &v) { return v.asInt(); });
}

// True only for the JSON value true or the text "true"; any other plain value is false.
void ReadFlag(const Json::Value &root, const char *key, bool &out)
{
    // Arrays and objects are excluded because asString throws on them. The number 1 becomes "1"
    // and therefore reads as false, as does the text "True", even if the flag was true before.
    ReadValue(root, key, out, [](const Json::Value &v) { return !v.isArray() && !v.isObject(); },
        [](const Json::Value &v) { return v.asString() == TRUE_TEXT; });
}

// The array member key, all elements typed as T; false (warned unless absent) otherwise.
template <typename T>
bool ReadList(const Json::Value &root, const char *key, std::vector<T> &out)
{
    const Json::Value *value = Member(root, key);
    if (value == nullptr) {
        return false;
    }
    if (!JsonUtils::Load1DVectorData(*value, out)) {
        WarnWrongType(key);
        return false;
    }
    return true;
}

template <typename T>
void Append(std::vector<T> &to, const std::vector<T> &from)
{
    // Adds to what is there instead of replacing it, so a second InitParams with the same target
    // lengthens the list: two entries read twice make four. The two arguments must be different
    // vectors, since insert may not take its range from its own container.
    to.insert(to.end(), from.begin(), from.end());
}

bool ReadWhiteList(const Json::Value &root, std::vector<std::vector<int32_t>> &out)
{
    const Json::Value *rows = Member(root, ASR_WHITE_LIST);
    if (rows == nullptr) {
        return false;
    }
    // Rows are collected locally and handed over only if all of them fit: [[1, 2], [3]] is
    // accepted whole, while [[1], "x"] is dropped whole and leaves out unchanged. An empty array
    // is a valid list of no rows.
    std::vector<std::vector<int32_t>> loaded;
    bool fits = rows->isArray();
    // Testing fits first ends the loop at the first bad row, and keeps it from starting at all
    // when the value is not an array.
    for (Json::ArrayIndex i = 0; fits && i < rows->size(); ++i) {
        std::vector<int> row;
        fits = JsonUtils::Load1DVectorData((*rows)[i], row);
        loaded.emplace_back(row.begin(), row.end());
    }
    if (!fits) {
        WarnWrongType(ASR_WHITE_LIST);
        return false;
    }
    out = std::move(loaded);
    return true;
}

bool SizeWithinList(size_t size)
{
    // 1 and 99 are accepted, 0 and 100 are not. Only the number of elements is judged, not their
    // content.
    return size >= 1 && size <= MAX_LIST_SIZE;
}
}  // namespace

bool Kws2Adapter::InitParams(std::shared_ptr<WakeupEngineParams> params, std::shared_ptr<Kws2Info> info)
{
    return CallNoThrow(LOG_TAG, __func__, false, [&] {
        // Stored before the checks, so the adapter holds the new record even when the call returns
        // false, and a null one replaces the record held so far.
        mParams = std::move(params);
        if (mParams == nullptr || info == nullptr) {
            LOGE("invalid params");
            return false;
        }
        std::string path = mParams->mResPath + WAKEUP_CONFIG_FILE;
        // The default path above adds no separator, so the resource path or the file constant has
        // to bring one; the language path adds its own.
        if (info->mLanguage == LANGUAGE_WITH_OWN_DIR) {
            path = mParams->mResPath + "/" + info->mLanguageDir + "/" + WAKEUP_CONFIG_FILE;
        }
        Json::Value root;
        if (!StringUtil::ParseJsonFile(path, root)) {
            LOGE("Parse json config file failed");
            return false;
        }
        // An array or a plain value is still readable JSON, so it is treated as an object without
        // keys and the call succeeds with the defaults kept.
        if (!root.isObject()) {
            LOGW("config is not a JSON object, no key read");
            root = Json::Value(Json::objectValue);
        }
        std::vector<float> e2eRecognition;
        if (ReadList(Section(root, ASR_PARAMS), E2E_RECOGNITION, e2eRecognition)) {
            Append(info->mE2ERecognition, e2eRecognition);
        }
        ReadSensibilityParams(root, info);
        ParseWakeupParam(root, info);
        SetControlParams(root, info);
        SetModelConfig(root);
        ParseEnrollParam(root, info);
        return true;
    });
}

void Kws2Adapter::ReadSensibilityParams(const Json::Value &root, const std::shared_ptr<Kws2Info> &info)
{
    Json::Value sensibility = Section(root, SENSIBILITY_PARAMS);
    std::vector<int> counts;
    if (ReadList(sensibility, ASR_UNCONFIDENT_PHONES_NUM, counts)) {
        // Bounded by both sizes: two configured counts change only slots 0 and 1 and leave the
        // rest, and counts beyond the last slot are ignored.
        for (size_t i = 0; i < counts.size() && i < info->mAsrUnconfidentPhonesNum.size(); ++i) {
            info->mAsrUnconfidentPhonesNum[i] = counts[i];
        }
    }
    ReadFloat(sensibility, ENROLL_SNR_THRD, info->mEnrollSnrThrd);
}

void Kws2Adapter::ParseWakeupParam(Json::Value root, std::shared_ptr<Kws2Info> info)
{
    ReadFlag(root, GET_SNR_BEFORE_ASR, info->mGetSnrBeforeAsr);
    ReadFloat(root, SNR_THRD_FOR_ASR, info->mSnrThrdForAsr);
    ReadFlag(root, AEC_GET_SNR_BEFORE_ASR, info->mAecGetSnrBeforeAsr);
    ReadFloat(root, AEC_SNR_THRD_FOR_ASR, info->mAecSnrThrdForAsr);
    // Unlike the values read above, the white list does not keep its former content: if the key is
    // absent, malformed, empty or has more than 99 rows, the list ends up empty.
    info->mAsrWhiteList.clear();
    std::vector<std::vector<int32_t>> whiteList;
    if (ReadWhiteList(root, whiteList) && SizeWithinList(whiteList.size())) {
        info->mAsrWhiteList = std::move(whiteList);
    }
}

void Kws2Adapter::SetControlParams(Json::Value root, std::shared_ptr<Kws2Info> info)
{
    // Ties each control word to the flag it switches on; the pointers refer into info, which this
    // call keeps alive. The size must equal the number of pairs, because a surplus slot would hold
    // null pointers that the loop below dereferences.
    const std::array<std::pair<const std::string *, bool *>, 8> flags = {{
        {&HALF_MODEL, &info->mHalfModel},
        {&SKIP_FRAME, &info->mSkipFrame},
        {&NO_PRUNE, &info->mNoPrune},
        {&KWS_NODES_600, &info->mKwsNodes600},
        {&AEC_SLIDE, &info->mAecSlide},
        {&PCM_ENCRYPT, &info->mPcmEncrypt},
        {&ENG_NAS_MODEL, &info->mEngNasModel},
        {&BINPHONE_MODEL, &info->mBinphoneModel},
    }};
    std::vector<std::string> entries;
    // The result can be ignored for an absent key: entries stays empty and no flag changes.
    ReadList(root, CONTROL_PARAMS, entries);
    for (const auto &entry : entries) {
        for (const auto &flag : flags) {
            // Flags are only switched on here, so leaving a word out of the list does not clear a
            // flag that is already set. Words are compared exactly, and an unknown one has no
            // effect.
            if (entry == *flag.first) {
                *flag.second = true;
            }
        }
    }
}

void Kws2Adapter::SetModelConfig(Json::Value &root)
{
    std::vector<std::string> models;
    if (ReadList(root, MODEL_MAP, models)) {
        Append(mModelMap, models);
    }
}

void Kws2Adapter::ParseEnrollParam(Json::Value root, std::shared_ptr<Kws2Info> info)
{
    std::vector<float> loudParams;
    // A list of 0 or more than 99 values is ignored as a whole, not cut to size.
    if (ReadList(root, ENROLL_LOUD_PARAMS, loudParams) && SizeWithinList(loudParams.size())) {
        Append(info->mEnrollLoudParams, loudParams);
    }
    ReadInt(root, ENROLL_SIL_THRD, info->mEnrollSilThrd);
    ReadFlag(root, INSERT_SIL_FOR_ENROLL, info->mInsertSilForEnroll);
    ReadFlag(root, INSERT_SIL_FOR_RECOGNIZE, info->mInsertSilForRecognize);
    std::vector<int> pruneTypes;
    // All or nothing, unlike the unconfident phone counts: a list of any other length is ignored.
    // The equal sizes also keep the copy from writing past the end of mPruneType.
    if (ReadList(root, PRUNE_TYPE, pruneTypes) && pruneTypes.size() == info->mPruneType.size()) {
        std::copy(pruneTypes.begin(), pruneTypes.end(), info->mPruneType.begin());
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
