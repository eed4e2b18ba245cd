// Construction, the public lifecycle calls and the engine's set-up and tear-down.
#include "wakeup_engine.h"

#include <pthread.h>

#include "charactor_handler.h"
#include "config/constants/default_wakeup_word.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/engine_ops.h"
#include "engine/wakeup_engine_log.h"
#include "enroll_info.h"
#include "report/cloud_reporter_factory.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "vpr_engine.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
using Speech::Utils::MessageQueue;

namespace {
constexpr uint32_t MSG_QUEUE_CAPACITY = 200;
// The states a new recognition may begin from. A running recognition is handled before this mask
// is tested, and an engine still initializing is refused.
constexpr uint32_t STATE_STARTABLE = STATE_INITIALIZED | STATE_RESULT_DONE | STATE_CANCELLED;

bool AllFilesExist(const std::string &dir, std::initializer_list<std::string> names)
{
    for (const auto &name : names) {
        // The name is appended with no separator, so either dir must end with a slash or the name
        // must begin with one.
        if (!FileUtil::FileExist((dir + name).c_str())) {
            return false;
        }
    }
    return true;
}
}  // namespace

WakeupEngine::WakeupEngine()
{
    mWakeupReport.SetEngine(this);
}

WakeupEngine::~WakeupEngine()
{
    // A host that skipped Release must not leave the worker running on a freed engine.
    if (mWorkerStarted) {
        // The qualified name rules out virtual dispatch during destruction. It has to run before
        // the lock below is taken, since Release joins a worker that needs the same lock.
        WakeupEngine::Release();
    }
    AutoLock lock(&mEngineLock);
    mKws2Manager.Release();
    mMsgQueue = nullptr;
    Speech::Utils::CharactorHandler::ReleaseInstance();
    mReportJson.clear();
    mCloudReportDelta.clear();
}

void WakeupEngine::ReplaceStateBits(uint32_t cleared, uint32_t added)
{
    uint32_t state = mState.load();
    // A failed exchange reloads state, so the next pass works on the latest bits and no concurrent
    // change is lost. Clearing 0b0010 and adding 0b1000 turns 0b0110 into 0b1100; a bit in both
    // masks ends up set.
    while (!mState.compare_exchange_weak(state, (state & ~cleared) | added)) {
    }
}

int WakeupEngine::SetListener(std::shared_ptr<WakeupEngineListener> listener)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        return EngineOps<WakeupEngine>::SetListener(*this, std::move(listener), LOG_TAG);
    });
}

// ERR_OK only means that the worker has been given MSG_INIT; the outcome reaches the host later as
// an event. A failed Init cannot be repeated on the same engine, because AcceptInit demands
// STATE_CREATED.
int WakeupEngine::Init(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("initForRecognition enter, %{public}p", static_cast<void *>(this));
        int result = ERR_OK;
        {
            AutoLock lock(&mEngineLock);
            int refused = EngineOps<WakeupEngine>::AcceptInit(*this, params, LOG_TAG);
            if (refused != ERR_OK) {
                return refused;
            }
            // Relies on AcceptInit having filled mParams. Refusing here, before InternalInit,
            // means there is no worker or buffer to undo.
            if (mScene == MULTI_SCENE_APP && !CheckResValid()) {
                SetState(STATE_FAILED);
                LOGE("App scene res is not exist");
                return ERR_SCENE_RES_MISSING;
            }
            SetState(STATE_INITIALIZING);
            result = InternalInit();
            if (result == 0) {
                GetEnrollInfo();
                if (mCloudReporter == nullptr) {
                    mCloudReporter = CloudReporterFactory::CreateCloudReporter(
                        mScene == MULTI_SCENE_HIGH_POWER ? CLOUD_REPORT_CONTINUOUS : CLOUD_REPORT_WAKEUP);
                }
                // Without its message no init result would ever reach the host.
                if (WakeupUtils::SendMessage(mMsgQueue, MSG_INIT)) {
                    // The lock is still held, so the worker cannot dispatch the message just
                    // posted until the features are final.
                    mWakeupDebug.InitForBeta();
                    RefreshFeatures();
                } else {
                    LOGE("post init message failed");
                    result = ERR_FAILED;
                }
            }
        }
        if (result != 0) {
            // Called after the lock scope has closed: it joins the worker, which must be able to
            // take the lock to reach its exit message.
            InternalRelease();
            LOGE("internal init failed");
            SetState(STATE_FAILED);
            return ERR_FAILED;
        }
        LOGI("init ForRecognition exit");
        return ERR_OK;
    });
}

int WakeupEngine::Start()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("startRecognition enter, %{public}p", static_cast<void *>(this));
        int result;
        {
            AutoLock lock(&mEngineLock);
            ResetReEnrollStateFlag();
            result = InternalStart();
        }
        LOGI("startRecognition exit");
        return result;
    });
}

void WakeupEngine::Cancel()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        EngineOps<WakeupEngine>::Cancel(*this, LOG_TAG);
    });
}

// The released state is set under the lock first, so messages still queued are skipped; then the
// worker is joined without the lock, and only then are the resources freed. A second call returns
// early.
void WakeupEngine::Release()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        EngineOps<WakeupEngine>::Release(*this, LOG_TAG);
    });
}

int WakeupEngine::CheckInitParams(WakeupEngineParams *params)
{
    return CheckEngineInitParams(LOG_TAG, params, Feature(FEATURE_NO_VPR), mParams);
}

bool WakeupEngine::CheckResValid() const
{
    const std::string condict = mParams->mResPath + "/condict/";
    bool dictionaries = AllFilesExist(condict, {WakeupConf::GetChnHeap(), WakeupConf::GetChnTrie(),
        WakeupConf::GetCmdList(), WakeupConf::GetCmdListNormal(), WakeupConf::GetMultiCmdsConf(),
        WakeupConf::GetEngHeap(), WakeupConf::GetEngTrie(), WakeupConf::GetPhones(), WakeupConf::GetPinYinDict(),
        WakeupConf::GetTree()});
    bool lexicon = AllFilesExist(mParams->mLexiconPath,
        {"/wakeup.fst", "/wakeup.txt", "/wakeup.cfg", "/wakeup.w2p", "/wakeup_addr_map.txt"});
    bool models = AllFilesExist(mParams->mResPath, {WakeupConf::GetApAcousticModelBin(), WAKEUP_CONFIG_FILE});
    return dictionaries && lexicon && models;
}

int WakeupEngine::InternalInit()
{
    // The queue must exist before the thread does, because ThreadMain fetches it once at its start
    // and quits when it is null.
    mMsgQueue = MakeSharedNoThrow<MessageQueue>(MSG_QUEUE_CAPACITY);
    if (mMsgQueue == nullptr) {
        LOGE("bad malloc");
        return ERR_FAILED;
    }
    if (pthread_create(&mThread, nullptr, WakeupEngine::WakeupEngineThreadMain, this) != 0) {
        LOGE("create wakeup engine thread failed");
        return ERR_FAILED;
    }
    // Set as soon as the thread exists, so that a failure in any later step makes the clean-up
    // join it.
    mWorkerStarted = true;
    mWritePcmBufferSize = TwoSecondsOfPcm(*mParams);
    if (!InitVprParams()) {
        LOGE("Vpr Init Params fail");
        return ERR_FAILED;
    }
    mWritePcmBuffer = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(mWritePcmBufferSize));
    if (mWritePcmBuffer == nullptr) {
        LOGE("mWritePcmBuffer init error");
        return ERR_FAILED;
    }
    ClearPcmBuffer();
    if (!mKws2Manager.Init(mFeatures, mParams)) {
        LOGE("kws2 init fail");
        return ERR_FAILED;
    }
    if (mFeatures.mLanguage == LANGUAGE_ENGLISH) {
        WakeupUtils::UpdateFeatures(mParams->mResPath + "/" + mFeatures.mArea + WAKEUP_CONFIG_FILE, mFeatures);
    }
    WakeupUtils::GetEngineConfInfo(mParams->mResPath + WAKEUP_CONFIG_FILE, mParams->mPhrase, mEngineConfInfo);
    LOGI("mWakeupSpes:%{public}s, snrCheckThres:%{public}u", mEngineConfInfo.mWakeupSpes.c_str(),
        mEngineConfInfo.mSnrCheckThres);
    CustomInit();
    IIRFilterInit();
    return ERR_OK;
}

void WakeupEngine::GetEnrollInfo()
{
    // The result of the read is ignored, so an engine without a readable enrollment file still
    // initializes with whatever info then holds.
    EnrollInfo info;
    (void)WakeupUtils::GetEnrollInfo(mParams->mEnrollBackupPath + ENROLL_PHRASE_FILE, info);
    mCloneInfo.mEnrollWithCloned = info.mClone;
    mCloneInfo.mSrcDevice = info.mSourceDevice;
    mCloneInfo.mSrcVersion = info.mSourceVersion;
    mCloneInfo.mDstDevice = info.mDestinationDevice;
    mCloneInfo.mDstVersion = info.mDestinationVersion;
    mKws2Manager.SetWhiteList(info.mPhones);
}

void WakeupEngine::RefreshFeatures()
{
    if (!WakeupUtils::NeedRefreshFeatures(mFeatures, mParams->mPhrase)) {
        return;
    }
    // Runs after InternalInit has applied the configuration files, so these features end up off
    // even if a file enabled them.
    for (WakeupFeatures id : {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE, FEATURE_AEC_COMPOSITE, FEATURE_DRV_COMPOSITE,
             FEATURE_PC_COMPOSITE}) {
        mFeatures.SetFeature(id, false);
    }
}

int WakeupEngine::InternalStart()
{
    // Both resets come before the state checks, so a repeated Start during a recognition returns
    // ERR_OK but restarts the timer and drops the buffered audio.
    mRecognizeTimer.Reset();
    ClearPcmBuffer();
    if (HasState(STATE_RECOGNIZING)) {
        LOGI("has been started, engine state(%{public}x)", State());
        return ERR_OK;
    }
    if (!HasState(STATE_STARTABLE)) {
        LOGE("engine state(%{public}x) not correct", State());
        return ERR_INVALID_STATE;
    }
    // InternalReset puts the flag back to true, so false means the last recognition was never
    // reset, as when the host starts again after a result without cancelling.
    if (!mIsFirstPcm) {
        LOGI("not call cancel last time,internalReset here");
        InternalReset();
    } else {
        // Every recognition's record starts from the full template, the first after Init too.
        InitDebugInfo();
    }
    if (Feature(FEATURE_IIR_ENABLE)) {
        // The filter's output depends on earlier samples, so leftovers from the last recognition
        // would distort the start of this one.
        mIirFilter.Clear();
    }
    // The state is not changed here. The count is read under the same lock that Cancel takes, so a
    // cancel after this point makes the posted value stale.
    if (!PostStart(mMsgQueue, mCancelCount)) {
        LOGE("send msg failed");
        return ERR_FAILED;
    }
    return ERR_OK;
}

// Expects the caller to hold the lock. The keyword and voice-print verdicts are cleared together
// so that no half of an old decision can combine with a new one; state bits and the cancel count
// are left to InternalCancel.
void WakeupEngine::InternalReset()
{
    mIsFirstPcm = true;
    mIsEndOfPcm = false;
    mVprPass = false;
    mVprScoreValid = false;
    mVprConfidenceScore = 0.0f;
    mWakeupReport.Init(mReportJson);
    ClearPcmBuffer();
    mWakeupDebug.Reset();
    mKws2Score = -1.0f;
    mKws2Channel = 0;
    mWordScoreList.clear();
    mKws2Success = false;
    mKws2ResultType.clear();
    mKws2Word.clear();
    mDecisionAwaitsVpr = false;
    mVprGate.EndRecognition();
}

void WakeupEngine::InternalCancel()
{
    // Raised before the manager is cancelled, so a keyword result handled meanwhile is ignored by
    // Kws2Cancelled; from then on STATE_CANCELLED does that job.
    mIsCancelling = true;
    if (HasState(STATE_RECOGNIZING)) {
        mKws2Manager.Cancel();
    }
    InternalReset();
    SetState(STATE_CANCELLED);
    // Voids a start that is still queued: one posted with count 4 no longer matches once the count
    // is 5, and StartStillWanted drops it.
    ++mCancelCount;
    mIsCancelling = false;
}

void WakeupEngine::InternalRelease()
{
    {
        // The lock covers only the freeing, since after a failed Init the worker may still be
        // running.
        AutoLock lock(&mEngineLock);
        mKws2Manager.Release();
        VprRelease();
        mWritePcmBuffer = nullptr;
    }
    // Stops the worker after a failed Init. After Release it finds no queue and returns at once.
    EngineOps<WakeupEngine>::StopWorker(*this, LOG_TAG);
}

}  // namespace Wakeup
}  // namespace AudioEngine
