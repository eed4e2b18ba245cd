/*
 * Turns host texts into feature switches and settings, which can then be queried by feature id.
 * FeaturesConfig sends one text through five rule steps; each looks for its own words and changes
 * nothing when they are absent, so settings add up over successive calls. Two words also reach
 * beyond the instance, because they change the file names WakeupConf hands out to the whole
 * process. A clone path is stored as received; CheckClonePathValid later replaces it with the
 * resolved path and tests its location.
 */
#include "features_controller.h"

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "config/constants/feature_words.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX FeaturesController";

using AudioEngine::Speech::Utils::FileUtil;

// The closing slash is part of the rule: with it, the prefix compare rejects a sibling directory
// such as "wakeup2".
const std::vector<std::string> ALLOWED_CLONE_PATH_PREFIXES = {
    "/data/service/el0/intellligent_voice/wakeup/",
};

// Bits of the number after "wakeup_features=", in bit order.
constexpr WakeupFeatures DSP_FEATURE_BITS[] = {
    FEATURE_MULTI_CMDS,
    FEATURE_KWS_NODES_900,
    FEATURE_LP_DNN_E2E,
    FEATURE_TOKEN_OPTIMIZATION,
};

// A hit inside a longer word counts too, so choose new words that are not part of existing ones.
bool Contains(const std::string &text, const std::string &key)
{
    return text.find(key) != std::string::npos;
}

// Everything after the first occurrence of key; false when the key is absent.
bool GetRest(const std::string &text, const std::string &key, std::string &rest)
{
    // An absent key leaves rest untouched, and ApplyCloneRules relies on that to keep earlier
    // values. For "area=CN" the key is at 0 with size 5, giving "CN"; a text ending in the key
    // gives an empty rest and true.
    size_t pos = text.find(key);
    if (pos == std::string::npos) {
        return false;
    }
    rest = text.substr(pos + key.size());
    return true;
}

// Reads a decimal number like atoi (leading blanks and a sign, stops at the first non-digit,
// 0 without digits) but clamps values outside int32 instead of leaving them undefined.
int32_t ReadClampedInt(const std::string &text)
{
    // On overflow strtol returns the nearest limit of long, so the checks below matter where long
    // is wider than 32 bits.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// The area names a resource sub-directory, so it must stay one plain component.
bool IsValidArea(const std::string &area)
{
    // Two dots are refused anywhere, even in "a..b", which is stricter than refusing only the
    // parent directory.
    return !area.empty() && !Contains(area, "/") && !Contains(area, "..");
}

// Lookup table for whole-text matches in ApplyNameRule. The words conf_upgrade and kws_nodes_900
// are left to ApplyCommonRules, which finds them anywhere and also informs WakeupConf.
// FEATURE_LP_DNN_E2E and FEATURE_TOKEN_OPTIMIZATION have no word here.
std::map<std::string, WakeupFeatures> BuildFeaturesMap()
{
    return {
        {FEATURE_WORD_MULTI_CMDS, FEATURE_MULTI_CMDS},
        {FEATURE_WORD_FIVE_ENROLL, FEATURE_FIVE_ENROLL},
        {FEATURE_WORD_WAKEUP_CONTINUOUS, FEATURE_WAKEUP_CONTINUOUS},
        {FEATURE_WORD_NO_VPR, FEATURE_NO_VPR},
        {FEATURE_WORD_DRV_OPTIMIZATION, FEATURE_DRV_OPTIMIZATION},
        {FEATURE_WORD_UNENCRYPTED, FEATURE_UNENCRYPTED},
        {FEATURE_WORD_INDEPENDENT_AEC, FEATURE_INDEPENDENT_AEC},
        {FEATURE_WORD_AEC_DNN_E2E, FEATURE_AEC_DNN_E2E},
        {FEATURE_WORD_DRV_DNN_E2E, FEATURE_DRV_DNN_E2E},
        {FEATURE_WORD_PC_DNN_E2E, FEATURE_PC_DNN_E2E},
        {FEATURE_WORD_DRV_COMPOSITE, FEATURE_DRV_COMPOSITE},
        {FEATURE_WORD_VAD_ENABLE, FEATURE_VAD_ENABLE},
        {FEATURE_WORD_SCREENOFF_TRUE, FEATURE_SCREENOFF},
        {FEATURE_WORD_NATIVE_BIND, FEATURE_NATIVE_BIND},
        {FEATURE_WORD_LP_COMPOSITE, FEATURE_LP_COMPOSITE},
        {FEATURE_WORD_AEC_COMPOSITE, FEATURE_AEC_COMPOSITE},
        {FEATURE_WORD_PC_COMPOSITE, FEATURE_PC_COMPOSITE},
        {FEATURE_WORD_NO_HOTWORD, FEATURE_NO_HOTWORD},
        {FEATURE_WORD_THIRD_PLATFORM, FEATURE_THIRD_PLATFORM},
        {FEATURE_WORD_BORDER_OFFSET, FEATURE_BORDER_OFFSET},
        {FEATURE_WORD_ENROLL_FILTER, FEATURE_ENROLL_FILTER},
        {FEATURE_WORD_SNR_CHECK, FEATURE_SNR_CHECK},
        {FEATURE_WORD_DTW_ENABLE, FEATURE_DTW_ENABLE},
        {FEATURE_WORD_NNET3_ENABLE, FEATURE_NNET3_ENABLE},
        {FEATURE_WORD_CONFORMER_ENABLE, FEATURE_CONFORMER_ENABLE},
        {FEATURE_WORD_CLOUD_ENABLE, FEATURE_CLOUD_ENABLE},
        {FEATURE_WORD_IIR_ENABLE, FEATURE_IIR_ENABLE},
        {FEATURE_WORD_PRUNE_FULL, FEATURE_PRUNE_FULL},
    };
}

bool IsValidFeatureId(int id)
{
    // The cast turns a negative id into a huge value (-1 becomes 4294967295 with 32-bit int), so
    // one comparison rejects both ends of the range.
    return static_cast<unsigned int>(id) < static_cast<unsigned int>(FEATURE_COUNT);
}
} // namespace

FeaturesController::FeaturesController() : mFeaturesMap(BuildFeaturesMap())
{
    // Starts switched on, which is why a text is needed to turn it off.
    mFeatures[FEATURE_SCREENOFF] = true;
}

FeaturesController::FeaturesController(const FeaturesController &other) : mFeaturesMap(BuildFeaturesMap())
{
    CopySettings(other);
}

FeaturesController &FeaturesController::operator=(const FeaturesController &other)
{
    if (this != &other) {
        CopySettings(other);
    }
    return *this;
}

// Every instance builds the same name map, so only the switches and settings are copied.
void FeaturesController::CopySettings(const FeaturesController &other)
{
    // A setting added to the class must be added to this list as well, or copies and assignments
    // lose it.
    mFeatures = other.mFeatures;
    mArea = other.mArea;
    mLanguage = other.mLanguage;
    mIsDefaultPhrase = other.mIsDefaultPhrase;
    mReEnroll = other.mReEnroll;
    mCloud = other.mCloud;
    mClone = other.mClone;
    mClonePath = other.mClonePath;
    mSourceDevice = other.mSourceDevice;
    mSourceVersion = other.mSourceVersion;
    mDestinationDevice = other.mDestinationDevice;
    mDestinationVersion = other.mDestinationVersion;
}

void FeaturesController::FeaturesConfig(const std::string &text)
{
    if (text.empty()) {
        LOGW("feature return");
        return;
    }
    // The order matters: the language rule reads the switch the DSP rule may have set.
    ApplyCommonRules(text);
    // With "wakeup_features=4 language=en", this step reads 4 and sets FEATURE_LP_DNN_E2E; the
    // language step then finds it set and switches on the English extras in the same call.
    ApplyDspRule(text);
    ApplyLanguageRules(text);
    ApplyCloneRules(text);
    ApplyNameRule(text);
}

// These words may stand anywhere in a text, so several can be combined. Apart from the screen-off
// word, a match only switches something on; leaving a word out of a later text does not undo it.
void FeaturesController::ApplyCommonRules(const std::string &text)
{
    if (Contains(text, FEATURE_WORD_IS_DEFAULT_PHRASE)) {
        mIsDefaultPhrase = true;
    }
    if (Contains(text, FEATURE_WORD_RE_ENROLL)) {
        mReEnroll = true;
    }
    if (Contains(text, FEATURE_WORD_SCREENOFF_FALSE)) {
        mFeatures[FEATURE_SCREENOFF] = false;
    }
    if (Contains(text, FEATURE_WORD_CONF_UPGRADE)) {
        mFeatures[FEATURE_CONF_UPGRADE] = true;
        // This choice is one-way and process-wide: clearing the feature later with SetFeature does
        // not bring the legacy names back.
        WakeupConf::SetConf(true);
    }
    if (Contains(text, FEATURE_WORD_KWS_NODES_900)) {
        mFeatures[FEATURE_KWS_NODES_900] = true;
        WakeupConf::SetNodesExt(true);
    }
}

void FeaturesController::ApplyDspRule(const std::string &text)
{
    std::string rest;
    if (!GetRest(text, FEATURE_WORD_WAKEUP_FEATURES_KEY, rest)) {
        return;
    }
    // Unsigned conversion keeps the bit tests well defined for negative input: -1 sets all four
    // features, as does a number clamped to INT32_MAX.
    auto dspFeatures = static_cast<uint32_t>(ReadClampedInt(rest));
    LOGI("set dspFeatures, %{public}u", dspFeatures);
    // A value of 5 has bits 0 and 2 set, giving FEATURE_MULTI_CMDS and FEATURE_LP_DNN_E2E. Higher
    // bits are ignored, and a clear bit leaves its switch as it was.
    for (size_t bit = 0; bit < sizeof(DSP_FEATURE_BITS) / sizeof(DSP_FEATURE_BITS[0]); ++bit) {
        if ((dspFeatures & (1U << bit)) != 0) {
            mFeatures[DSP_FEATURE_BITS[bit]] = true;
        }
    }
}

// Sets only this controller's switches; the names chosen by WakeupConf stay as they are.
void FeaturesController::SwitchEnglishExtrasIfE2E()
{
    if (mFeatures[FEATURE_LP_DNN_E2E]) {
        mFeatures[FEATURE_KWS_NODES_900] = true;
        mFeatures[FEATURE_TOKEN_OPTIMIZATION] = true;
    }
}

void FeaturesController::ApplyLanguageRules(const std::string &text)
{
    std::string rest;
    if (GetRest(text, FEATURE_WORD_LANGUAGE_KEY, rest) && rest == FEATURE_WORD_ENGLISH) {
        mLanguage = LANGUAGE_ENGLISH;
        SwitchEnglishExtrasIfE2E();
    }
    ApplyAreaRule(text);
    if (Contains(text, FEATURE_WORD_CLOUD_TRUE)) {
        mCloud = true;
    }
}

void FeaturesController::ApplyAreaRule(const std::string &text)
{
    std::string rest;
    if (!GetRest(text, FEATURE_WORD_AREA_KEY, rest)) {
        return;
    }
    // An invalid or empty area keeps the previous one instead of clearing it.
    if (!IsValidArea(rest)) {
        LOGW("area is invalid, keep %{public}s", mArea.c_str());
        return;
    }
    mArea = rest;
}

void FeaturesController::ApplyCloneRules(const std::string &text)
{
    LOGI("set WAKEUP CLONE IN %{public}s", text.c_str());
    if (Contains(text, FEATURE_WORD_CLONE_TRUE)) {
        mClone = true;
    }
    // Pairs each key with the member that receives its value, so a new clone setting needs one
    // more row here and a line in CopySettings.
    const std::pair<const std::string *, std::string *> cloneKeys[] = {
        {&FEATURE_WORD_CLONE_PATH_KEY, &mClonePath},
        {&FEATURE_WORD_SOURCE_DEVICE_KEY, &mSourceDevice},
        {&FEATURE_WORD_SOURCE_VERSION_KEY, &mSourceVersion},
        {&FEATURE_WORD_DESTINATION_DEVICE_KEY, &mDestinationDevice},
        {&FEATURE_WORD_DESTINATION_VERSION_KEY, &mDestinationVersion},
    };
    for (const auto &[key, field] : cloneKeys) {
        // The result is ignored on purpose of the rule: without the key, the member keeps its
        // value from an earlier text.
        GetRest(text, *key, *field);
    }
}

void FeaturesController::ApplyNameRule(const std::string &text)
{
    // Most key-and-value texts also arrive here and find no entry, so a miss is normal and not
    // logged.
    auto found = mFeaturesMap.find(text);
    if (found != mFeaturesMap.end()) {
        mFeatures[found->second] = true;
    }
}

void FeaturesController::SetFeature(int id, bool on)
{
    if (!IsValidFeatureId(id)) {
        LOGW("Set Feature, invalid feature");
        return;
    }
    mFeatures[id] = on;
}

bool FeaturesController::GetFeature(int id) const
{
    if (!IsValidFeatureId(id)) {
        LOGW("GetFeature, invalid feature");
        return false;
    }
    return mFeatures[id];
}

// Covers the case where FEATURE_LP_DNN_E2E was switched on after the language was set, since the
// language rule tests it only once. Does nothing while the language is 0.
void FeaturesController::SetEngExtraFeatures()
{
    if (mLanguage != 0) {
        SwitchEnglishExtrasIfE2E();
    }
}

// One composite decoder feature of the four is enough.
bool FeaturesController::Kws2SupportE2E() const
{
    return mFeatures[FEATURE_LP_COMPOSITE] || mFeatures[FEATURE_AEC_COMPOSITE] ||
        mFeatures[FEATURE_DRV_COMPOSITE] || mFeatures[FEATURE_PC_COMPOSITE];
}

// Without the key, out keeps the caller's value; with a key whose path cannot be resolved, out
// becomes empty. Callers can tell the two apart only by what they put in beforehand.
void FeaturesController::GetWakeupTaPath(const std::string &text, std::string &out) const
{
    std::string rest;
    if (!GetRest(text, FEATURE_WORD_TA_PATH_KEY, rest)) {
        return;
    }
    out = FileUtil::GetRealPath(rest);
    if (out.empty()) {
        LOGE("ta path is invalid");
    }
}

bool FeaturesController::CheckClonePathValid()
{
    // Resolve before comparing: a raw path could begin with the allowed prefix and still lead
    // elsewhere through "..". The member is overwritten even when the check fails.
    mClonePath = FileUtil::GetRealPath(mClonePath);
    if (mClonePath.empty()) {
        LOGE("clone path is invalid");
        return false;
    }
    for (const std::string &prefix : ALLOWED_CLONE_PATH_PREFIXES) {
        if (mClonePath.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    LOGI("clone path is illegal");
    return false;
}
} // namespace Wakeup
} // namespace AudioEngine
