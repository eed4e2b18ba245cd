// The whisper engine's worker "WhisperThread": initialisation answers, the start of a
// recognition and the decision from the keyword result alone.
#include "config/constants/default_wakeup_word.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "engine/engine_ops.h"
#include "engine/report_fields.h"
#include "kws/kws2_adapter.h"
#include "utils/wakeup_log.h"
#include "whisper_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

namespace {
constexpr const char *LOG_TAG = "VQX WhisperEngine";
// An init notice moves the state only before the first recognition starts.
constexpr uint32_t STATE_INIT_NOTICE_APPLIES = STATE_INITIALIZING | STATE_INITIALIZED;

// Built from constants alone, so the report does not depend on the word, score or channel of the
// recognition it accompanies.
Json::Value FixedReport()
{
    Json::Value report;
    report["CmdWords"] = "";
    report[VPR_INFO] = "N/A";
    report[VEX_EVENT_LEARN_INFO] = "N/A";
    report[VEX_EVENT_VPR_INFO] = "N/A";
    report["KeyWords"] = DEFAULT_WAKEUP_WORD;
    // Indexing with a new key creates the nested object, so it needs no separate setup.
    report[VEX_EVENT_WAKEUP_INFO]["Result"] = 0;
    report[VEX_EVENT_WAKEUP_INFO]["KeyWords"] = DEFAULT_WAKEUP_WORD;
    report[VEX_EVENT_WAKEUP_INFO]["Scene"] = MULTI_SCENE_WHISPER;
    return report;
}
}  // namespace

void *WhisperEngine::WhisperEngineThreadMain(void *engine)
{
    static const EngineTexts texts = {LOG_TAG, "WhisperThread", "start whisper engine thread failed, null ptr",
        "whisper msgq is null ptr"};
    return EngineOps<WhisperEngine>::ThreadMain(engine, texts);
}

void WhisperEngine::ProcessWakeupEvents(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit,
    uint32_t &recognizeMs)
{
    EngineOps<WhisperEngine>::ProcessEvents(*this, std::move(msg), info, exit, recognizeMs, LOG_TAG);
}

void WhisperEngine::NoteDelivered(const MsgInfo &info)
{
    (void)info;
}

void WhisperEngine::DispatchMessage(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit)
{
    // Keyword engine notices are split off first, so the switch below reads mWhat only as a
    // message of the engine itself.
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
            // The thread is not ended here; the flag travels back to the caller.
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
        case KWS2_NOTIFY_FINAL_RESULT:
            HandleKws2FinalResult(msg, info);
            break;
        default:
            // Shared events are tried first; what is left is only logged and leaves the state
            // alone.
            if (!EngineOps<WhisperEngine>::PassThroughKws2Event(msg->mWhat, info)) {
                LOGI("undefined msg:%{public}d", static_cast<int>(msg->mWhat));
            }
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
        // DispatchMessage ignores the return value, so this failure reaches the host through info.
        // When the engine accepts the init, info stays untouched and the outcome follows with
        // KWS2_NOTIFY_INIT_COMPLETE.
        info.mEvent = EVENT_INIT_RESULT;
        info.mArg1 = 0;
        info.mArg2 = ERR_KWS2_INIT_FAILED;
        return ERR_INIT_FAILED;
    }
    return ERR_OK;
}

// A zero mArg2 means success. The event is filled in before the state is checked, so a late notice
// still carries its result and only the state change is skipped.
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
    if (!EngineOps<WhisperEngine>::StartStillWanted(*this, *msg, LOG_TAG)) {
        return;
    }
    // From this state on WritePCM passes audio to the adapter instead of dropping it.
    SetState(STATE_RECOGNIZING);
    mKws2Adapter->EnableDBNorm(0);
    // Holds for one recognition: HandleKws2FinalResult switches it off again at its end.
    mKws2Adapter->EnableSkipFrameMode(true);
    mKws2Adapter->StartRecognize(StartText());
}

// A cancelled result is dropped before it can change any field. Otherwise the text is parsed
// first, because the log line and the decision in HandleCompleteResult both work from the members
// that parsing fills.
void WhisperEngine::HandleKws2FinalResult(std::shared_ptr<Message> msg, MsgInfo &info)
{
    if (EngineOps<WhisperEngine>::Kws2Cancelled(*this, LOG_TAG)) {
        return;
    }
    HandleKws2JsonResult(msg->mStrArg);
    EngineOps<WhisperEngine>::LogKws2Outcome(*this, LOG_TAG);
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->StopRecognize();
    }
    // Removes both bits and sets KWS2_DONE again while other bits are kept; RECOGNIZING alone thus
    // becomes KWS2_DONE alone. HandleCompleteResult then moves on to RESULT_DONE, from which
    // InternalStart accepts a new start.
    SetState((State() & ~(STATE_RECOGNIZING | STATE_KWS2_DONE)) | STATE_KWS2_DONE);
    HandleCompleteResult(info);
    mKws2Adapter->EnableSkipFrameMode(false);
}

// A wakeup sets word, type and success; any other kind counts as no success. A readable result of
// either sort also updates channel and score, while an unreadable one leaves them as they were.
void WhisperEngine::HandleKws2JsonResult(const std::string &text)
{
    Json::Value root;
    Kws2ResultKind kind = ParseKws2Result(LOG_TAG, text, root, mKws2ResultType);
    if (kind == Kws2ResultKind::WAKEUP) {
        HandleWakeupJson(root);
    } else {
        mKws2Success = false;
    }
    if (kind == Kws2ResultKind::UNREADABLE) {
        return;
    }
    mKws2Channel = IntMember(root, KWS_CHANNEL);
    mKws2Score = FloatMember(root, KWS_SCORE);
}

void WhisperEngine::HandleWakeupJson(const Json::Value &result)
{
    mKws2Success = true;
    // Replaces the type that ParseKws2Result was given to fill.
    mKws2ResultType = StringMember(result, KWS_PINYIN);
    mKws2Word = StringMember(result, KWS_WORD);
    // The word must be stored first, since the rule judges it. Its verdict replaces the success
    // set above, so a recognised word can still be turned down.
    mKws2Success = PassesDefaultWordRule(LOG_TAG, mParams->mPhrase, mScene, mKws2Word);
}

// Also runs for an unsuccessful recognition: the host gets the event and the report either way,
// and mArg1 is set to 1 only for an accepted word.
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
    // All three conditions are needed to refuse. If the phrase is A and the word is B,
    // MULTI_SCENE_NORMAL accepts it with mArg1 1. Another scene with FEATURE_NO_HOTWORD on gives
    // mArg1 0 and ERR_CMD_WORD_REFUSED, while with the feature off it is accepted.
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
