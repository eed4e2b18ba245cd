// The whisper engine's worker "WhisperThread": initialisation answers, the start of a
// recognition and the decision from the keyword result alone.
#include <sys/prctl.h>

#include <exception>

#include "config/constants/default_wakeup_word.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "engine/engine_common.h"
#include "engine/report_fields.h"
#include "kws/kws2_adapter.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"
#include "whisper_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;
using Speech::Utils::StringUtil;

namespace {
constexpr const char *LOG_TAG = "VQX WhisperEngine";
// An init notice moves the state only before the first recognition starts.
constexpr uint32_t STATE_INIT_NOTICE_APPLIES = STATE_INITIALIZING | STATE_INITIALIZED;

Json::Value FixedReport()
{
    Json::Value report;
    report["CmdWords"] = "";
    report[VPR_INFO] = "N/A";
    report[VEX_EVENT_LEARN_INFO] = "N/A";
    report[VEX_EVENT_VPR_INFO] = "N/A";
    report["KeyWords"] = DEFAULT_WAKEUP_WORD;
    report[VEX_EVENT_WAKEUP_INFO]["Result"] = 0;
    report[VEX_EVENT_WAKEUP_INFO]["KeyWords"] = DEFAULT_WAKEUP_WORD;
    report[VEX_EVENT_WAKEUP_INFO]["Scene"] = MULTI_SCENE_WHISPER;
    return report;
}
}  // namespace

void *WhisperEngine::WhisperEngineThreadMain(void *engine)
{
    if (engine == nullptr) {
        LOGE("start whisper engine thread failed, null ptr");
        return nullptr;
    }
    auto *self = static_cast<WhisperEngine *>(engine);
    std::shared_ptr<MessageQueue> queue;
    {
        AutoLock lock(&self->mEngineLock);
        queue = self->mMsgQueue;
    }
    if (queue == nullptr) {
        LOGE("whisper msgq is null ptr");
        return nullptr;
    }
    (void)prctl(PR_SET_NAME, "WhisperThread");
    bool exit = false;
    while (!exit) {
        std::shared_ptr<Message> msg = queue->ReceiveMsg();
        MsgInfo info;
        uint32_t recognizeMs = 0;
        self->ProcessWakeupEvents(msg, info, exit, recognizeMs);
        DeliverEngineEvent(LOG_TAG, info, recognizeMs, self->NeedToNotify(info.mEvent), self->mListener.get());
    }
    return nullptr;
}

void WhisperEngine::ProcessWakeupEvents(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit,
    uint32_t &recognizeMs)
{
    AutoLock lock(&mEngineLock);
    try {
        DispatchMessage(std::move(msg), info, exit);
    } catch (...) {
        LOGE("process event error");
    }
    if (info.mEvent == EVENT_WAKEUP_RESULT) {
        recognizeMs = mRecognizeTimer.TimeElapseMs();
    }
}

void WhisperEngine::DispatchMessage(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit)
{
    if (msg == nullptr) {
        return;
    }
    bool isExit = msg->mSource == Speech::Utils::MSG_SOURCE_ENGINE && msg->mWhat == MSG_EXIT;
    // Messages still queued when Release began would otherwise change a released engine.
    if (HasState(STATE_RELEASED) && !isExit) {
        return;
    }
    if (msg->mSource == Speech::Utils::MSG_SOURCE_KWS2) {
        HandleKws2Events(msg, info);
        return;
    }
    switch (msg->mWhat) {
        case MSG_INIT:
            (void)DoProcessInit(info);
            break;
        case MSG_START:
            HandleStartRecognize(msg);
            break;
        case MSG_EXIT:
            exit = true;
            break;
        default:
            LOGI("undefined event:%{public}d", static_cast<int>(msg->mWhat));
            break;
    }
}

void WhisperEngine::HandleKws2Events(std::shared_ptr<Message> msg, MsgInfo &info)
{
    switch (msg->mWhat) {
        case KWS2_NOTIFY_INIT_COMPLETE:
            HandleKws2InitComplete(msg, info);
            break;
        case KWS2_NOTIFY_PASS_3:
            info.mEvent = EVENT_KWS2_PASS_3;
            break;
        case KWS2_NOTIFY_PASS_6:
            info.mEvent = EVENT_KWS2_PASS_6;
            break;
        case KWS2_NOTIFY_FINAL_RESULT:
            HandleKws2FinalResult(msg, info);
            break;
        case KWS2_NOTIFY_PASS_12:
            info.mEvent = EVENT_KWS2_PASS_12;
            break;
        default:
            LOGI("undefined msg:%{public}d", static_cast<int>(msg->mWhat));
            break;
    }
}

bool WhisperEngine::NeedToNotify(int event) const
{
    return EngineNeedToNotify(LOG_TAG, State(), mListener != nullptr, event);
}

int WhisperEngine::DoProcessInit(MsgInfo &info)
{
    int result = InitKeywordEngine();
    if (result == ERR_FAILED) {
        LOGE("asrEngineListener null error");
        return ERR_FAILED;
    }
    if (result != ERR_OK) {
        LOGE("kws2 adapter init engine error");
        SetState(STATE_FAILED);
        info.mEvent = EVENT_INIT_RESULT;
        info.mArg1 = 0;
        info.mArg2 = ERR_KWS2_INIT_FAILED;
        return ERR_INIT_FAILED;
    }
    return ERR_OK;
}

void WhisperEngine::HandleKws2InitComplete(std::shared_ptr<Message> msg, MsgInfo &info)
{
    info.mEvent = EVENT_INIT_RESULT;
    bool ready = msg->mArg2 == 0;
    info.mArg1 = ready ? 1 : 0;
    info.mArg2 = ready ? ERR_OK : ERR_KWS2_INIT_FAILED;
    if (ready) {
        LOGI("Init kws2 succ");
    } else {
        LOGE("Init kws2 failed");
    }
    // A late notice must not reset an engine that already started, was cancelled or released.
    if (!HasState(STATE_INIT_NOTICE_APPLIES)) {
        LOGI("init notice in state(%{public}x) leaves the state", State());
        return;
    }
    SetState(ready ? STATE_INITIALIZED : STATE_FAILED);
}

void WhisperEngine::HandleStartRecognize(std::shared_ptr<Message> msg)
{
    // A start overtaken by a cancel or a release must not restart the recognition.
    if (HasState(STATE_RELEASED) || static_cast<uint32_t>(msg->mArg1) != mCancelCount) {
        LOGI("start cancelled before it was handled, engine state(%{public}x)", State());
        return;
    }
    SetState(STATE_RECOGNIZING);
    mKws2Adapter->EnableDBNorm(0);
    mKws2Adapter->EnableSkipFrameMode(true);
    mKws2Adapter->StartRecognize(StartText());
}

void WhisperEngine::HandleKws2FinalResult(std::shared_ptr<Message> msg, MsgInfo &info)
{
    if (mIsCancelling || State() == STATE_CANCELLED) {
        LOGI("canceled, ignore kws2 result");
        return;
    }
    HandleKws2JsonResult(msg->mStrArg);
    if (mKws2Success) {
        LOGI("kws2 recognize success, channel:%{public}d, score:%{public}f", mKws2Channel,
            static_cast<double>(mKws2Score));
    } else {
        LOGI("kws2 recognize fail, channel:%{public}d, score:%{public}f", mKws2Channel,
            static_cast<double>(mKws2Score));
    }
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->StopRecognize();
    }
    SetState((State() & ~(STATE_RECOGNIZING | STATE_KWS2_DONE)) | STATE_KWS2_DONE);
    HandleCompleteResult(info);
    mKws2Adapter->EnableSkipFrameMode(false);
}

void WhisperEngine::HandleKws2JsonResult(const std::string &text)
{
    Json::Value root;
    if (!StringUtil::ParseJsonStr(text, root)) {
        mKws2Success = false;
        mKws2ResultType = KWS_RESULT_FAILURE;
        LOGI("kws2 result parse failed");
        return;
    }
    std::string resultType = StringMember(root, KWS_RESULT_TYPE);
    if (resultType == KWS_RESULT_WAKEUP) {
        HandleWakeupJson(root);
    } else {
        mKws2Success = false;
        mKws2ResultType = resultType;
        LOGI("kws2 failed: %{public}s", resultType.c_str());
    }
    mKws2Channel = IntMember(root, KWS_CHANNEL);
    mKws2Score = FloatMember(root, KWS_SCORE);
}

void WhisperEngine::HandleWakeupJson(const Json::Value &result)
{
    mKws2Success = true;
    mKws2ResultType = StringMember(result, KWS_PINYIN);
    mKws2Word = StringMember(result, KWS_WORD);
    if (mParams->mPhrase == DEFAULT_WAKEUP_WORD && mScene == MULTI_SCENE_NORMAL && mKws2Word != DEFAULT_WAKEUP_WORD) {
        mKws2Success = false;
        LOGI("kws2 fail, unconfident word:%{public}s", mKws2Word.c_str());
        return;
    }
    LOGI("kws2 success");
}

void WhisperEngine::HandleCompleteResult(MsgInfo &info)
{
    info.mEvent = EVENT_WAKEUP_RESULT;
    HandleKws2Success(info);
    HandleReportInfo(info);
    SetState(STATE_RESULT_DONE);
}

void WhisperEngine::HandleKws2Success(MsgInfo &info)
{
    if (!mKws2Success) {
        return;
    }
    info.mArg1 = 1;
    if (mKws2Word != mParams->mPhrase && mScene != MULTI_SCENE_NORMAL && mFeatures.GetFeature(FEATURE_NO_HOTWORD)) {
        info.mArg1 = 0;
        info.mArg2 = ERR_CMD_WORD_REFUSED;
    }
}

void WhisperEngine::HandleReportInfo(MsgInfo &info)
{
    info.mStrArg = FixedReport().toStyledString();
}

}  // namespace Wakeup
}  // namespace AudioEngine
