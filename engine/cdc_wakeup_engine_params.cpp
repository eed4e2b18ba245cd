// The in-car engine's host parameters: voice-activity words, best channel, low-threshold
// reporting, short wake-up words, the user-defined wake-up word and its rating.
#include "cdc_wakeup_engine.h"

#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "engine/cdc_wakeup_engine_keys.h"
#include "engine/cdc_wakeup_engine_log.h"
#include "engine/json_params.h"
#include "self_def_wakeup_word_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::StringUtil;

namespace {
constexpr int SET_WORD_DONE = 1;
constexpr int SET_WORD_FAILED = 0;
// The host's way of saying "no short words": an array holding one empty word.
const std::string NO_SHORT_WORDS = "[\"\"]";
}  // namespace

void CdcWakeupEngine::SetCustomParameter(const std::string &text)
{
    HandleVadEvent(text);
    Json::Value json;
    if (!StringUtil::ParseJsonStr(text, json) || !json.isObject()) {
        return;
    }
    SetLowThresReportFlag(json);
    SetCarReportInfo(json);
    SetBestChannel(json);
    SetReportSwitch(json);
    SetShortWordsParams(json);
}

void CdcWakeupEngine::SetBestChannel(const Json::Value &json)
{
    Json::Value value;
    if (!ReadParamKey(json, BEST_CHANNEL, Json::intValue, value) || mMsgQueue == nullptr) {
        return;
    }
    auto msg = MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_BEST_CHANNEL), value.asInt());
    if (msg != nullptr) {
        (void)mMsgQueue->SendMsg(msg);
    }
}

void CdcWakeupEngine::SetLowThresReportFlag(const Json::Value &json)
{
    Json::Value enabled;
    Json::Value channel;
    if (!ReadParamKey(json, CDC_LOW_THRES_ENABLED, Json::booleanValue, enabled) ||
        !ReadParamKey(json, CDC_LOW_THRES_CHANNEL, Json::intValue, channel)) {
        return;
    }
    Json::Value params;
    params[CDC_LOW_THRES_ENABLED] = enabled.asBool();
    params[CDC_LOW_THRES_CHANNEL] = channel.asInt();
    mKws2Manager.SetJsonParams(params.toStyledString());
}

void CdcWakeupEngine::SetShortWordsParams(const Json::Value &json)
{
    if (!json.isMember(SHORT_WAKEUP_WORD)) {
        return;
    }
    const Json::Value &words = json[SHORT_WAKEUP_WORD];
    if (!words.isString()) {
        LOGE("short words params is invalid, %{public}s", json.toStyledString().c_str());
        return;
    }
    const bool enable = words.asString() != NO_SHORT_WORDS;
    if (enable == mShortWordsEnabled) {
        LOGW("set short words params, status not change: %{public}d", enable ? 1 : 0);
        return;
    }
    InternalCancel();
    (void)InternalStart();
    mShortWordsEnabled = enable;
    Json::Value params;
    params[KWS_SHORT_WORDS_PARAMS] = enable;
    mKws2Manager.SetJsonParams(params.toStyledString());
    LOGI("set short words params succ, is enable: %{public}d", enable ? 1 : 0);
}

int CdcWakeupEngine::SetWakeupWord(const std::string &text)
{
    AutoLock lock(&mEngineLock);
    Json::Value json;
    if (!StringUtil::ParseJsonStr(text, json)) {
        LOGE("update kws2 lexicon parse param error");
        return SET_WORD_FAILED;
    }
    LOGI("SetWakeupWord enter");
    if (mParams == nullptr) {
        LOGE("update kws2 lexicon failed");
        return SET_WORD_FAILED;
    }
    Json::Value value;
    const std::string word = ReadParamKey(json, CDC_SET_WAKEUP_WORD, Json::stringValue, value) ?
        value.asString() : std::string();
    SelfDefWakeupWordUtil util;
    if (!util.IsSelfDefEnabled(mParams->mLexiconPath + "/" + KWS_USER_WAKEUP_WORD_FILE, word)) {
        return SET_WORD_DONE;
    }
    InternalCancel();
    const bool rebuilt = mKws2Manager.UpdateKws2Lexicon(word, mParams);
    (void)InternalStart();
    if (!rebuilt) {
        LOGE("update kws2 lexicon failed");
        return SET_WORD_FAILED;
    }
    return SET_WORD_DONE;
}

void CdcWakeupEngine::GetCustomParameter(Json::Value request, Json::Value &answer) const
{
    SelfDefWakeupWordUtil util;
    if (!util.EvaluateWakeupWords(mParams, std::move(request), answer)) {
        LOGE("word evaluate failed");
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
