/*
 * Reads the engine's JSON settings and turns them into features, thresholds, a country capability,
 * filter settings and a version text. The private readers look members up through Member, which
 * yields null for a missing key or a root that is no object, and convert values through TextOf or
 * a type test before storing them. A setting that is absent or of the wrong type is skipped on its
 * own, so the others still apply. The configuration file readers run under CallNoThrow, while the
 * filter and version parsers catch parse exceptions themselves.
 */
#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>

#include "config/constants/default_wakeup_word.h"
#include "config/constants/option_words.h"
#include "config/wakeup_utils.h"
#include "json_utils.h"
#include "utils/file_util.h"
#include "utils/no_throw_call.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";

const std::string FEATURES_KEY = "Features";
const std::string CAPABILITY_KEY = "capability";
const std::string CAPABILITY_KWS1_KEY = "kws1";
const std::string CAPABILITY_KWS2_KEY = "kws2";
const std::string CAPABILITY_VPR_KEY = "vpr";
const std::string CAPABILITY_SEPARATOR = "_";
const std::string SNR_CHECK_THRES_KEY = "SnrCheckThres";
const std::string LOW_VOLUME_THRES_KEY = "LowVolumeThres";
const std::string CONFIDENCE_THRES_KEY = "ConfidenceThres";
const std::string CONFIDENCE_TEXT_KEY = "Text";
const std::string CONFIDENCE_THRESHOLD_KEY = "Threshold";
const std::string CONFIDENCE_DEFAULT_TEXT = "Default";
const std::string SUPPORT_COUNTRY_KEY = "SupportCountry";

// Upper limits for BoundedArray. A list above its limit is ignored as a whole and not cut: 39
// feature entries are applied, 40 apply none.
constexpr Json::ArrayIndex MAX_FEATURE_ENTRIES = 39;
constexpr Json::ArrayIndex MAX_SUPPORT_COUNTRIES = 299;
constexpr Json::ArrayIndex LOW_VOLUME_THRES_SIZE = 2;

const std::string TEXT_TRUE = "true";
const std::string TEXT_FALSE = "false";
const std::string CAPABILITY_UNAVAILABLE = "unavailable";
const std::string SUPPORTED_COUNTRIES[] = {"GB", "FR", "ES", "CO", "CL", "MX"};
const std::string UNAVAILABLE_COUNTRIES[] = {"DE", "IT", "ZA"};

void WarnWrongType(const std::string &key)
{
    LOGW("config %{public}s has wrong type", key.c_str());
}

// The member key of root, or null when root is no object or lacks it.
const Json::Value *Member(const Json::Value &root, const std::string &key)
{
    return root.isObject() ? root.find(key.data(), key.data() + key.size()) : nullptr;
}

// The text of a value that converts to one (strings, numbers, booleans).
bool TextOf(const Json::Value &value, std::string &text)
{
    // jsoncpp also counts null as convertible and turns it into an empty text, so a null member
    // passes here. Arrays and objects do not.
    if (!value.isConvertibleTo(Json::stringValue)) {
        return false;
    }
    text = value.asString();
    return true;
}

// Array members holding count entries within [1, limit], else null.
const Json::Value *BoundedArray(const Json::Value &root, const std::string &key, Json::ArrayIndex limit)
{
    const Json::Value *member = Member(root, key);
    if (member == nullptr) {
        return nullptr;
    }
    if (!member->isArray()) {
        WarnWrongType(key);
        return nullptr;
    }
    // An empty or too long array gives null without a warning, so callers treat it like a missing
    // key.
    return member->size() >= 1 && member->size() <= limit ? member : nullptr;
}

bool IsFloatMatrix(const Json::Value &value)
{
    if (!value.isArray()) {
        return false;
    }
    // Scratch space: just the success of each load matters here, and Get2DimFloatArray loads the
    // rows again to keep them.
    std::vector<float> row;
    for (const Json::Value &element : value) {
        if (!Speech::Utils::JsonUtils::Load1DVectorData(element, row)) {
            return false;
        }
    }
    return true;
}

// Joins the three capability parts into one text: kws1 "1", kws2 "2" and vpr "3" give "1_2_3". It
// is all or nothing, since the parts are collected in locals and mWakeupSpes is written after the
// last of them has converted.
void ReadCapability(const Json::Value &root, EngineConfInfo &info)
{
    const Json::Value *capability = Member(root, CAPABILITY_KEY);
    if (capability == nullptr) {
        return;
    }
    if (!capability->isObject()) {
        WarnWrongType(CAPABILITY_KEY);
        return;
    }
    std::string kws1;
    std::string kws2;
    std::string vpr;
    const Json::Value *parts[] = {Member(*capability, CAPABILITY_KWS1_KEY), Member(*capability, CAPABILITY_KWS2_KEY),
        Member(*capability, CAPABILITY_VPR_KEY)};
    if (std::any_of(std::begin(parts), std::end(parts), [](const Json::Value *part) { return part == nullptr; })) {
        return;
    }
    if (!TextOf(*parts[0], kws1) || !TextOf(*parts[1], kws2) || !TextOf(*parts[2], vpr)) {
        WarnWrongType(CAPABILITY_KEY);
        return;
    }
    info.mWakeupSpes = kws1 + CAPABILITY_SEPARATOR + kws2 + CAPABILITY_SEPARATOR + vpr;
}

void ReadSnrCheckThres(const Json::Value &root, EngineConfInfo &info)
{
    const Json::Value *value = Member(root, SNR_CHECK_THRES_KEY);
    if (value == nullptr) {
        return;
    }
    // The test must come before asUInt, which throws on a value it cannot convert. A negative
    // number is refused and keeps the old threshold; a real such as 2.9 passes and is stored as 2.
    if (!value->isConvertibleTo(Json::uintValue)) {
        WarnWrongType(SNR_CHECK_THRES_KEY);
        return;
    }
    info.mSnrCheckThres = value->asUInt();
}

void ReadLowVolumeThres(const Json::Value &root, EngineConfInfo &info)
{
    const Json::Value *value = Member(root, LOW_VOLUME_THRES_KEY);
    if (value == nullptr) {
        return;
    }
    std::vector<float> bounds;
    if (!Speech::Utils::JsonUtils::Load1DVectorData(*value, bounds)) {
        WarnWrongType(LOW_VOLUME_THRES_KEY);
        return;
    }
    // The order in the file matters: the SNR bound comes first, the level bound second. An array
    // of another length changes neither field and is not logged.
    if (bounds.size() == LOW_VOLUME_THRES_SIZE) {
        info.mLowVolumeSnrThres = bounds[0];
        info.mLowVolumeLevelThres = bounds[1];
    }
}

// Parses a JSON object text with a reader of default settings; false on any error.
bool ParseDefaultReader(const std::string &text, Json::Value &root)
{
    Json::CharReaderBuilder builder;
    bool parsed = false;
    // jsoncpp can throw while parsing, for instance on nesting beyond its stack limit.
    // GetFilterCfgInfo does not go through CallNoThrow, so the exception is turned into a failed
    // parse here.
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (reader == nullptr) {
            LOGE("new json char reader failed");
            return false;
        }
        std::string errors;
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors) && errors.empty();
    } catch (const std::exception &) {
        parsed = false;
    }
    if (!parsed || !root.isObject()) {
        LOGE("parse filterinfo json error");
        return false;
    }
    return true;
}

void ReadFeatures(const std::string &path, FeaturesController &features)
{
    Json::Value root;
    if (!Speech::Utils::StringUtil::ParseJsonFile(path, root)) {
        return;
    }
    const Json::Value *names = BoundedArray(root, FEATURES_KEY, MAX_FEATURE_ENTRIES);
    if (names == nullptr) {
        return;
    }
    // Entries are applied one by one in file order; one that is no text is logged and skipped
    // without undoing those before it.
    for (const Json::Value &entry : *names) {
        std::string name;
        if (TextOf(entry, name)) {
            features.FeaturesConfig(name);
        } else {
            WarnWrongType(FEATURES_KEY);
        }
    }
}

// The built-in lists win over the file, which is read just for a country in neither of them. "GB"
// is therefore "true" even when the file is unreadable, and "DE" stays "unavailable" even if the
// file names it. Codes are compared exactly, so "gb" does not match "GB".
std::string CapabilityOf(const std::string &path, const std::string &country)
{
    if (country.empty()) {
        return TEXT_FALSE;
    }
    if (std::find(std::begin(SUPPORTED_COUNTRIES), std::end(SUPPORTED_COUNTRIES), country) !=
        std::end(SUPPORTED_COUNTRIES)) {
        return TEXT_TRUE;
    }
    if (std::find(std::begin(UNAVAILABLE_COUNTRIES), std::end(UNAVAILABLE_COUNTRIES), country) !=
        std::end(UNAVAILABLE_COUNTRIES)) {
        return CAPABILITY_UNAVAILABLE;
    }
    Json::Value root;
    if (!Speech::Utils::StringUtil::ParseJsonFile(path, root)) {
        return TEXT_FALSE;
    }
    const Json::Value *countries = BoundedArray(root, SUPPORT_COUNTRY_KEY, MAX_SUPPORT_COUNTRIES);
    if (countries == nullptr) {
        return TEXT_FALSE;
    }
    for (const Json::Value &entry : *countries) {
        std::string name;
        if (!TextOf(entry, name)) {
            WarnWrongType(SUPPORT_COUNTRY_KEY);
        } else if (name == country) {
            return TEXT_TRUE;
        }
    }
    return TEXT_FALSE;
}
}  // namespace

void WakeupUtils::UpdateFeatures(const std::string &path, FeaturesController &features)
{
    CallNoThrow(LOG_TAG, __func__, [&] { ReadFeatures(path, features); });
}

void WakeupUtils::GetEngineConfInfo(const std::string &path, const std::string &phrase, EngineConfInfo &info)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        // The file is parsed once and the root is shared by the four readers below. They write
        // different fields and do not depend on each other, so a bad value in one does not hold
        // back the next.
        Json::Value root;
        if (!Speech::Utils::StringUtil::ParseJsonFile(path, root)) {
            return;
        }
        ReadCapability(root, info);
        ReadSnrCheckThres(root, info);
        ReadLowVolumeThres(root, info);
        ParseConfidenceThresh(root, phrase, info);
    });
}

// Collects the usable entries into a table keyed by their text, then lets GetConfidenceThresh pick
// one. Without a match the thresholds already in info stay.
void WakeupUtils::ParseConfidenceThresh(const Json::Value &root, const std::string &phrase, EngineConfInfo &info)
{
    const Json::Value *entries = Member(root, CONFIDENCE_THRES_KEY);
    if (entries == nullptr) {
        return;
    }
    if (!entries->isArray()) {
        WarnWrongType(CONFIDENCE_THRES_KEY);
        return;
    }
    std::map<std::string, std::vector<std::vector<float>>> table;
    for (const Json::Value &entry : *entries) {
        const Json::Value *text = Member(entry, CONFIDENCE_TEXT_KEY);
        const Json::Value *threshold = Member(entry, CONFIDENCE_THRESHOLD_KEY);
        std::string key;
        // Type checks come before the entry reaches the table, so a damaged entry costs only
        // itself.
        if (text == nullptr || threshold == nullptr || !TextOf(*text, key) || !IsFloatMatrix(*threshold)) {
            LOGW("confidence thres conf invalid");
            continue;
        }
        // When two entries carry the same text, the later one replaces the earlier.
        table[key] = Get2DimFloatArray(*threshold);
    }
    // A phrase other than DEFAULT_WAKEUP_WORD uses the "Default" entry, even if the table has one
    // under its own text. The default wake-up word in turn does not fall back to "Default" when
    // its entry is missing.
    GetConfidenceThresh(table, phrase == DEFAULT_WAKEUP_WORD ? phrase : CONFIDENCE_DEFAULT_TEXT, info);
}

void WakeupUtils::GetConfidenceThresh(const std::map<std::string, std::vector<std::vector<float>>> &table,
    const std::string &key, EngineConfInfo &info)
{
    auto entry = table.find(key);
    if (entry == table.end()) {
        LOGW("failed to get confidence thres conf");
        return;
    }
    info.mConfidenceThres = entry->second;
}

std::vector<float> WakeupUtils::GetFloatArray(const Json::Value &array)
{
    std::vector<float> values;
    if (!Speech::Utils::JsonUtils::Load1DVectorData(array, values)) {
        LOGW("float array has wrong type");
    }
    return values;
}

std::vector<std::vector<float>> WakeupUtils::Get2DimFloatArray(const Json::Value &array)
{
    // The whole matrix is checked before a row is kept, so one bad row gives an empty result and
    // not a shortened matrix whose rows have shifted.
    if (!IsFloatMatrix(array)) {
        LOGW("float array has wrong type");
        return {};
    }
    std::vector<std::vector<float>> rows;
    for (const Json::Value &element : array) {
        rows.push_back(GetFloatArray(element));
    }
    return rows;
}

std::string WakeupUtils::GetEngCapability(const std::string &path, const std::string &country)
{
    return CallNoThrow(LOG_TAG, __func__, std::string(TEXT_FALSE), [&] { return CapabilityOf(path, country); });
}

bool WakeupUtils::NeedRefreshFeatures(const FeaturesController &features, const std::string &phrase)
{
    return features.mLanguage == 0 && features.GetFeature(FEATURE_LP_DNN_E2E) && phrase != DEFAULT_WAKEUP_WORD;
}

// Both outputs are assigned together after the parse has succeeded. From then on a missing or
// mistyped key counts as off or 0 and does not keep the caller's old value: the text "{}" sets
// enable to false and cutoff to 0.
void WakeupUtils::GetFilterCfgInfo(std::string text, bool &enable, float &cutoff)
{
    if (text.empty()) {
        LOGE("filter info is empty");
        return;
    }
    Json::Value root;
    if (!ParseDefaultReader(text, root)) {
        return;
    }
    std::string flag = TEXT_FALSE;
    const Json::Value *enableValue = Member(root, FILTER_ENABLE);
    if (enableValue != nullptr && !TextOf(*enableValue, flag)) {
        WarnWrongType(FILTER_ENABLE);
    }
    float frequency = 0.0f;
    const Json::Value *cutoffValue = Member(root, FILTER_CUTOFF_FREQ);
    if (cutoffValue != nullptr) {
        // Numbers pass, but a quoted number such as "80" does not convert to a real in jsoncpp; it
        // is logged and the frequency stays 0.
        if (cutoffValue->isConvertibleTo(Json::realValue)) {
            frequency = cutoffValue->asFloat();
        } else {
            WarnWrongType(FILTER_CUTOFF_FREQ);
        }
    }
    // TextOf writes a JSON boolean as "true" or "false", so true and "true" both switch the filter
    // on, while the number 1 becomes "1" and leaves it off.
    enable = flag == TEXT_TRUE;
    cutoff = frequency;
    LOGI("filter enable:%{public}s, cutoff freq:%{public}f", enable ? "true" : "false", cutoff);
}

// Callers can tell two cases apart: an empty result means the file could not be opened or parsed,
// and a lone "." means it was parsed but held no usable version. A version of "1.2" comes back as
// ".1.2".
std::string WakeupUtils::GetVendorVersion(const std::string &path)
{
    if (!Speech::Utils::FileUtil::FileExist(path.c_str())) {
        LOGE("Vendor version file is not exist");
        return "";
    }
    std::ifstream file(path);
    if (!file.is_open()) {
        LOGE("Open version file failed");
        return "";
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::string errors;
    bool parsed = false;
    try {
        parsed = Json::parseFromStream(builder, file, &root, &errors);
    } catch (const std::exception &) {
        parsed = false;
    }
    if (!parsed) {
        LOGE("Parse json file failed");
        return "";
    }
    std::string version;
    const Json::Value *value = Member(root, VENDOR_VERSION_KEY);
    if (value != nullptr && !TextOf(*value, version)) {
        WarnWrongType(VENDOR_VERSION_KEY);
    }
    std::string result = "." + version;
    LOGI("Vendor version: %{public}s", result.c_str());
    return result;
}

}  // namespace Wakeup
}  // namespace AudioEngine
