/*
 * Brings one enrolment engine from parameters to a running state and takes it down again. Init
 * copies the parameters, fills the word rows, reads clone details, then starts the worker, the VPR
 * and KWS2 parts and the pruner, and ends by queueing MSG_INIT. A step that fails after the state
 * check leaves the state FAILED and goes through InternalRelease. Release marks the state, stops
 * the threads without the engine lock, then frees what they used. mEngineLock orders the two
 * calls, and a process-wide count tells when the last engine has gone.
 */
#include "enroll_engine.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "auto_lock.h"
#include "bounds_check.h"
#include "charactor_handler.h"
#include "config/clone_utils.h"
#include "config/constants/default_wakeup_word.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/vpr_info.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "enroll/wakeup_word_manager.h"
#include "key_store_utils.h"
#include "kws/kws2_adapter.h"
#include "report/cloud_reporter_factory.h"
#include "signal/snr.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
const char *const WORK_SUB_DIR = "/tmp";
const char *const DECRYPT_SUB_DIR = "/decryptfile/";
const char *const WAKEUP_CONFIG_FILE = "/wakeup_config.json";
constexpr mode_t WORK_DIR_MODE = 0770;
constexpr int32_t PCM_SECONDS = 5;
constexpr float DEFAULT_ENROLL_SNR_THRESHOLD = 15.0f;
constexpr int32_t VPR_INIT_TYPE = 3;
constexpr int32_t VPR_MODE_ENROLL = 1;
const char *const VPR_DEFAULT_WORD = "Default";
// Rows of mWakeupWordInfos are indexed by scene constants such as MULTI_SCENE_NORMAL and copied
// row by row into Kws2Info, so a new scene needs a new row as well.
static_assert(EnrollEngine::WAKEUP_WORD_ROWS == MULTI_SCENE_COUNT, "one word row per scene");

// Bytes of PCM_SECONDS of the configured format; 0 when the product does not fit a buffer.
uint32_t PcmBufferBytes(const WakeupEngineParams &params)
{
    // 16 bits, one channel and 16000 Hz give 2 * 1 * 16000 * 5 = 160000 bytes. The 64-bit product
    // keeps large settings intact until the limit check; the limit is that of int32_t because the
    // allocation takes its size in that type.
    uint64_t bytes = static_cast<uint64_t>(params.mBitsPerSample / 8) * static_cast<uint64_t>(params.mChannels) *
        static_cast<uint64_t>(params.mSampleRate) * PCM_SECONDS;
    bool valid = params.mBitsPerSample > 0 && params.mChannels > 0 && params.mSampleRate > 0 &&
        bytes <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return valid ? static_cast<uint32_t>(bytes) : 0;
}
}  // namespace

// Engines counted as live in this process. Init deletes the DSP config file only at a count of 1,
// and Release clears the models only at 0.
std::atomic<int32_t> EnrollEngine::mInstanceNum {0};

EnrollEngine::EnrollEngine()
{
    mEnrollInfo.mEncryptType = ENROLL_ENCRYPT_KEYSTORE;
    mDtwTemplate.mScore = 1.0f;
    ++mInstanceNum;
    mSnr = MakeSharedNoThrow<Speech::Utils::Snr>();
    LOGI("construct engine %{public}p", this);
}

EnrollEngine::~EnrollEngine()
{
    Release();
    // An engine that was never initialised is never released, but it no longer exists either.
    Uncount();
    {
        AutoLock lock(&mSettingsLock);
        mKws2Info = nullptr;
    }
    mSnr = nullptr;
    ClearWakeupWordInfo();
    Speech::Utils::CharactorHandler::ReleaseInstance();
    // The semaphore outlives Release, because a later Init drains and reuses it.
    if (mPruneSemInited) {
        (void)sem_destroy(&mPruneSem);
    }
}

void EnrollEngine::Uncount()
{
    // The exchange lets one caller through for each time the engine was counted, so the
    // destructor's call after Release does not subtract twice.
    if (!mCounted.exchange(false)) {
        return;
    }
    int32_t count = mInstanceNum.load();
    // A failed compare_exchange_weak reloads count, so the loop retries with the current value and
    // stops at 0 instead of going negative.
    while (count >= 1 && !mInstanceNum.compare_exchange_weak(count, count - 1)) {
    }
}

int EnrollEngine::Init(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("init For Enrollment enter");
        AutoLock lock(&mEngineLock);
        int32_t state = mState.load();
        // A refused Init returns before a new generation begins, so what is already running is
        // left untouched.
        if (!AcceptsInit(state)) {
            LOGE("engine state(%{public}x) not correct", state);
            return ERR_INIT_FAILED;
        }
        BeginGeneration();
        // A released engine that is initialised again is one of the live engines again.
        if (!mCounted.exchange(true)) {
            ++mInstanceNum;
        }
        int result = CheckInitParams(params);
        if (result != 0) {
            LOGE("check init params fail");
        } else {
            mState = ENROLL_STATE_INITIALIZING;
            mAcceptedCount = 0;
            mFailedCount = 0;
            mDtwTemplate = DtwTemplate();
            mKeepReport = false;
            // An Init after cancel or commit replaces the manager the previous one made.
            delete mWakeupWordManager;
            mWakeupWordManager = new (std::nothrow) WakeupWordManager(this);
            bool wordsFilled = false;
            if (mWakeupWordManager != nullptr) {
                AutoLock rowsLock(&mWordRowsLock);
                wordsFilled = mWakeupWordManager->InitWakeupWords(params->mDictPath, mWakeupWordInfos, params->mPhrase);
            }
            // The chain stops at the first failure. The word rows have to be filled by now,
            // because InternalInit copies them into Kws2Info.
            if (!wordsFilled) {
                LOGE("InitWakeupWords error");
                result = ERR_INIT_FAILED;
            } else if ((result = InitForClone()) != 0) {
                LOGE("init for clone failed");
            } else if ((result = InternalInit()) != 0) {
                LOGE("internal init failed");
            } else if (PrepareForEnroll() != 0) {
                LOGE("prepare for enroll failed");
                result = ERR_FAILED;
            }
        }
        if (result != 0) {
            mState = ENROLL_STATE_FAILED;
            InternalRelease();
            LOGE("internal init failed");
            return result;
        }
        {
            AutoLock reportLock(&mReportLock);
            if (mCloudReporter == nullptr) {
                mCloudReporter = CloudReporterFactory::CreateCloudReporter(CLOUD_REPORT_ENROLL);
            }
        }
        // Without its message no init result would ever reach the host.
        if (!PostGenerationFence() || !WakeupUtils::SendMessage(mMsgQueue, MSG_INIT)) {
            // Reached when either post fails. The fence has to be queued ahead of MSG_INIT, or
            // that message would count as part of the previous generation.
            LOGE("post init message failed");
            mState = ENROLL_STATE_FAILED;
            InternalRelease();
            return ERR_FAILED;
        }
        LOGI("init For Enrollment exit,%{public}d", mEnrollInfo.mEncrypted ? 1 : 0);
        return ERR_OK;
    });
}

int EnrollEngine::CheckInitParams(WakeupEngineParams *params)
{
    if (params == nullptr) {
        LOGE("init fail params is null");
        return ERR_INIT_FAILED;
    }
    FileUtil::GetCurrentDir(params->mResPath);
    if (!params->checkEnrollParams()) {
        LOGE("init failed, invalid params");
        return ERR_INIT_FAILED;
    }
    // Extends the caller's own object before the copy is made, so both hold the longer path:
    // "/data/w" becomes "/data/w/tmp".
    params->mWorkPath += WORK_SUB_DIR;
    if (!FileUtil::FileExist(params->mWorkPath.c_str())) {
        (void)mkdir(params->mWorkPath.c_str(), WORK_DIR_MODE);
    }
    std::shared_ptr<WakeupEngineParams> copy = MakeSharedNoThrow<WakeupEngineParams>(*params);
    if (copy == nullptr) {
        LOGE("mParams alloc failed");
        return ERR_INIT_FAILED;
    }
    {
        AutoLock lock(&mSettingsLock);
        mParams = copy;
    }
    // Leftovers of an earlier enrolment are deleted first. If the directory is still there
    // afterwards, mkdir is skipped, so its failure counts only when there is no directory.
    mDecryptPath = copy->mWorkPath + DECRYPT_SUB_DIR;
    (void)FileUtil::DeleteDir(mDecryptPath.c_str(), 0);
    if (!FileUtil::FileExist(mDecryptPath.c_str()) && mkdir(mDecryptPath.c_str(), WORK_DIR_MODE) == -1) {
        LOGE("make dir error");
        return ERR_INIT_FAILED;
    }
    std::string dspConfig = copy->mWorkPath + ENROLL_DSP_CONFIG_FILE;
    // Init has already counted this engine, so 1 means that no other live engine could still need
    // the file.
    if (mInstanceNum.load() == 1 && FileUtil::FileExist(dspConfig.c_str())) {
        (void)std::remove(dspConfig.c_str());
    }
    return 0;
}

int EnrollEngine::InitForClone()
{
    bool clone = false;
    {
        AutoLock lock(&mSettingsLock);
        clone = mFeatures.mClone;
        if (clone && !CloneUtils::HandleCloneFiles(mFeatures, *mParams)) {
            LOGE("clone enroll files failed");
            return ERR_INIT_FAILED;
        }
    }
    EnrollInfo info;
    int32_t result = WakeupUtils::GetEnrollInfo(mParams->mEnrollBackupPath + ENROLL_PHRASE_FILE, info);
    {
        AutoLock lock(&mSettingsLock);
        mEnrollInfo = info;
    }
    // Only a clone depends on the enrolment info in the backup path. Otherwise a failed read is
    // let through, as a first enrolment may have no phrase file there.
    if (result != 0 && clone) {
        LOGE("clone check enroll info failed");
        return ERR_INIT_FAILED;
    }
    return 0;
}

int EnrollEngine::InternalInit()
{
    if (!StartWorker() || !VprInit()) {
        return ERR_FAILED;
    }
    mWritePcmBufferSize = PcmBufferBytes(*mParams);
    mWritePcmBuffer = mWritePcmBufferSize == 0 ? nullptr :
        MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(mWritePcmBufferSize));
    if (mWritePcmBuffer == nullptr) {
        LOGE("mWritePcmBuffer init error");
        return ERR_INIT_FAILED;
    }
    (void)memset_s(mWritePcmBuffer.get(), mWritePcmBufferSize, 0, mWritePcmBufferSize);
    // The buffer is zeroed in full above because SamplesToMeasure later copies it whole, including
    // the bytes beyond mWritePcmLen.
    mWritePcmLen = 0;
    mWakeupDebug.InitDebugInfoForEnroll(mDebugInfo);
    std::shared_ptr<Kws2Info> info = MakeSharedNoThrow<Kws2Info>();
    std::shared_ptr<Kws2Adapter> adapter = MakeSharedNoThrow<Kws2Adapter>();
    if (info == nullptr || adapter == nullptr) {
        LOGE("Create kws2 failed, no memory");
        return ERR_FAILED;
    }
    FeaturesController features = GetFeatures();
    // UpdateFeatures changes mFeatures itself, so the local copy is taken again; without that
    // Kws2Info would get the values from before the area's config was read.
    if (features.mLanguage == LANGUAGE_ENGLISH) {
        AutoLock lock(&mSettingsLock);
        WakeupUtils::UpdateFeatures(mParams->mResPath + "/" + mFeatures.mArea + WAKEUP_CONFIG_FILE, mFeatures);
        features = mFeatures;
    }
    info->mEnrollSnrThrd = DEFAULT_ENROLL_SNR_THRESHOLD;
    info->mFeatures = features.mFeatures;
    for (int32_t row = 0; row < WAKEUP_WORD_ROWS; ++row) {
        info->mWakeupWordInfos[row] = mWakeupWordInfos[row];
    }
    info->mScene = MULTI_SCENE_NORMAL;
    info->mPhrases = mWakeupWordInfos[MULTI_SCENE_NORMAL].mWords;
    info->mIsDefaultPhrase = features.mIsDefaultPhrase;
    info->mLanguage = features.mLanguage;
    info->mLanguageDir = features.mArea;
    {
        AutoLock lock(&mSettingsLock);
        // Published before InitParams runs, so that InternalRelease finds the adapter and destroys
        // its engine if InitParams fails.
        mKws2Info = info;
        mKws2Adapter = adapter;
    }
    if (!adapter->InitParams(mParams, info)) {
        LOGE("kws2 init params failed");
        return ERR_INIT_FAILED;
    }
    IIRFilterInit();
    return 0;
}

bool EnrollEngine::VprInit()
{
    mVprInfo = MakeSharedNoThrow<VprInfo>();
    mVprEngine = MakeSharedNoThrow<Vpr::VprEngine>(mMsgQueue, Speech::Utils::MSG_SOURCE_VPR_ENROLL,
        mParams->mVprContext);
    if (mVprInfo == nullptr || mVprEngine == nullptr) {
        LOGE("memory exhausted");
        return false;
    }
    FeaturesController features = GetFeatures();
    Vpr::VprInitInfo info;
    info.mType = VPR_INIT_TYPE;
    info.mModelDir = mParams->mVprModelPath;
    info.mDataDir = mParams->mVprDataPath;
    // The real phrase is passed on for a non-zero language or when it equals DEFAULT_WAKEUP_WORD;
    // another phrase with language 0 goes under the name "Default".
    bool ownWord = features.mLanguage != 0 || mParams->mPhrase == DEFAULT_WAKEUP_WORD;
    info.mWakeupWord = ownWord ? mParams->mPhrase : VPR_DEFAULT_WORD;
    {
        AutoLock lock(&mSettingsLock);
        info.mTaPath = mTaPath;
    }
    info.mLanguageDir = features.mLanguage != 0 ? features.mArea : "";
    info.mThirdPlatform = features.GetFeature(FEATURE_THIRD_PLATFORM);
    info.mMode = VPR_MODE_ENROLL;
    int result = mVprEngine->Init(info);
    if (result != 0) {
        LOGE("vpr init faild, ret %{public}d", result);
        return false;
    }
    return true;
}

bool EnrollEngine::InitPruneSem()
{
    // Set up once per object, since calling sem_init on a semaphore that already exists is
    // undefined.
    if (!mPruneSemInited) {
        if (sem_init(&mPruneSem, 0, 0) != 0) {
            return false;
        }
        mPruneSemInited = true;
    }
    // Posts of an earlier enrolment's pruning must not end this one's waits early.
    while (sem_trywait(&mPruneSem) == 0) {
    }
    return true;
}

int EnrollEngine::PrepareForEnroll()
{
    // The semaphore has to exist before the pruner starts, because the end of a pruning run is
    // signalled by posting it.
    if (!InitPruneSem() || !StartPruner()) {
        return ERR_FAILED;
    }
    // Truncation makes the file start with the phrase alone. A failure here does not stop Init,
    // but BackupEnrollPcm reads the file back and fails if it cannot open it.
    std::ofstream phraseFile(mParams->mWorkPath + ENROLL_PHRASE_FILE, std::ios::out | std::ios::trunc);
    if (phraseFile.is_open()) {
        phraseFile << mParams->mPhrase;
        phraseFile.close();
        if (phraseFile.fail()) {
            LOGW("write enroll phrase failed");
        }
    }
    RefreshFeatures();
    if (!mAcPruner.Create(GetFeature(FEATURE_CONF_UPGRADE), GetFeature(FEATURE_KWS_NODES_900))) {
        LOGE("ac create failed");
        return ERR_FAILED;
    }
    LOGI("prepare For Enrollment ok");
    return 0;
}

void EnrollEngine::IIRFilterInit()
{
    if (GetFeature(FEATURE_IIR_ENABLE)) {
        mIirFilter.Init(mParams->mResPath + WAKEUP_CONFIG_FILE);
    }
}

// Clears the results of one enrolment. RemovePlainDebugPcm needs mKws2Info and mParams, which
// InternalRelease leaves set, so it still works when Release calls this afterwards.
void EnrollEngine::InternalReset()
{
    mVprResultOk = false;
    mAsrSuccess = false;
    mIsEndOfPcm = false;
    mPruneOk = false;
    mKeyWords.clear();
    mAsrPhones.clear();
    mWordFrames.clear();
    mWakeupDebug.InitDebugInfoForEnroll(mDebugInfo);
    mAcceptedCount = 0;
    RemovePlainDebugPcm();
    mWakeupDebug.CloseDebugPcm();
    AutoLock reportLock(&mReportLock);
    if (mCloudReporter != nullptr) {
        mCloudReporter->Close();
    }
}

void EnrollEngine::Release()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        LOGI("release enter, num:%{public}d, %{public}p", mInstanceNum.load(), this);
        // Raised before waiting for mEngineLock, so the release is visible to other threads even
        // while another call holds that lock.
        mIsReleasing = true;
        // Locked by hand because the lock is given up in the middle for StopWorkers; the early
        // return therefore unlocks for itself.
        pthread_mutex_lock(&mEngineLock);
        int32_t state = mState.load();
        if (!AcceptsRelease(state)) {
            LOGI("engine state(%{public}x) not need to release", state);
            pthread_mutex_unlock(&mEngineLock);
            mIsReleasing = false;
            return;
        }
        // Done before the models are considered, so that a count of 0 further down means no other
        // live engine needs them.
        Uncount();
        {
            AutoLock reportLock(&mReportLock);
            if (mCloudReporter != nullptr && !mKeepReport) {
                mCloudReporter->Close();
                mCloudReporter->DeleteDir();
            }
        }
        Stop();
        mState = ENROLL_STATE_RELEASED;
        BeginGeneration();
        pthread_mutex_unlock(&mEngineLock);

        // Waits for the threads without mEngineLock: if one of them wanted that lock while it was
        // held here, neither side could go on. What the threads use is freed only after this.
        StopWorkers();

        pthread_mutex_lock(&mEngineLock);
        InternalRelease();
        InternalReset();
        if (mInstanceNum.load() == 0) {
            ClearModels();
        }
        Speech::Utils::KeyStoreUtils::ReleaseInstance(reinterpret_cast<uint64_t>(this));
        pthread_mutex_unlock(&mEngineLock);
        // Threads are gone: a later Init's pruner must not see this release.
        mIsReleasing = false;
        LOGI("release exit");
    });
}

// Undoes a complete or a partly done Init. The pointers are set to null, so a Release after a
// failed Init can run this again without a second DestroyEngine, Cancel or delete.
void EnrollEngine::InternalRelease()
{
    {
        // The lock order is mLexiconLock, then mSettingsLock; code taking both the other way round
        // could deadlock with this.
        AutoLock lexiconLock(&mLexiconLock);
        AutoLock lock(&mSettingsLock);
        if (mKws2Adapter != nullptr) {
            mKws2Adapter->DestroyEngine();
            mKws2Adapter = nullptr;
        }
    }
    mAcPruner.Release();
    if (mVprEngine != nullptr) {
        (void)mVprEngine->Cancel();
        mVprEngine = nullptr;
    }
    delete mWakeupWordManager;
    mWakeupWordManager = nullptr;
}

void EnrollEngine::ClearWakeupWordInfo()
{
    for (WakeupWordInfo &row : mWakeupWordInfos) {
        row.mWords.clear();
        row.mPinyins.clear();
        row.mPhones.clear();
    }
}

}  // namespace Enroll
}  // namespace AudioEngine
