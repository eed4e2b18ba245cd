/*
 * Runs the two threads of the enrolment engine and the steps they carry out. The worker takes
 * messages from mMsgQueue, drops those of an ended generation, handles the rest under mEngineLock
 * and calls the listener only after unlocking. The pruner has its own queue, does the long lexicon
 * and pruning work without mEngineLock, and reports back with a message that names its generation.
 * mSettingsLock covers the queue pointers, features and library adapter shared by the two threads.
 * A thread must have its queue before it runs, and both must be joined before the queues are
 * dropped.
 */
#include <pthread.h>
#include <sys/prctl.h>

#include <ctime>

#include <cmath>

#include "auto_lock.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "wakeup_engine.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "kws/local_asr_engine_listener.h"
#include "report/cloud_reporter_base.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
// Linux keeps 15 characters of a thread name plus the terminator; this one has exactly 15, so a
// longer name would be cut.
const char *const WORKER_NAME = "EnrollEngThread";
// Sent both when the recognizer is initialised and when a recognition starts, so the two requests
// must carry the same value.
constexpr int32_t ENROLL_SCENARIO_TYPE = 7;
// Scores closer to 0 than this count as zero in HandleAsrFail, since a float result need not be
// exactly 0.
constexpr float ZERO_SCORE_LIMIT = 1e-6f;
// 50 ms: how long JoinPruner waits for the thread before it sends the cancel again.
constexpr long PRUNER_CANCEL_INTERVAL_NS = 50000000;
constexpr long NS_PER_SECOND = 1000000000;

std::shared_ptr<MessageQueue> MakeQueue()
{
    return MakeSharedNoThrow<MessageQueue>(ENROLL_QUEUE_CAPACITY);
}

// A thread with its queue, or neither.
bool StartThread(std::shared_ptr<MessageQueue> &queue, pthread_t &thread, void *(*main)(void *), void *engine,
    int &result)
{
    // The queue is made in a local first, so a failed allocation leaves the caller's pointer as it
    // was; result is then -1, while a failed pthread_create gives its own error number.
    std::shared_ptr<MessageQueue> made = MakeQueue();
    if (made == nullptr) {
        result = -1;
        return false;
    }
    // The thread's main function looks this pointer up and ends at once when it is null, so it is
    // set before the thread is created and taken back if creation fails.
    queue = made;
    result = pthread_create(&thread, nullptr, main, engine);
    if (result != 0) {
        queue = nullptr;
        return false;
    }
    return true;
}

// Goes past the queue's capacity, because a full queue that refused the exit message would leave
// the join in StopWorkers waiting for a thread that never ends.
void PostExit(const std::shared_ptr<MessageQueue> &queue)
{
    std::shared_ptr<Message> exitMsg = MakeSharedNoThrow<Message>(MSG_ENROLL_EXIT);
    if (queue != nullptr && !queue->SendMsgPastCapacity(exitMsg)) {
        LOGE("send exit msg failed");
    }
}
}  // namespace

// Leaves either a running worker with its queue or a null mMsgQueue. A worker that is already
// running is kept, so repeated calls start no second thread.
bool EnrollEngine::StartWorker()
{
    // FailForException sets the mark when a worker is about to return. Reading and clearing it in
    // one step means that an ended worker is joined once, and dropping its queue below makes the
    // rest of this method start a new one.
    if (mWorkerEnded.exchange(false) && mThreadStarted) {
        // The old worker has ended on an exception; its queue goes with it.
        (void)pthread_join(mThread, nullptr);
        mThreadStarted = false;
        AutoLock lock(&mSettingsLock);
        mMsgQueue = nullptr;
    }
    if (mMsgQueue != nullptr) {
        return true;
    }
    int result = 0;
    // Held across the thread start: RunWorker first takes this lock to fetch its queue, so the new
    // thread cannot go on until mMsgQueue, mThread and mThreadStarted are all written.
    AutoLock lock(&mSettingsLock);
    mThreadStarted = StartThread(mMsgQueue, mThread, EnrollEngineThreadMain, this, result);
    if (!mThreadStarted) {
        LOGE("create enroll engine thread failed, %{public}d", result);
    }
    return mThreadStarted;
}

bool EnrollEngine::StartPruner()
{
    // StartThread leaves a thread with its queue or neither, so a non-null queue means that the
    // pruner has already been started.
    if (mAcPrunerQueue != nullptr) {
        return true;
    }
    int result = 0;
    AutoLock lock(&mSettingsLock);
    mAcPrunerThreadStarted = StartThread(mAcPrunerQueue, mAcPrunerThread, AcPrunerThreadMain, this, result);
    if (!mAcPrunerThreadStarted) {
        LOGE("create acPruner thread failed, %{public}d", result);
    }
    return mAcPrunerThreadStarted;
}

// Called by Release without the engine lock: the workers need it to finish their message.
void EnrollEngine::StopWorkers()
{
    // These copies keep both queues alive through the loop. The worker is joined first, and the
    // pruner may still post its MSG_AC_PRUNE_DONE to the worker's queue after that.
    std::shared_ptr<MessageQueue> queues[] = {mMsgQueue, mAcPrunerQueue};
    bool *started[] = {&mThreadStarted, &mAcPrunerThreadStarted};
    pthread_t threads[] = {mThread, mAcPrunerThread};
    for (size_t i = 0; i < 2; ++i) {
        PostExit(queues[i]);
        if (!*started[i]) {
            continue;
        }
        // Index 0 is the worker, which ends by itself once it takes the exit message. The pruner
        // may be deep in a library call, so it also needs cancelling while it is waited for.
        if (i == 0) {
            (void)pthread_join(threads[i], nullptr);
        } else {
            JoinPruner(threads[i]);
        }
        *started[i] = false;
    }
    mWorkerEnded = false;
    // Taken only after the joins: both threads use this lock while finishing their work, and
    // holding it earlier would block them and this call for good.
    AutoLock lock(&mSettingsLock);
    mMsgQueue = nullptr;
    mAcPrunerQueue = nullptr;
}

// A cancel that reaches the library before its build or pass has begun is lost: it is sent
// again until the pruner thread has ended.
void EnrollEngine::JoinPruner(pthread_t thread)
{
    std::shared_ptr<Kws2Adapter> adapter;
    {
        // Copied under the lock and used without it, so the wait below does not keep the pruner
        // from reading settings under the same lock.
        AutoLock lock(&mSettingsLock);
        adapter = mKws2Adapter;
    }
    while (true) {
        struct timespec deadline = {};
        if (clock_gettime(CLOCK_REALTIME, &deadline) != 0) {
            (void)pthread_join(thread, nullptr);
            return;
        }
        // pthread_timedjoin_np takes an absolute CLOCK_REALTIME time, not a duration, so the
        // deadline is worked out afresh in each round.
        deadline.tv_nsec += PRUNER_CANCEL_INTERVAL_NS;
        // tv_nsec must stay below one second. From 980000000 the sum is 1030000000, which becomes
        // one more second and 30000000 ns.
        if (deadline.tv_nsec >= NS_PER_SECOND) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= NS_PER_SECOND;
        }
        if (pthread_timedjoin_np(thread, nullptr, &deadline) == 0) {
            return;
        }
        // Reached only when the thread did not end within the interval, so a pruner that stops
        // promptly gets no cancel from here. Both calls are made because the thread may be pruning
        // or building a lexicon.
        mAcPruner.Cancel();
        if (adapter != nullptr) {
            adapter->CancelUpdateLexicon();
        }
    }
}

void *EnrollEngine::EnrollEngineThreadMain(void *engine)
{
    if (engine == nullptr) {
        LOGE("start enroll engine thread failed, null ptr");
        return nullptr;
    }
    static_cast<EnrollEngine *>(engine)->RunWorker();
    return nullptr;
}

// Loops until an exit message or an exception. Each message gets a fresh MsgInfo, is checked
// against the current generation and handled under the engine lock, and its event is delivered
// after the lock is released.
void EnrollEngine::RunWorker()
{
    std::shared_ptr<MessageQueue> queue;
    {
        AutoLock lock(&mSettingsLock);
        queue = mMsgQueue;
    }
    if (queue == nullptr) {
        LOGE("enroll msgq is null ptr");
        return;
    }
    (void)prctl(PR_SET_NAME, WORKER_NAME);
    // The generation begun by the last generation message taken from this queue.
    uint32_t queueGeneration = 0;
    bool exit = false;
    while (!exit) {
        MsgInfo info;
        std::shared_ptr<Message> msg = queue->ReceiveMsg();
        if (msg == nullptr) {
            continue;
        }
        // Raises the generation for the messages queued behind it. If the engine has gone from
        // generation 2 to 3, messages are still counted as 2 and dropped until the message
        // carrying 3 is taken.
        if (IsOwnMessage(*msg, MSG_ENROLL_NEW_GENERATION)) {
            queueGeneration = static_cast<uint32_t>(msg->mArg1);
            continue;
        }
        uint32_t generation = GenerationOf(*msg, queueGeneration);
        // The generation is compared with the lock held, because a new one is begun under the same
        // lock; a message that passes the check therefore stays current until it has been handled.
        pthread_mutex_lock(&mEngineLock);
        // The exit message is let through whatever its generation, since it is posted untagged and
        // the thread must still end after a cancel.
        if (!IsCurrent(generation) && !IsOwnMessage(*msg, MSG_ENROLL_EXIT)) {
            pthread_mutex_unlock(&mEngineLock);
            LOGI("message %{public}u from source %{public}d of an ended enrolment dropped",
                static_cast<unsigned>(msg->mWhat), static_cast<int>(msg->mSource));
            continue;
        }
        try {
            ProcessEvents(msg, info, exit);
        } catch (...) {
            LOGE("Exception raised while process event");
            // Still under the lock: no Init may keep or join this worker before it is marked ended.
            MsgInfo failure = FailForException(*msg, generation);
            std::shared_ptr<EnrollEngineListener> listener = mListener;
            pthread_mutex_unlock(&mEngineLock);
            // The generation is compared again because the lock is free by now and a new enrolment
            // may have begun. The thread then returns, and StartWorker or StopWorkers joins it.
            if (failure.mEvent != 0 && listener != nullptr && IsCurrent(generation)) {
                listener->OnEvent(failure.mEvent, 0, failure.mArg2, "", 0.0f);
            }
            return;
        }
        // Pending flags are cleared and the listener is copied before unlocking. The callback then
        // runs without the engine lock, so it can call back into the engine without meeting a lock
        // held by this thread.
        NoteResult(info);
        std::shared_ptr<EnrollEngineListener> listener = mListener;
        pthread_mutex_unlock(&mEngineLock);
        DeliverEvent(listener, info, generation);
    }
}

void EnrollEngine::DeliverEvent(const std::shared_ptr<EnrollEngineListener> &listener, const MsgInfo &info,
    uint32_t generation)
{
    // Checked again after the unlock: a cancel, a release or a new enrolment may have come between
    // handling and delivery, and its caller should not hear of the old one. Event 0 means that the
    // message had nothing to report.
    if (info.mEvent != 0 && listener != nullptr && IsCurrent(generation) && DeliversEvents(mState.load())) {
        listener->OnEvent(info.mEvent, info.mArg1, info.mArg2, info.mStrArg.c_str(), info.mFloatArg);
    }
}

// Engine lock held. The worker ends after an exception; the host still gets the answer it waits
// for, unless an enrolment begun since the message was taken owns the engine now.
MsgInfo EnrollEngine::FailForException(const Message &msg, uint32_t generation)
{
    mWorkerEnded = true;
    MsgInfo info;
    // Read before FailUnlessStopped overwrites it, because the choice below needs to know whether
    // an init was still running.
    int32_t state = mState.load();
    if (!IsCurrent(generation) || !FailUnlessStopped()) {
        return info;
    }
    bool fromKws = msg.mSource == Speech::Utils::MSG_SOURCE_KWS2;
    bool fromVpr = msg.mSource == Speech::Utils::MSG_SOURCE_VPR_ENROLL;
    info.mArg2 = ERR_FAILED;
    // Codes are compared together with their source, as the same number can mean something else
    // from another sender. Any message that throws while the engine is initialising ends the init,
    // whatever its own kind.
    if ((fromKws && msg.mWhat == KWS2_NOTIFY_INIT_COMPLETE) || (!fromKws && !fromVpr && msg.mWhat == MSG_INIT) ||
        (state & ENROLL_STATE_INITIALIZING) != 0) {
        info.mEvent = ENROLL_EVENT_INIT_RESULT;
        info.mArg2 = ERR_INIT_FAILED;
    } else if ((fromKws && msg.mWhat == KWS2_NOTIFY_FINAL_RESULT) ||
        (fromVpr && msg.mWhat == VPR_NOTIFY_ENROLL_COMPLETE)) {
        info.mEvent = ENROLL_EVENT_UTTERANCE_RESULT;
    } else if ((fromVpr && (msg.mWhat == VPR_NOTIFY_COMMIT_COMPLETE || msg.mWhat == VPR_NOTIFY_FINAL_RESULT)) ||
        (!fromKws && !fromVpr && msg.mWhat == MSG_COMMIT)) {
        // The commit answer goes out with both arguments 0, unlike the utterance answer, which
        // keeps ERR_FAILED in mArg2.
        info.mEvent = ENROLL_EVENT_COMMIT_RESULT;
        info.mArg2 = 0;
    }
    // Clears the pending flag that belongs to the chosen event. When no case matched, mEvent stays
    // 0: the engine has failed, but RunWorker calls no listener.
    NoteResult(info);
    return info;
}

void *EnrollEngine::AcPrunerThreadMain(void *engine)
{
    if (engine == nullptr) {
        LOGE("start ac pruner thread failed, null ptr");
        return nullptr;
    }
    static_cast<EnrollEngine *>(engine)->RunPruner();
    return nullptr;
}

// Takes no engine lock, so lexicon builds and pruning do not hold up the worker. The generation
// comes in mArg1 of each message, and the handlers compare it themselves.
void EnrollEngine::RunPruner()
{
    std::shared_ptr<MessageQueue> queue;
    {
        AutoLock lock(&mSettingsLock);
        queue = mAcPrunerQueue;
    }
    if (queue == nullptr) {
        LOGE("ac msgq is null ptr");
        return;
    }
    while (true) {
        std::shared_ptr<Message> msg = queue->ReceiveMsg();
        if (msg == nullptr) {
            continue;
        }
        if (msg->mWhat == MSG_ENROLL_EXIT) {
            return;
        }
        auto generation = static_cast<uint32_t>(msg->mArg1);
        if (msg->mWhat == MSG_START_MAKE_FST) {
            HandleEventStartMakeFst(generation);
        } else if (msg->mWhat == MSG_START_AC_PRUNE) {
            HandleStartAcPrune(generation);
        } else {
            LOGW("not handled event type %{public}d", static_cast<int>(msg->mWhat));
        }
    }
}

void EnrollEngine::ProcessEvents(std::shared_ptr<Message> msg, MsgInfo &info, bool &exit)
{
    if (msg->mSource == Speech::Utils::MSG_SOURCE_KWS2) {
        HandleKws2Events(msg, info);
    } else if (msg->mSource == Speech::Utils::MSG_SOURCE_VPR_ENROLL) {
        // A standard exception from a VPR answer ends here and the worker goes on. One from the
        // other two branches reaches RunWorker, which fails the engine and ends the thread.
        try {
            HandleVprEvents(msg, info);
        } catch (const std::exception &) {
            LOGE("json logic err");
        }
    } else {
        ProcessEnrollEvents(msg->mWhat, info, exit);
    }
}

void EnrollEngine::HandleKws2Events(std::shared_ptr<Message> msg, MsgInfo &info)
{
    // The PASS notices are passed to the listener as a bare event code; the init and final results
    // change engine state and have their own handlers.
    switch (msg->mWhat) {
        case KWS2_NOTIFY_INIT_COMPLETE:
            HandleKws2InitCompleteEvent(msg, info);
            break;
        case KWS2_NOTIFY_PASS_3:
            info.mEvent = ENROLL_EVENT_KWS2_PASS_3;
            break;
        case KWS2_NOTIFY_PASS_6:
            info.mEvent = ENROLL_EVENT_KWS2_PASS_6;
            break;
        case KWS2_NOTIFY_FINAL_RESULT:
            HandleKws2RecognizeCompleteEvent(msg, info);
            break;
        case KWS2_NOTIFY_PASS_12:
            info.mEvent = ENROLL_EVENT_KWS2_PASS_12;
            break;
        default:
            break;
    }
}

void EnrollEngine::HandleVprEvents(std::shared_ptr<Message> msg, MsgInfo &info)
{
    switch (msg->mWhat) {
        case VPR_NOTIFY_ENROLL_COMPLETE:
            HandleVprEnrollComplete(msg->mArg1, info);
            break;
        case VPR_NOTIFY_COMMIT_COMPLETE:
            HandleVprCommitComplete(msg->mArg1, info);
            break;
        case VPR_NOTIFY_FINAL_RESULT:
            HandleVprFinalResult(msg->mArg1, info);
            break;
        default:
            LOGW("Handle Vpr Events,unhandled msg:%{public}d", static_cast<int>(msg->mWhat));
            break;
    }
}

void EnrollEngine::ProcessEnrollEvents(uint32_t id, MsgInfo &info, bool &exit)
{
    switch (id) {
        // The return value is not needed, because a failure is already described in info.
        case MSG_INIT:
            (void)DoProcessInit(info);
            break;
        case MSG_START:
            DoProcessStartEnroll();
            break;
        case MSG_COMMIT:
            DoProcessCommitEnroll(info);
            break;
        case MSG_AC_PRUNE_DONE:
            PostProcAcprun(info);
            break;
        case MSG_ENROLL_EXIT:
            exit = true;
            break;
        default:
            break;
    }
}

// Runs on the worker when the pruner reports its end, and turns mPruneOk into a state change.
// Success replaces only the pruning bits, so VPR_TRAINED with PRUNING becomes VPR_TRAINED with
// PRUNED. Failure replaces the whole state.
void EnrollEngine::PostProcAcprun(MsgInfo &info)
{
    // Without the PRUNING bit nobody waits for this result, for example after a cancel, and it
    // must not change the state.
    if ((mState.load() & ENROLL_STATE_PRUNING) == 0) {
        return;
    }
    if (mPruneOk) {
        ChangeState(ENROLL_STATE_PRUNING | ENROLL_STATE_PRUNED, ENROLL_STATE_PRUNED);
        return;
    }
    info.mEvent = ENROLL_EVENT_PRUNE_FAILED;
    info.mArg1 = ERR_PRUNE_FAILED;
    mState = ENROLL_STATE_FAILED;
}

// Only starts the recognizer's init. On success info stays empty, and the answer comes later as
// KWS2_NOTIFY_INIT_COMPLETE through the listener, which is given the worker's own queue.
int EnrollEngine::DoProcessInit(MsgInfo &info)
{
    std::shared_ptr<Kws2Info> kwsInfo = mKws2Info;
    Json::Value text(Json::objectValue);
    text["acousticsModel"] = mParams->mResPath + WakeupConf::GetApAcousticModelBin();
    text["data_path"] = mParams->mDictPath + WakeupConf::GetPhones();
    text["lexicon_path"] = mParams->mWorkPath + ENROLL_FST_DIR;
    // English resources have a folder of their own: with mResPath "/a" and mLanguageDir "en" the
    // path is "/a/en/". Other languages use mResPath unchanged.
    text["res_path"] = kwsInfo->mLanguage == LANGUAGE_ENGLISH ?
        mParams->mResPath + "/" + kwsInfo->mLanguageDir + "/" : mParams->mResPath;
    text["scenario_type"] = ENROLL_SCENARIO_TYPE;
    std::shared_ptr<LocalAsrEngineListener> listener =
        MakeSharedNoThrow<LocalAsrEngineListener>(mMsgQueue, Speech::Utils::MSG_SOURCE_KWS2);
    // Stays -1 when the listener could not be allocated, so that case takes the same failure path
    // as a refused init.
    int result = -1;
    if (listener != nullptr) {
        // Held for the whole call, so getters such as Params and GetFeatures wait until InitEngine
        // returns.
        AutoLock lock(&mSettingsLock);
        result = mKws2Adapter->InitEngine(text.toStyledString(), listener);
    }
    if (result == 0) {
        return 0;
    }
    LOGE("kws2 init engine fail");
    info.mEvent = ENROLL_EVENT_INIT_RESULT;
    info.mArg1 = 0;
    info.mArg2 = ERR_INIT_FAILED;
    // An init overtaken by cancel or release stays so, and its result is not delivered.
    (void)FailUnlessStopped();
    return -1;
}

void EnrollEngine::DoProcessStartEnroll()
{
    mWakeupDebug.CreateDebugPcmForEnroll(mParams->mWorkPath + ENROLL_DEBUG_PCM_FILE);
    // Only the recognition bits are exchanged. A state of VPR_TRAINED with RECOGNIZED becomes
    // VPR_TRAINED with RECOGNIZING, so training from earlier utterances still counts towards the
    // commit.
    ChangeState(ENROLL_STATE_READY | ENROLL_STATE_RECOGNIZING | ENROLL_STATE_RECOGNIZED, ENROLL_STATE_RECOGNIZING);
    // One copy taken under the lock, so the language and the re-enrol flag used below belong to
    // the same settings.
    FeaturesController features = GetFeatures();
    Json::Value text(Json::objectValue);
    text["half_model"] = mKws2Info->mHalfModel;
    text["language_type"] = features.mLanguage;
    text["scenario_type"] = ENROLL_SCENARIO_TYPE;
    mKws2Adapter->StartRecognize(text.toStyledString());
    {
        AutoLock reportLock(&mReportLock);
        if (mCloudReporter != nullptr) {
            mCloudReporter->CreatePcm(mWritePcmBufferSize);
        }
    }
    HandleStartEnrollForEncryped();
    if (features.mReEnroll && mVprEngine != nullptr) {
        Json::Value reenroll(Json::objectValue);
        reenroll["set_reenroll"] = true;
        (void)mVprEngine->SetParameter(reenroll.toStyledString());
    }
}

void EnrollEngine::DoProcessCommitEnroll(MsgInfo &info)
{
    // When the commit is accepted, info stays empty and the event follows with the VPR engine's
    // own message.
    if (mVprEngine == nullptr || mVprEngine->Commit("") != 0) {
        // No commit answer will come: the commit ends as failed.
        HandleVprFinalResult(ERR_FAILED, info);
    }
}

// Runs on the pruner thread. Its outcome goes into mPruneOk before the run is counted down and the
// worker told, because PostProcAcprun reads the flag when that message arrives.
void EnrollEngine::HandleStartAcPrune(uint32_t generation)
{
    bool current = IsCurrent(generation);
    bool pruned = false;
    if (!current) {
        LOGI("ac prune of an ended enrolment dropped");
    } else {
        try {
            pruned = PruneAcoustic();
        } catch (...) {
            LOGE("start ac prune error");
            pruned = false;
        }
    }
    // A run that outlived its enrolment must not count for the next one.
    if (pruned && IsCurrent(generation)) {
        LOGI("ac prune succ");
        mPruneOk = true;
    }
    // Waiters and the worker learn of the end even when pruning threw.
    --mPruneRuns;
    (void)sem_post(&mPruneSem);
    // A run that was stale from the start has nothing to tell the worker, but it was counted when
    // requested and so had to be counted down above.
    if (!current) {
        return;
    }
    std::shared_ptr<MessageQueue> queue;
    {
        AutoLock lock(&mSettingsLock);
        queue = mMsgQueue;
    }
    (void)PostTagged(queue, MSG_AC_PRUNE_DONE, generation);
}

// Builds the lexicons of the two command scenes, one after the other, on the pruner thread. It
// posts no message: a failed build shows only in the engine state.
void EnrollEngine::HandleEventStartMakeFst(uint32_t generation)
{
    if (!IsCurrent(generation)) {
        LOGI("make fst of an ended enrolment dropped");
        return;
    }
    if (!GetFeature(FEATURE_MULTI_CMDS)) {
        LOGI("not support multi cmds, no need to make fst here");
        return;
    }
    std::shared_ptr<Kws2Info> info;
    {
        AutoLock lock(&mSettingsLock);
        info = mKws2Info;
    }
    for (MultiSceneType scene : {MULTI_SCENE_DRIVE_MODE, MULTI_SCENE_PC_OFFICE}) {
        int32_t state = mState.load();
        bool stopped = state == ENROLL_STATE_FAILED || state == ENROLL_STATE_CANCELLED || state == ENROLL_STATE_RELEASED;
        // Looked at before each scene, so a cancel or release during the first build prevents the
        // second. A failed first build stops it too, through the FAILED state set below.
        if (stopped || mIsCancelling || mIsReleasing || info == nullptr || !IsCurrent(generation)) {
            LOGI("engine state(%{public}x), cancel make fst for AP", state);
            return;
        }
        bool built = false;
        try {
            built = GenLexicon(scene, info->mInsertSilForEnroll);
        } catch (...) {
            built = false;
        }
        if (built) {
            LOGI("make fst for ap %{public}d success", static_cast<int>(scene));
        } else {
            // A build that was cut short because its enrolment ended also comes back as failed,
            // and it must not fail the enrolment that followed.
            if (IsCurrent(generation)) {
                (void)FailUnlessStopped();
            }
            LOGE("make fst for ap %{public}d failed", static_cast<int>(scene));
        }
    }
}

void EnrollEngine::RefreshFeatures()
{
    // Check and changes share one lock hold, so a reader that copies the features sees either the
    // old set or the complete new one.
    AutoLock lock(&mSettingsLock);
    if (!WakeupUtils::NeedRefreshFeatures(mFeatures, mParams->mPhrase)) {
        return;
    }
    mFeatures.SetFeature(FEATURE_LP_DNN_E2E, false);
    mFeatures.SetFeature(FEATURE_KWS_NODES_900, true);
    mFeatures.SetFeature(FEATURE_TOKEN_OPTIMIZATION, false);
    mFeatures.SetFeature(FEATURE_AEC_DNN_E2E, false);
    mFeatures.SetFeature(FEATURE_DRV_DNN_E2E, false);
    mFeatures.SetFeature(FEATURE_PC_DNN_E2E, false);
}

void EnrollEngine::HandleAsrFail(std::string reason, MsgInfo &info)
{
    LOGI("asr fail, reason:%{public}s", reason.c_str());
    try {
        mDebugInfo["KeyWords"] = reason;
        // A score of 0.0000005 is below the limit and gives ERR_ENROLL_ZERO_SCORE; 0.2 or -0.2
        // gives ERR_ENROLL_NOT_RECOGNIZED.
        int32_t code = std::fabs(mAsrScore) < ZERO_SCORE_LIMIT ? ERR_ENROLL_ZERO_SCORE : ERR_ENROLL_NOT_RECOGNIZED;
        mDebugInfo["EnrollErrCode"] = code;
        info.mEvent = ENROLL_EVENT_UTTERANCE_RESULT;
        info.mArg1 = 0;
        info.mArg2 = code;
        // The text holds the reason and code just stored, together with whatever mDebugInfo had
        // gathered before.
        info.mStrArg = mDebugInfo.toStyledString();
    } catch (const std::exception &) {
        LOGE("post proc asr recognize, runtime error");
    }
}

}  // namespace Enroll
}  // namespace AudioEngine
