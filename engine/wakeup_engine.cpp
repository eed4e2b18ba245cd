// Construction, the public lifecycle calls and the engine's set-up and tear-down.
#include "wakeup_engine.h"

#include <pthread.h>

#include "charactor_handler.h"
#include "config/constants/default_wakeup_word.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/wakeup_engine_log.h"
#include "enroll_info.h"
#include "key_store_utils.h"
#include "report/cloud_reporter_factory.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "vpr_engine.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

namespace {
constexpr uint32_t MSG_QUEUE_CAPACITY = 200;
constexpr uint32_t PCM_BUFFER_SECONDS = 2;
constexpr uint32_t BITS_PER_BYTE = 8;
constexpr uint32_t STATE_NOT_RELEASABLE = STATE_CREATED | STATE_RELEASED;
constexpr uint32_t STATE_STARTABLE = STATE_INITIALIZED | STATE_RESULT_DONE | STATE_CANCELLED;

bool AllFilesExist(const std::string &dir, std::initializer_list<std::string> names)
{
    for (const auto &name : names) {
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
    while (!mState.compare_exchange_weak(state, (state & ~cleared) | added)) {
    }
}

int WakeupEngine::SetListener(std::shared_ptr<WakeupEngineListener> listener)
{
    AutoLock lock(&mEngineLock);
    if (listener == nullptr) {
        LOGE("listener is null, error");
        return ERR_FAILED;
    }
    if (State() != STATE_CREATED) {
        LOGE("engine state(%{public}x) not correct, must set before init", State());
        return ERR_INVALID_STATE;
    }
    mListener = std::move(listener);
    return ERR_OK;
}

int WakeupEngine::Init(WakeupEngineParams *params)
{
    LOGI("initForRecognition enter, %{public}p", static_cast<void *>(this));
    int result = ERR_OK;
    {
        AutoLock lock(&mEngineLock);
        uint32_t found = State();
        if (found != STATE_CREATED) {
            SetState(STATE_FAILED);
            LOGE("engine state(%{public}d) not correct, already inited", static_cast<int>(found));
            return ERR_INIT_FAILED;
        }
        if (CheckInitParams(params) != 0) {
            SetState(STATE_FAILED);
            LOGE("init fail for params");
            return ERR_INIT_FAILED;
        }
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
            (void)WakeupUtils::SendMessage(mMsgQueue, MSG_INIT);
            mWakeupDebug.InitForBeta();
            RefreshFeatures();
        }
    }
    if (result != 0) {
        InternalRelease();
        LOGE("internal init failed");
        SetState(STATE_FAILED);
        return ERR_FAILED;
    }
    LOGI("init ForRecognition exit");
    return ERR_OK;
}

int WakeupEngine::Start()
{
    LOGI("startRecognition enter, %{public}p", static_cast<void *>(this));
    int result;
    {
        AutoLock lock(&mEngineLock);
        ResetReEnrollStateFlag();
        result = InternalStart();
    }
    LOGI("startRecognition exit");
    return result;
}

void WakeupEngine::Cancel()
{
    LOGI("cancelRecognition enter, %{public}p", static_cast<void *>(this));
    {
        AutoLock lock(&mEngineLock);
        if (HasState(STATE_RELEASED)) {
            LOGI("engine released, nothing to cancel");
        } else {
            InternalCancel();
        }
    }
    LOGI("cancelRecognition exit");
}

void WakeupEngine::Release()
{
    LOGI("release enter, %{public}p", static_cast<void *>(this));
    {
        AutoLock lock(&mEngineLock);
        if (HasState(STATE_NOT_RELEASABLE)) {
            LOGI("engine state(%{public}d) not need to release", static_cast<int>(State()));
            return;
        }
        InternalCancel();
        SetState(STATE_RELEASED);
    }
    StopWorker();
    InternalRelease();
    Speech::Utils::KeyStoreUtils::ReleaseInstance(reinterpret_cast<uint64_t>(this));
    LOGI("release exit");
}

// Posts the exit past the queue's capacity so that even a full queue ends the worker, joins a
// started worker and drops the queue with what it still holds. Called without the lock.
void WakeupEngine::StopWorker()
{
    std::shared_ptr<MessageQueue> queue;
    bool joinWorker = false;
    {
        AutoLock lock(&mEngineLock);
        queue = mMsgQueue;
        joinWorker = mWorkerStarted;
    }
    if (queue == nullptr) {
        return;
    }
    if (joinWorker) {
        if (!queue->SendMsgPastCapacity(MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_EXIT)))) {
            LOGE("send exit msg failed, worker not joined");
            return;
        }
        (void)pthread_join(mThread, nullptr);
    }
    AutoLock lock(&mEngineLock);
    mWorkerStarted = false;
    mMsgQueue = nullptr;
}

int WakeupEngine::CheckInitParams(WakeupEngineParams *params)
{
    if (params == nullptr) {
        LOGE("init fail params is null");
        return ERR_INIT_FAILED;
    }
    FileUtil::GetCurrentDir(params->mResPath);
    if (!params->checkRecognitionParams(Feature(FEATURE_NO_VPR))) {
        LOGE("initForRecognition, invalid params");
        return ERR_INIT_FAILED;
    }
    mParams = MakeSharedNoThrow<WakeupEngineParams>(*params);
    if (mParams == nullptr) {
        LOGE("mParams is null");
        return ERR_FAILED;
    }
    return ERR_OK;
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
    mMsgQueue = MakeSharedNoThrow<MessageQueue>(MSG_QUEUE_CAPACITY);
    if (mMsgQueue == nullptr) {
        LOGE("bad malloc");
        return ERR_FAILED;
    }
    if (pthread_create(&mThread, nullptr, WakeupEngine::WakeupEngineThreadMain, this) != 0) {
        LOGE("create wakeup engine thread failed");
        return ERR_FAILED;
    }
    mWorkerStarted = true;
    mWritePcmBufferSize = static_cast<uint32_t>(mParams->mChannels) *
        (static_cast<uint32_t>(mParams->mBitsPerSample) / BITS_PER_BYTE) *
        static_cast<uint32_t>(mParams->mSampleRate) * PCM_BUFFER_SECONDS;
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
    for (WakeupFeatures id : {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE, FEATURE_AEC_COMPOSITE, FEATURE_DRV_COMPOSITE,
             FEATURE_PC_COMPOSITE}) {
        mFeatures.SetFeature(id, false);
    }
}

int WakeupEngine::InternalStart()
{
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
    if (!mIsFirstPcm) {
        LOGI("not call cancel last time,internalReset here");
        InternalReset();
    }
    if (Feature(FEATURE_IIR_ENABLE)) {
        mIirFilter.Clear();
    }
    // The message carries the cancel count: a cancel before the worker takes it voids it.
    auto msg = MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_START), static_cast<int32_t>(mCancelCount));
    if (mMsgQueue == nullptr || !mMsgQueue->SendMsg(msg)) {
        LOGE("send msg failed");
        return ERR_FAILED;
    }
    return ERR_OK;
}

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
}

void WakeupEngine::InternalCancel()
{
    mIsCancelling = true;
    if (HasState(STATE_RECOGNIZING)) {
        mKws2Manager.Cancel();
    }
    InternalReset();
    SetState(STATE_CANCELLED);
    ++mCancelCount;
    mIsCancelling = false;
}

void WakeupEngine::InternalRelease()
{
    {
        AutoLock lock(&mEngineLock);
        mKws2Manager.Release();
        VprRelease();
        mWritePcmBuffer = nullptr;
    }
    StopWorker();
}

}  // namespace Wakeup
}  // namespace AudioEngine
