/*
 * Carries out the host's enrolment calls and turns them into state changes, queued messages and
 * audio for the keyword recogniser. An utterance runs from Start, which queues MSG_START, through
 * WritePCM, which needs the RECOGNIZING bit, to an end_of_pcm text in SetParameter, which closes
 * the audio. Commit rebuilds the lexicons and queues MSG_COMMIT. mUtterancePending and
 * mCommitPending keep these phases from overlapping, while Cancel stops running work, begins a new
 * generation and resets the engine. The host calls that change state hold mEngineLock; settings
 * and report data have locks of their own.
 */
#include <chrono>

#include "auto_lock.h"
#include "bounds_check.h"
#include "config/kws2_info.h"
#include "config/vpr_info.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "report/cloud_reporter_base.h"
#include "sem_util.h"
#include "utils/no_throw_call.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
}  // namespace

// A null listener is refused rather than taken as a request to remove the current one. The state
// is checked under mEngineLock, so it is judged together with the assignment that depends on it.
int EnrollEngine::SetListener(std::shared_ptr<EnrollEngineListener> listener)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        if (listener == nullptr) {
            return ERR_FAILED;
        }
        int32_t state = mState.load();
        if (!AcceptsListener(state)) {
            LOGE("engine state(%{public}x) not correct, must set before init", state);
            return ERR_INVALID_STATE;
        }
        mListener = listener;
        return ERR_OK;
    });
}

// Handles two kinds of text. One that contains end_of_pcm anywhere only ends the audio, and
// nothing else in it is applied; other text goes to the feature settings and then to the report
// information.
void EnrollEngine::SetParameter(const std::string &text)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (text.empty()) {
            LOGW("set parameter: is null");
            return;
        }
        if (text.find("end_of_pcm") != std::string::npos) {
            LOGI("set end of pcm");
            HandleEndOfPcm();
            return;
        }
        {
            AutoLock lock(&mSettingsLock);
            mFeatures.GetWakeupTaPath(text, mTaPath);
            mFeatures.FeaturesConfig(text);
        }
        // The directory is copied out so that mReportLock is not held during SetReportInfo. The
        // settings lock is already released here, so the two locks are not nested.
        std::string reportDir;
        {
            AutoLock lock(&mReportLock);
            reportDir = mReportDir;
        }
        WakeupUtils::SetReportInfo(text, reportDir + "/enroll.json");
    });
}

// Closes the utterance's audio once. The atomic exchange lets only the first call through until
// ResetUtterance clears the flag, and from then on IsBufferValid turns further buffers away.
void EnrollEngine::HandleEndOfPcm()
{
    int32_t state = mState.load();
    if ((state & ENROLL_STATE_RECOGNIZING) == 0) {
        LOGW("end of pcm, engine state(%{public}x)", state);
        return;
    }
    if (mIsEndOfPcm.exchange(true)) {
        LOGI("already set end of pcm");
        return;
    }
    // In an encrypted re-enrolment HandleStartEnrollForEncryped feeds the backup and marks the
    // buffer's end itself, so no second end mark is sent from here.
    if (IsReEnrollEncrypted()) {
        return;
    }
    AutoLock lock(&mSettingsLock);
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->SetBufferEnd();
    }
}

// Filters in place, so whatever reads the buffer afterwards gets the filtered samples. The length
// is in bytes: 640 bytes are passed on as 320 samples of 16 bits. Clone and re-enrolment audio is
// left as it is.
void EnrollEngine::IIRFilterBuf(uint8_t *buffer, uint32_t length)
{
    FeaturesController features = GetFeatures();
    if (buffer != nullptr && features.GetFeature(FEATURE_IIR_ENABLE) && !features.mClone && !features.mReEnroll) {
        mIirFilter.Filter(reinterpret_cast<int16_t *>(buffer), length / sizeof(int16_t));
    }
}

// ERR_OK means that MSG_START was queued, not that recognition has begun; WritePCM still refuses
// audio until the RECOGNIZING bit is set.
int EnrollEngine::Start(bool isLast)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("start Enroll enter %{public}p, isLast %{public}d", this, isLast ? 1 : 0);
        AutoLock lock(&mEngineLock);
        int32_t state = mState.load();
        if (!AcceptsStart(state)) {
            LOGE("start failed, engine state(%{public}x)", state);
            return ERR_INVALID_STATE;
        }
        if (mKws2Adapter == nullptr || mKws2Info == nullptr) {
            return ERR_INVALID_STATE;
        }
        // One utterance at a time, and none while the enrolment is being committed.
        if (mUtterancePending || mCommitPending) {
            LOGW("start refused, %{public}s, engine state(%{public}x)",
                mCommitPending ? "commit in progress" : "previous utterance's result pending", state);
            return ERR_INVALID_STATE;
        }
        // The reset comes before the message is posted, so that the handler of MSG_START starts
        // with an empty buffer, open audio and zero borders.
        ResetUtterance();
        mDebugInfo["IsLastEnroll"] = isLast;
        // The filter keeps history between calls; without this the end of the last utterance would
        // leak into the first samples of this one.
        if (GetFeature(FEATURE_IIR_ENABLE)) {
            mIirFilter.Clear();
        }
        if (!WakeupUtils::SendMessage(mMsgQueue, MSG_START)) {
            LOGE("send msg failed");
            return ERR_FAILED;
        }
        // Set only once the message is queued, so a failed send leaves the host free to call Start
        // again.
        mUtterancePending = true;
        LOGI("start Enrollment exit");
        return ERR_OK;
    });
}

// Rewinds the utterance buffer by its length alone; the old bytes stay until they are overwritten.
// Borders of 0 and a score of 0 also serve as the values for an utterance whose result brings
// none.
void EnrollEngine::ResetUtterance()
{
    mWakeupDebug.InitDebugInfoForEnroll(mDebugInfo);
    mIsEndOfPcm = false;
    mWritePcmLen = 0;
    if (mVprInfo != nullptr) {
        mVprInfo->mBeginFrame = 0;
        mVprInfo->mEndFrame = 0;
    }
    mAsrScore = 0.0f;
}

bool EnrollEngine::IsBufferValid(uint8_t *buffer, uint32_t length) const
{
    if (buffer == nullptr) {
        LOGE("pcm buffer is null");
        return false;
    }
    // Missing parameters give a frame size of 0, which is refused before the modulo below could
    // divide by it. With frames of 320 bytes, 960 bytes pass and 1000 are refused, as 40 are left
    // over.
    uint32_t frameBytes = mParams == nullptr ? 0 : static_cast<uint32_t>(mParams->mFrameBytes);
    if (length == 0 || length > mWritePcmBufferSize || frameBytes == 0 || length % frameBytes != 0) {
        LOGE("buf size(%{public}u) is invalid", length);
        return false;
    }
    if (mIsEndOfPcm) {
        LOGE("already set end of pcm, do not accept more data");
        return false;
    }
    return true;
}

// The order of the steps matters: the report takes the audio first, then the filter changes the
// buffer in place, and the debug file, the utterance buffer and the recogniser get the filtered
// result.
int EnrollEngine::WritePCM(uint8_t *buffer, uint32_t length)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        int32_t state = mState.load();
        if ((state & ENROLL_STATE_RECOGNIZING) == 0) {
            LOGI("writePCM failed, engine state(%{public}x)", state);
            return ERR_INVALID_STATE;
        }
        if (!IsBufferValid(buffer, length)) {
            return ERR_FAILED;
        }
        // The audio comes from the backups here, so the host's data is acknowledged but not used.
        if (IsReEnrollEncrypted()) {
            return ERR_OK;
        }
        {
            AutoLock reportLock(&mReportLock);
            if (mCloudReporter != nullptr) {
                mCloudReporter->WritePcm(reinterpret_cast<const char *>(buffer), length);
            }
        }
        IIRFilterBuf(buffer, length);
        mWakeupDebug.WriteDebugPcm(reinterpret_cast<const char *>(buffer), length);
        // The subtraction cannot wrap, because mWritePcmLen grows only by lengths that passed this
        // test. With 640 bytes left, a buffer of 640 still fits.
        if (length > mWritePcmBufferSize - mWritePcmLen) {
            LOGE("mWritePcmBufferSize is invalid,size: %{public}d", static_cast<int32_t>(mWritePcmLen));
        } else {
            if (memcpy_s(mWritePcmBuffer.get() + mWritePcmLen, mWritePcmBufferSize - mWritePcmLen, buffer, length) != 0) {
                return ERR_FAILED;
            }
            mWritePcmLen += length;
        }
        mKws2Adapter->WriteAudio(buffer, static_cast<int>(length), 0, static_cast<int>(length));
        return ERR_OK;
    });
}

void EnrollEngine::Stop()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        // The state is a set of bits, and pruning can run while a later utterance is recognised or
        // trained. Each kind of work is therefore tested on its own, against one snapshot.
        int32_t state = mState.load();
        if ((state & ENROLL_STATE_PRUNING) != 0) {
            // Cancelling has to come before the wait below, which would otherwise last until the
            // run ended by itself or the time ran out.
            mAcPruner.Cancel();
            // The pruner thread may be inside an FST set build before it reaches the pruning.
            if (mKws2Adapter != nullptr) {
                mKws2Adapter->CancelUpdateLexicon();
            }
            WaitForPruning();
        }
        // A commit's answers are dropped too: none of them may reach a later enrolment.
        if (((state & ENROLL_STATE_VPR_TRAINING) != 0 || mCommitPending) && mVprEngine != nullptr) {
            (void)mVprEngine->Cancel();
        }
        if (mKws2Adapter != nullptr) {
            if ((state & ENROLL_STATE_RECOGNIZING) != 0) {
                mKws2Adapter->CancelRecognize();
            }
            mKws2Adapter->CancelUpdateLexicon();
        }
    });
}

// Every run posts the semaphore once when it ends; waits until none is left, 60 s at most.
void EnrollEngine::WaitForPruning()
{
    if (!mPruneSemInited) {
        return;
    }
    // With no run counted, only the post of a run that nobody waited for can be left; it is
    // drained without blocking.
    if (mPruneRuns.load() == 0) {
        (void)sem_trywait(&mPruneSem);
        return;
    }
    // One fixed deadline covers all wake-ups. If the first run ends after 20 s, the next wait gets
    // about 40000 ms, not a new 60 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PRUNE_WAIT_SECONDS);
    while (mPruneRuns.load() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 ||
            Speech::Utils::SemUtil::SemTimedWaitMs(mPruneSem, static_cast<uint32_t>(left.count())) != 0) {
            return;
        }
    }
}

void EnrollEngine::Cancel()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        LOGI("cancel Enrollment enter, %{public}p", this);
        AutoLock lock(&mEngineLock);
        int32_t state = mState.load();
        if (!AcceptsCancel(state)) {
            LOGI("engine state(%{public}x), no need to cancel", state);
            return;
        }
        // HandleKws2InitCompleteEvent reads this flag and does not report the engine as ready
        // while it is set.
        mIsCancelling = true;
        Stop();
        // The state leaves its running value before the new generation begins.
        // HandleKws2RecognizeCompleteEvent checks both after its pause and abandons an utterance
        // that was cancelled meanwhile.
        mState = ENROLL_STATE_CANCELLED;
        BeginGeneration();
        (void)PostGenerationFence();
        InternalReset();
        {
            // A successful commit sets mKeepReport, and the stored report then outlives a later
            // cancel.
            AutoLock reportLock(&mReportLock);
            if (mCloudReporter != nullptr && !mKeepReport) {
                mCloudReporter->DeleteDir();
            }
        }
        mIsCancelling = false;
        LOGI("cancel Enrollment exit");
    });
}

// ERR_OK means that the commit was queued; its outcome reaches the host later as
// ENROLL_EVENT_COMMIT_RESULT.
int EnrollEngine::Commit()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("commit Enrollment enter");
        AutoLock lock(&mEngineLock);
        int32_t state = mState.load();
        if (!AcceptsCommit(state)) {
            LOGE("engine state(%{public}x) error", state);
            return ERR_INVALID_STATE;
        }
        if (mCommitPending) {
            LOGW("commit refused, a commit is in progress, engine state(%{public}x)", state);
            return ERR_INVALID_STATE;
        }
        // Nothing is committed unless every lexicon was built: the host may retry or cancel.
        int built = UpdateKws2Lexicon();
        if (built != 0) {
            return built;
        }
        if (!WakeupUtils::SendMessage(mMsgQueue, MSG_COMMIT)) {
            LOGE("send msg failed");
            return ERR_FAILED;
        }
        // The handlers of the voice print's commit answers drop them unless this flag is set. It
        // is set with mEngineLock still held.
        mCommitPending = true;
        LOGI("commit Enrollment exit");
        return ERR_OK;
    });
}

}  // namespace Enroll
}  // namespace AudioEngine
