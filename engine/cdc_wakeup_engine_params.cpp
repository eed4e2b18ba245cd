// The in-car engine's host parameters: voice-activity words, best channel, low-threshold
// reporting, short wake-up words, the user-defined wake-up word and its rating.
#include "cdc_wakeup_engine.h"

#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "engine/cdc_wakeup_engine_keys.h"
#include "engine/cdc_wakeup_engine_log.h"
#include "engine/json_params.h"
#include "self_def_wakeup_word_util.h"
#include "utils/no_throw_call.h"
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
    if (HasState(STATE_RELEASED)) {
        LOGW("engine released, short words params refused");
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
    mShortWordsEnabled = enable;
    if (RecognitionRuns()) {
        InternalCancel();
        ApplyStoredSettings();
        StartAgain();
    }
    LOGI("set short words params succ, is enable: %{public}d", enable ? 1 : 0);
}

int CdcWakeupEngine::SetWakeupWord(const std::string &text)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        if (HasState(STATE_RELEASED)) {
            LOGW("engine released, wakeup word refused");
            return ERR_INVALID_STATE;
        }
        Json::Value json;
        if (!StringUtil::ParseJsonStr(text, json)) {
            LOGE("update kws2 lexicon parse param error");
            return SET_WORD_FAILED;
        }
        LOGI("SetWakeupWord enter");
        Json::Value value;
        std::string word = ReadParamKey(json, CDC_SET_WAKEUP_WORD, Json::stringValue, value) ?
            value.asString() : std::string();
        if (!RecognitionRuns()) {
            LOGI("wakeup word kept for the next recognition");
            mStoredWakeupWord = std::move(word);
            return SET_WORD_DONE;
        }
        if (!WakeupWordChanges(word)) {
            return SET_WORD_DONE;
        }
        InternalCancel();
        const bool rebuilt = RebuildLexicon(word);
        StartAgain();
        return rebuilt ? SET_WORD_DONE : SET_WORD_FAILED;
    });
}

int CdcWakeupEngine::Start()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("startRecognition enter, %{public}p", static_cast<void *>(this));
        AutoLock lock(&mEngineLock);
        ResetReEnrollStateFlag();
        const bool begins = !HasState(STATE_RECOGNIZING);
        const int result = InternalStart();
        if (result == ERR_OK && begins) {
            NoteStartPosted();
            ApplyStoredSettings();
        }
        LOGI("startRecognition exit");
        return result;
    });
}

// A recognition runs from a posted start until its final result or a cancel.
bool CdcWakeupEngine::RecognitionRuns() const
{
    if (HasState(STATE_RECOGNIZING)) {
        return true;
    }
    // The worker moves the state on when it takes the start; a cancel drops the start.
    return mStartPosted && mStartPostedCancels == mCancelCount && State() == mStartPostedState;
}

void CdcWakeupEngine::NoteStartPosted()
{
    mStartPosted = true;
    mStartPostedState = State();
    mStartPostedCancels = mCancelCount;
}

// The restart after a cancel; a refused post is logged by the start itself.
void CdcWakeupEngine::StartAgain()
{
    if (InternalStart() == ERR_OK) {
        NoteStartPosted();
    }
}

// Hands what was stored outside a recognition to the keyword library; a stored word that fails
// to build is logged by the rebuild and leaves the old lexicon.
void CdcWakeupEngine::ApplyStoredSettings()
{
    if (mShortWordsEnabled != mShortWordsSent) {
        Json::Value params;
        params[KWS_SHORT_WORDS_PARAMS] = mShortWordsEnabled;
        mKws2Manager.SetJsonParams(params.toStyledString());
        mShortWordsSent = mShortWordsEnabled;
    }
    if (!mStoredWakeupWord.has_value()) {
        return;
    }
    const std::string word = std::move(*mStoredWakeupWord);
    mStoredWakeupWord.reset();
    if (WakeupWordChanges(word)) {
        (void)RebuildLexicon(word);
    }
}

// False when there is no user-defined word now and none stored: the lexicon stays as it is.
bool CdcWakeupEngine::WakeupWordChanges(const std::string &word) const
{
    SelfDefWakeupWordUtil util;
    return mParams != nullptr && util.IsSelfDefEnabled(mParams->mLexiconPath + "/" + KWS_USER_WAKEUP_WORD_FILE, word);
}

bool CdcWakeupEngine::RebuildLexicon(const std::string &word)
{
    if (!mKws2Manager.UpdateKws2Lexicon(word, mParams)) {
        LOGE("update kws2 lexicon failed");
        return false;
    }
    return true;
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
