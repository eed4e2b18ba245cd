// The worker "WakeupEngThread": message dispatch, the initialisation answers and the start of a
// recognition, and the delivery of events to the host.
#include <sys/prctl.h>

#include <exception>

#include "config/constants/default_wakeup_word.h"
#include "config/multi_scene_type.h"
#include "engine/wakeup_engine_log.h"
#include "memory_optimizer.h"
#include "report/cloud_reporter_base.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

namespace {
constexpr uint32_t RECOGNIZE_WARN_MS = 800;

bool IsContinuousScene(int scene)
{
    return scene == MULTI_SCENE_4 || scene == MULTI_SCENE_HIGH_POWER || scene == MULTI_SCENE_APP;
}
}  // namespace

void *WakeupEngine::WakeupEngineThreadMain(void *engine)
{
    if (engine == nullptr) {
        LOGE("start wakeup engine thread failed, null ptr");
        return nullptr;
    }
    auto *self = static_cast<WakeupEngine *>(engine);
    std::shared_ptr<MessageQueue> queue;
    {
        AutoLock lock(&self->mEngineLock);
        queue = self->mMsgQueue;
    }
    if (queue == nullptr) {
        LOGE("wakeup msgq is null ptr");
        return nullptr;
    }
    (void)prctl(PR_SET_NAME, "WakeupEngThread");
    bool exit = false;
    while (!exit) {
        std::shared_ptr<Message> msg = queue->ReceiveMsg();
        MsgInfo info;
        uint32_t recognizeMs = 0;
        self->ProcessWakeupEvents(msg, info, exit, recognizeMs);
        self->DeliverEvent(info, recognizeMs);
    }
    return nullptr;
}

void WakeupEngine::ProcessWakeupEvents(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit,
    uint32_t &recognizeMs)
{
    AutoLock lock(&mEngineLock);
    try {
        DispatchMessage(std::move(msg), info, exit);
    } catch (const std::exception &) {
        LOGE("process event error");
    } catch (...) {
        LOGE("process event error");
    }
    if (info.mEvent == EVENT_WAKEUP_RESULT) {
        // Read here, under the lock: Start restarts the timer on the host's thread.
        recognizeMs = mRecognizeTimer.TimeElapseMs();
    }
}

void WakeupEngine::DispatchMessage(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit)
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
        case KWS2_NOTIFY_GET_BORDER:
            HandleKws2GetBorder(msg);
            break;
        default:
            HandleCustomKws2Events(msg, info);
            break;
    }
}

bool WakeupEngine::NeedToNotify(int event) const
{
    if (event == 0) {
        return false;
    }
    uint32_t state = State();
    if (mListener == nullptr || (state & STATE_RELEASED) != 0) {
        LOGW("can not send msg, engine state:%{public}u", state);
        return false;
    }
    if (event == EVENT_INIT_RESULT) {
        return true;
    }
    if ((state & STATE_CANCELLED) != 0) {
        LOGW("in state:%{public}u, no need to send msg:%{public}d", state, event);
        return false;
    }
    return true;
}

void WakeupEngine::DeliverEvent(const MsgInfo &info, uint32_t recognizeMs)
{
    if (info.mEvent == EVENT_WAKEUP_RESULT) {
        if (recognizeMs > RECOGNIZE_WARN_MS) {
            LOGW("recognizeTime:%{public}f too long", static_cast<double>(recognizeMs));
        }
        Speech::Utils::MemoryOptimizer::ForcePurgeThreadCache();
    }
    if (!NeedToNotify(info.mEvent)) {
        return;
    }
    const char *text = info.mStrArg.empty() ? nullptr : info.mStrArg.c_str();
    mListener->OnEvent(info.mEvent, info.mArg1, info.mArg2, text, info.mFloatArg);
    if (info.mEvent == EVENT_INIT_RESULT) {
        LOGI("init done msg sent");
        mInitResultSent = true;
    }
}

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

void WakeupEngine::HandleKws2InitComplete(std::shared_ptr<Message> msg, MsgInfo &info)
{
    info.mEvent = EVENT_INIT_RESULT;
    if (msg->mArg2 != 0) {
        LOGE("Init kws2 failed");
        info.mArg2 = ERR_KWS2_INIT_FAILED;
    } else if (!mKws2Manager.CheckPhrase()) {
        LOGE("Check phrase failed");
        info.mArg2 = ERR_KWS2_INIT_FAILED;
    } else {
        info.mArg1 = 1;
        info.mArg2 = ERR_OK;
        SetState(STATE_INITIALIZED);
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
    SetState(STATE_FAILED);
    info.mArg1 = 0;
}

void WakeupEngine::HandleStartRecognize(std::shared_ptr<Message> msg)
{
    // A start overtaken by a cancel or a release must not restart the recognition.
    if (HasState(STATE_RELEASED) || static_cast<uint32_t>(msg->mArg1) != mCancelCount) {
        LOGI("start cancelled before it was handled, engine state(%{public}x)", State());
        return;
    }
    SetState(STATE_RECOGNIZING);
    ProcNnetModel(0);
    mKws2Manager.Start(mFeatures, mSensibility);
    if (!IsContinuousScene(mScene) && mCloudReporter != nullptr) {
        mCloudReporter->Init(mParams->mPhrase, mWritePcmBufferSize);
        mCloudReporter->SetInfo("toneScore1", Json::Value(mEngineConfInfo.mWakeupSpes));
        mCloudReporter->SetInfo("toneScore2", Json::Value(mEngineConfInfo.mLocation));
        mCloudReporter->SetInfo("toneScore3", Json::Value(mSensibility));
    }
    mKws2Manager.SetSupportUnconfWord(mScene == MULTI_SCENE_NORMAL && mParams->mPhrase == DEFAULT_WAKEUP_WORD);
    mWakeupDebug.CreateDebugPcmForWakeup(mParams->mWorkPath);
    if (!mWakeupDebug.HandlePcmForBeta(mParams->mVprDataPath)) {
        mWakeupDebug.ClearBetaData();
    }
}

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
