// The worker "WakeupEngThread": message dispatch, the initialisation answers and the start of a
// recognition, and the delivery of events to the host.
#include "config/constants/default_wakeup_word.h"
#include "config/multi_scene_type.h"
#include "engine/engine_ops.h"
#include "engine/wakeup_engine_log.h"
#include "report/cloud_reporter_base.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

namespace {
// Mask of the two states in which an init answer may still move the engine on. In other states the
// answer is reported but the state stays.
constexpr uint32_t STATE_INIT_NOTICE_APPLIES = STATE_INITIALIZING | STATE_INITIALIZED;

// Scenes for which HandleStartRecognize does not set up the cloud reporter.
bool IsContinuousScene(int scene)
{
    return scene == MULTI_SCENE_4 || scene == MULTI_SCENE_HIGH_POWER || scene == MULTI_SCENE_APP;
}
}  // namespace

void *WakeupEngine::WakeupEngineThreadMain(void *engine)
{
    static const EngineTexts texts = {LOG_TAG, "WakeupEngThread", "start wakeup engine thread failed, null ptr",
        "wakeup msgq is null ptr"};
    return EngineOps<WakeupEngine>::ThreadMain(engine, texts);
}

void WakeupEngine::ProcessWakeupEvents(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit,
    uint32_t &recognizeMs)
{
    EngineOps<WakeupEngine>::ProcessEvents(*this, std::move(msg), info, exit, recognizeMs, LOG_TAG);
}

// Remembers that the host has its init result; other events leave the flag alone.
void WakeupEngine::NoteDelivered(const MsgInfo &info)
{
    if (info.mEvent == EVENT_INIT_RESULT) {
        mInitResultSent = true;
    }
}

void WakeupEngine::DispatchMessage(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit)
{
    // The source is tested before mWhat, so mWhat is read as an engine message only when neither
    // the keyword nor the voice-print engine sent it.
    if (msg->mSource == Speech::Utils::MSG_SOURCE_KWS2) {
        HandleKws2Events(msg, info);
        return;
    }
    if (msg->mSource == Speech::Utils::MSG_SOURCE_VPR_WAKEUP) {
        HandleVprEvents(msg, info);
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
        case MSG_REPORT_PCM:
            HandleReportPcm(msg->mArg1, msg->mArg2);
            break;
        default:
            ProcessCustomEvents(msg, info);
            break;
    }
}

void WakeupEngine::HandleKws2Events(std::shared_ptr<Message> msg, MsgInfo &info)
{
    switch (msg->mWhat) {
        case KWS2_NOTIFY_INIT_COMPLETE:
            HandleKws2InitComplete(msg, info);
            break;
        case KWS2_NOTIFY_FINAL_RESULT:
            HandleKws2FinalResult(msg, info);
            break;
        case KWS2_NOTIFY_GET_BORDER:
            HandleKws2GetBorder(msg);
            break;
        default:
            // PassThroughKws2Event gets the first look, and only what it declines goes on to the
            // custom hook.
            if (!EngineOps<WakeupEngine>::PassThroughKws2Event(msg->mWhat, info)) {
                HandleCustomKws2Events(msg, info);
            }
            break;
    }
}

bool WakeupEngine::NeedToNotify(int event) const
{
    return EngineNeedToNotify(LOG_TAG, State(), mListener != nullptr, event);
}

// Success only means that the init was accepted: info stays untouched here and the outcome follows
// with KWS2_NOTIFY_INIT_COMPLETE. A failure is put into info straight away, because
// DispatchMessage drops the return value.
int WakeupEngine::DoProcessInit(MsgInfo &info)
{
    if (!mKws2Manager.ProcessInit(mFeatures, mParams, mMsgQueue, mListener)) {
        SetState(STATE_FAILED);
        info.mEvent = EVENT_INIT_RESULT;
        info.mArg1 = 0;
        info.mArg2 = ERR_KWS2_INIT_FAILED;
        return ERR_INIT_FAILED;
    }
    return ERR_OK;
}

// Three checks must pass in turn: a zero mArg2, the phrase check and the voice-print init. The
// host gets mArg1 1 with ERR_OK, or mArg1 0 with an error code. The event is filled in whatever
// the state; only the state change depends on applies.
void WakeupEngine::HandleKws2InitComplete(std::shared_ptr<Message> msg, MsgInfo &info)
{
    info.mEvent = EVENT_INIT_RESULT;
    // A late notice must not reset an engine that was cancelled, and maybe started, meanwhile.
    const bool applies = HasState(STATE_INIT_NOTICE_APPLIES);
    if (!applies) {
        LOGI("init notice in state(%{public}x) leaves the state", State());
    }
    if (msg->mArg2 != 0) {
        LOGE("Init kws2 failed");
        info.mArg2 = ERR_KWS2_INIT_FAILED;
    } else if (!mKws2Manager.CheckPhrase()) {
        LOGE("Check phrase failed");
        info.mArg2 = ERR_KWS2_INIT_FAILED;
    } else {
        // Success is entered before the voice-print init. If that init fails, the tail of the
        // method takes it back: mArg2 becomes ERR_VPR_INIT_FAILED, mArg1 returns to 0 and
        // INITIALIZED gives way to FAILED.
        info.mArg1 = 1;
        info.mArg2 = ERR_OK;
        if (applies) {
            SetState(STATE_INITIALIZED);
        }
        LOGI("Init kws2 succ");
        if (VprInitEngine() == 0) {
            if (!mCloudReportDelta.empty()) {
                mKws2Manager.SetJsonParams(mCloudReportDelta.toStyledString());
            }
            return;
        }
        LOGE("init vpr faild");
        info.mArg2 = ERR_VPR_INIT_FAILED;
    }
    if (applies) {
        SetState(STATE_FAILED);
    }
    info.mArg1 = 0;
}

void WakeupEngine::HandleStartRecognize(std::shared_ptr<Message> msg)
{
    // A start that is no longer wanted leaves before the state, the gate or the keyword engine is
    // touched here.
    if (!EngineOps<WakeupEngine>::StartStillWanted(*this, *msg, LOG_TAG)) {
        return;
    }
    SetState(STATE_RECOGNIZING);
    // Closes the previous recognition in the gate: an answer it is still owed will come back as
    // EARLIER, and its kept request is dropped, so neither is credited to the new recognition.
    mVprGate.EndRecognition();
    ProcNnetModel(0);
    mKws2Manager.Start(mFeatures, mSensibility);
    // Reporting is optional: with a continuous scene or a null reporter the recognition goes on
    // without it.
    if (!IsContinuousScene(mScene) && mCloudReporter != nullptr) {
        mCloudReporter->Init(mParams->mPhrase, mWritePcmBufferSize);
        mCloudReporter->SetInfo("toneScore1", Json::Value(mEngineConfInfo.mWakeupSpes));
        mCloudReporter->SetInfo("toneScore2", Json::Value(mEngineConfInfo.mLocation));
        mCloudReporter->SetInfo("toneScore3", Json::Value(mSensibility));
    }
    // Set on each start that gets this far, so the choice made for an earlier scene or phrase does
    // not linger.
    mKws2Manager.SetSupportUnconfWord(mScene == MULTI_SCENE_NORMAL && mParams->mPhrase == DEFAULT_WAKEUP_WORD);
    mWakeupDebug.CreateDebugPcmForWakeup(mParams->mWorkPath);
    if (!mWakeupDebug.HandlePcmForBeta(mParams->mVprDataPath)) {
        mWakeupDebug.ClearBetaData();
    }
}

// Leaves info untouched, so a message without a case in DispatchMessage produces nothing here.
void WakeupEngine::ProcessCustomEvents(std::shared_ptr<Message> msg, MsgInfo &info)
{
    (void)msg;
    (void)info;
}

void WakeupEngine::HandleCustomKws2Events(std::shared_ptr<Message> msg, MsgInfo &info)
{
    (void)msg;
    (void)info;
}

void WakeupEngine::CustomInit()
{
}

}  // namespace Wakeup
}  // namespace AudioEngine
