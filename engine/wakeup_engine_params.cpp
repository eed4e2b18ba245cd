// Parameter texts of the host: option words found anywhere in the text, then, for a JSON
// object, its keys, then the feature words.
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/json_params.h"
#include "engine/vpr_params.h"
#include "engine/wakeup_engine_log.h"
#include "report/cloud_reporter_base.h"
#include "time_util.h"
#include "utils/file_util.h"
#include "utils/string_util.h"
#include "vpr_engine.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
using Speech::Utils::StringUtil;
using Speech::Utils::TimeUtil;

namespace {
const std::string REENROLL_STATE = "ReenrollState";
constexpr int MIN_SENSIBILITY = 1;
constexpr int MAX_SENSIBILITY = 3;
constexpr uint32_t SCENE_LIMIT = MULTI_SCENE_COUNT;
constexpr uint32_t MAX_LOCATION = 2;
constexpr int VPR_TRD_TYPE_WEAK = 1;
constexpr uint64_t REENROLL_TIMEOUT_MS = 30000;

// Scenes that SetScene accepts without FEATURE_MULTI_CMDS; MULTI_SCENE_NORMAL passes there by a
// test of its own.
bool SceneWithoutMultiCmds(int scene)
{
    return scene == MULTI_SCENE_4 || scene == MULTI_SCENE_HIGH_POWER || scene == MULTI_SCENE_APP;
}
}  // namespace

void WakeupEngine::SetParameter(const std::string &text)
{
    if (text.empty()) {
        return;
    }
    // Held to the end of the call: the setters below change shared state and take no lock
    // themselves.
    AutoLock lock(&mEngineLock);
    SetSensibility(text);
    // The sensibility is already applied here, but skip words, JSON keys and feature words in the
    // same text are ignored.
    if (text.find(END_OF_PCM) != std::string::npos) {
        HandleEndOfPcm();
        return;
    }
    if (text.find(SKIP_FRAME) != std::string::npos) {
        mKws2Manager.SetSkip(true, true);
    }
    mFeatures.GetWakeupTaPath(text, mTaPath);
    Json::Value json;
    if (StringUtil::ParseJsonStr(text, json)) {
        HandleSetJsonParams(json);
    }
    // Runs after the JSON setters, so their feature checks see the features as they were before
    // this text.
    mFeatures.FeaturesConfig(text);
    SetCustomParameter(text);
    // Without a stored report there is nothing to rewrite (and no path to guess).
    if (!mReportDir.empty()) {
        WakeupUtils::SetReportInfo(text, mReportDir + WAKEUP_JSON_FILE);
    }
}

void WakeupEngine::SetCustomParameter(const std::string &text)
{
    (void)text;
}

void WakeupEngine::SetSensibility(const std::string &text)
{
    int level = 0;
    // Only 1 to 3 are taken; with 4, or no number after the prefix, the previous level stays in
    // force everywhere.
    if (!ReadNumberAfter(text, SENSIBILITY_PREFIX, level) || level < MIN_SENSIBILITY || level > MAX_SENSIBILITY) {
        return;
    }
    LOGI("set sensibility %{public}d", level);
    // Must be stored before VprSetSensibility, which reads mSensibility and may pass on a higher
    // level than the keyword engine gets.
    mSensibility = level;
    mKws2Manager.SetAsrSensibility(level);
    VprSetSensibility();
}

void WakeupEngine::HandleSetJsonParams(const Json::Value &json)
{
    // Only an object has keys; the member lookups below would throw on any other JSON value.
    if (!json.isObject()) {
        return;
    }
    // The scene goes first: a normal scene clears the bypass that SetDrvVprThrdType may then set
    // again, and SetReportPath tests the new scene.
    SetScene(json);
    SetDrvVprThrdType(json);
    SetAsrExecStatus(json);
    SetReportPath(json);
    SetCloudThres(json);
    SetLocation(json);
    SetReEnrollStateFlag(json);
}

void WakeupEngine::SetScene(const Json::Value &json)
{
    Json::Value value;
    if (!ReadParamKey(json, WAKEUP_SCENE, Json::intValue, value)) {
        return;
    }
    int scene = value.asInt();
    LOGI("setScene enter, %{public}d", scene);
    // The cast lets one comparison catch both ends: -1 becomes 4294967295 and is refused like any
    // scene at or above the limit.
    if (static_cast<uint32_t>(scene) >= SCENE_LIMIT) {
        LOGE("please check the scene %{public}d", scene);
        return;
    }
    if (!SceneWithoutMultiCmds(scene) && scene != MULTI_SCENE_NORMAL && !Feature(FEATURE_MULTI_CMDS)) {
        LOGE("not support scene %{public}d", scene);
        return;
    }
    mScene = scene;
    // A weak type set earlier must not outlive the return to the normal scene, since
    // VprStartVerify passes mBypass on with every request it makes.
    if (scene == MULTI_SCENE_NORMAL && VprInUse() && mVprInfo != nullptr) {
        mVprInfo->mBypass = 0;
    }
    mKws2Manager.SetScene(mScene);
    LOGI("setScene exit");
}

void WakeupEngine::SetDrvVprThrdType(const Json::Value &json)
{
    Json::Value value;
    if (!ReadParamKey(json, VPR_TRD_TYPE, Json::intValue, value)) {
        return;
    }
    int type = value.asInt();
    LOGI("setVprThrdType enter, thrdType %{public}d", type);
    // InitVprParams replaces mVprInfo, so a bypass written before it would be lost.
    if (State() < STATE_INITIALIZED) {
        LOGW("Set Drive Mode VprThrdType fail, engine state(%{public}x)", State());
        return;
    }
    if (!VprInUse()) {
        return;
    }
    if (mVprInfo == nullptr) {
        LOGE("mVprInfo is null");
        return;
    }
    // Every type other than 1 writes 0, and so does type 1 without multi commands; a repeated call
    // can therefore also switch the bypass off.
    mVprInfo->mBypass = (type == VPR_TRD_TYPE_WEAK && Feature(FEATURE_MULTI_CMDS)) ? 1 : 0;
}

void WakeupEngine::SetReportPath(const Json::Value &json)
{
    Json::Value value;
    if (mScene == MULTI_SCENE_APP || mCloudReporter == nullptr ||
        !ReadParamKey(json, REPORT_PATH, Json::stringValue, value)) {
        return;
    }
    mCloudReporter->SetPath(FileUtil::GetRealPath(value.asString()));
}

void WakeupEngine::SetCloudThres(const Json::Value &json)
{
    // The whole object is kept, not just the two deltas, and only when both keys are present.
    if (json.isMember(KWS_TDNN_REPORT_DELTA) && json.isMember(KWS_E2E_REPORT_DELTA)) {
        mCloudReportDelta = json;
        LOGI("set cloud report delta");
    }
    Json::Value tdnn;
    Json::Value e2e;
    // Both thresholds change together or not at all, so a new value is never paired with an old
    // one.
    if (ReadParamKey(json, TDNN_THRES, Json::realValue, tdnn) && ReadParamKey(json, E2E_THRES, Json::realValue, e2e)) {
        mTdnnCloudThres = tdnn.asFloat();
        mE2ECloudThres = e2e.asFloat();
        LOGI("set cloud report thres,tdnn:%{public}f, e2e:%{public}f", static_cast<double>(mTdnnCloudThres),
            static_cast<double>(mE2ECloudThres));
    }
}

void WakeupEngine::SetLocation(const Json::Value &json)
{
    Json::Value value;
    if (!ReadParamKey(json, KWS_LOCATION, Json::uintValue, value)) {
        return;
    }
    unsigned int location = value.asUInt();
    LOGI("set location:%{public}u", location);
    // Larger values leave the old location. The new one reaches the voice-print library at the
    // next VprSetSensibility, which also runs before each verification request.
    if (location <= MAX_LOCATION) {
        mEngineConfInfo.mLocation = location;
    }
}

void WakeupEngine::SetReEnrollStateFlag(const Json::Value &json)
{
    Json::Value value;
    if (!ReadParamKey(json, REENROLL_STATE, Json::intValue, value)) {
        return;
    }
    int state = value.asInt();
    LOGI("set reenroll state:%{public}d", state);
    if (state == 0) {
        mReEnrollState = false;
        mReEnrollStartMs = 0;
    } else if (state == 1) {
        // Only the change from 0 to 1 starts the clock; repeating state 1 does not extend the
        // timeout.
        if (!mReEnrollState) {
            mReEnrollStartMs = TimeUtil::GetCurrentTimeMs();
        }
        mReEnrollState = true;
    } else {
        LOGW("invalid reenroll state");
        return;
    }
    // The state is kept in the engine even when there is no voice-print library to tell.
    if (VprInUse() && mVprEngine != nullptr) {
        (void)mVprEngine->SetParameter(OneKeyJson("set_reenroll_state_flag", state));
    }
}

void WakeupEngine::ResetReEnrollStateFlag()
{
    if (!mReEnrollState) {
        return;
    }
    // With a start at 1000 ms, a call at 30999 ms changes nothing, while one at 31000 ms gives
    // 30000 and ends the state.
    uint64_t elapsed = static_cast<uint64_t>(TimeUtil::GetCurrentTimeMs()) - static_cast<uint64_t>(mReEnrollStartMs);
    if (elapsed < REENROLL_TIMEOUT_MS) {
        return;
    }
    LOGI("re-enroll process timeout");
    // Going through the setter as if the host had sent 0 clears flag and start time and informs
    // the voice-print library too.
    Json::Value reset;
    reset[REENROLL_STATE] = 0;
    SetReEnrollStateFlag(reset);
}

}  // namespace Wakeup
}  // namespace AudioEngine
