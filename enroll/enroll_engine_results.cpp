/*
 * Handles what the recogniser and the voice print engine answer, and fills the MsgInfo that
 * describes the outcome for the host. A recognition result is parsed, checked and, if accepted,
 * cut to its word borders and sent to voice print training; the verdict then confirms the
 * utterance or takes its count back. A commit's answer may lead to a relearn step before the
 * models are replaced. The handlers share the accepted and failed counts, the borders in mVprInfo
 * and the state bits, and answers that no longer match the state are dropped.
 */
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "auto_lock.h"
#include "bounds_check.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/vpr_info.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "wakeup_engine.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "phone_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
// In microseconds, so 0.2 s.
constexpr useconds_t STOP_PAUSE_US = 200000;
constexpr uint32_t SAMPLES_PER_FRAME = 160;
// One frame is 160 samples of 16 bits; word borders are turned into byte offsets with this.
constexpr uint32_t BYTES_PER_FRAME = 320;
}  // namespace

// Reports mArg1 as 1 only when the recogniser started, the phrase was valid and the enrolment
// lexicon was built; any other course gives 0 with ERR_KWS2_INIT_FAILED.
void EnrollEngine::HandleKws2InitCompleteEvent(std::shared_ptr<Message> msg, MsgInfo &info)
{
    info.mEvent = ENROLL_EVENT_INIT_RESULT;
    bool ready = false;
    if (msg->mArg2 != 0) {
        LOGE("Init kws2 failed");
    } else if (mKws2Adapter->CheckPhraseValid(mKws2Info) != 0) {
        LOGE("Check phrase failed");
    } else {
        {
            AutoLock rowsLock(&mWordRowsLock);
            // In each of these scenes the last word of the list is replaced by the phrase being
            // enrolled; an empty list stays empty.
            for (MultiSceneType scene : {MULTI_SCENE_NORMAL, MULTI_SCENE_DRIVE_MODE, MULTI_SCENE_PC_OFFICE}) {
                std::vector<std::string> &words = mWakeupWordInfos[scene].mWords;
                if (!words.empty()) {
                    words.back() = mParams->mPhrase;
                }
            }
        }
        // Tested before the lexicon is built, so that an initialisation overtaken by a cancel does
        // no further work.
        if (mState.load() != ENROLL_STATE_INITIALIZING || mIsCancelling) {
            ready = false;
        } else if (!GenLexicon(MULTI_SCENE_ENROLL, true)) {
            LOGE("Make fst failed");
        } else {
            ready = true;
        }
    }
    if (!ready) {
        // An init overtaken by cancel or release stays so, and its result is not delivered.
        (void)FailUnlessStopped();
        info.mArg1 = 0;
        info.mArg2 = ERR_KWS2_INIT_FAILED;
        return;
    }
    info.mArg1 = 1;
    info.mArg2 = 0;
    // The state is ready before the pruner thread gets its message. The outcome of that post does
    // not change the result reported to the host.
    mState = ENROLL_STATE_READY;
    (void)PostTagged(mAcPrunerQueue, MSG_START_MAKE_FST, mGeneration.load());
    LOGI("Init kws2 succ");
}

// Must be entered with mEngineLock held, because it releases and retakes the lock midway. On
// return, info describes the utterance's end, unless the utterance was abandoned or its training
// is still running.
void EnrollEngine::HandleKws2RecognizeCompleteEvent(std::shared_ptr<Message> msg, MsgInfo &info)
{
    // Parsed before the state is looked at, since the failure path below also reports the score
    // and the borders.
    HandleKws2JsonResult(msg);
    if ((mState.load() & ENROLL_STATE_RECOGNIZING) == 0) {
        mDebugInfo["EnrollCounter"] = static_cast<Json::UInt>(mAcceptedCount + 1);
        HandleAsrFail("failure", info);
        mWakeupDebug.CloseDebugPcm();
        ++mFailedCount;
        HandleEnrollResultForReport(false, -1);
        mKws2Adapter->CancelRecognize();
        return;
    }
    // Remembered before the lock is given up, for comparison after the pause.
    uint32_t generation = mGeneration.load();
    mKws2Adapter->StopRecognize();
    // Lets the utterance's last notifications queue up and host calls run meanwhile.
    pthread_mutex_unlock(&mEngineLock);
    (void)usleep(STOP_PAUSE_US);
    pthread_mutex_lock(&mEngineLock);
    // Anything may have changed during the pause. The state bit alone is not enough: after a
    // cancel, a new enrolment could already be recognising, and only the generation tells the two
    // apart.
    if ((mState.load() & ENROLL_STATE_RECOGNIZING) == 0 || !IsCurrent(generation)) {
        LOGI("utterance overtaken by cancel, release or failure, abandoned");
        return;
    }
    // Replaces one bit with the other and leaves the rest, such as PRUNING from an earlier
    // utterance, untouched.
    ChangeState(ENROLL_STATE_RECOGNIZING | ENROLL_STATE_RECOGNIZED, ENROLL_STATE_RECOGNIZED);
    mDebugInfo["EnrollCounter"] = static_cast<Json::UInt>(mAcceptedCount + 1);
    mDebugInfo["KeyWords"] = mKeyWords;
    // Snapshots for the catch block, which has to undo steps that were only partly done.
    int32_t accepted = mAcceptedCount;
    int32_t failed = mFailedCount;
    int32_t training = mState.load() & (ENROLL_STATE_VPR_TRAINING | ENROLL_STATE_VPR_TRAINED);
    try {
        if (!CheckAsrResult(info)) {
            ++mFailedCount;
            RemovePlainDebugPcm();
            HandleEnrollResultForReport(false, -1);
            return;
        }
        AcceptUtterance(info);
    } catch (const std::exception &) {
        LOGE("handle kws2 error");
        // What this utterance counted is undone; the host still learns of its end.
        mAcceptedCount = accepted;
        // Counted from the snapshot, so the utterance fails once even if the exception came after
        // the increment above: 2 becomes 3 in both cases.
        mFailedCount = failed + 1;
        ChangeState(ENROLL_STATE_VPR_TRAINING | ENROLL_STATE_VPR_TRAINED, training);
        RemovePlainDebugPcm();
        // Drops whatever was filled in before the exception, so that no half-built result is
        // delivered.
        info = MsgInfo();
        info.mEvent = ENROLL_EVENT_UTTERANCE_RESULT;
        info.mArg2 = ERR_FAILED;
    }
}

// Stores the recognised phones, starts pruning if needed and hands the audio to training. A
// training that starts leaves info alone, and the verdict fills it later.
void EnrollEngine::AcceptUtterance(MsgInfo &info)
{
    FillWakeupWordInfo();
    // Only an utterance that finds the count at 0 starts a pruning run. If the voice print refuses
    // it, the count falls back to 0 and the next accepted utterance starts another run.
    if (mAcceptedCount++ == 0) {
        ChangeState(0, ENROLL_STATE_PRUNING);
        // Counted before the post, so that the run cannot end before WaitForPruning knows of it. A
        // failed post takes the count back, as no run would ever do so.
        ++mPruneRuns;
        if (!PostTagged(mAcPrunerQueue, MSG_START_AC_PRUNE, mGeneration.load())) {
            --mPruneRuns;
        }
    }
    MoveEnrollBackup();
    // Set before the training starts, because HandleVprEnrollComplete ignores a verdict that
    // arrives without this bit.
    ChangeState(ENROLL_STATE_VPR_TRAINING | ENROLL_STATE_VPR_TRAINED, ENROLL_STATE_VPR_TRAINING);
    if (!VprStartTrain()) {
        // No verdict will come: the utterance ends as the voice print's refusal.
        HandleVprEnrollComplete(ERR_FAILED, info);
    }
}

// Splits the recogniser's JSON into the fields used later. mKeyWords holds the pinyin after a
// success and the result type after a failure; text that is not a JSON object counts as a failure
// and leaves the score unchanged.
void EnrollEngine::HandleKws2JsonResult(std::shared_ptr<Message> msg)
{
    Json::Value result;
    if (!Speech::Utils::StringUtil::ParseJsonStr(msg->mStrArg, result) || !result.isObject()) {
        mAsrSuccess = false;
        mKeyWords = "failure";
        LOGI("kws2 result parse failed");
        return;
    }
    const Json::Value &type = result["result_type"];
    std::string resultType = type.isString() ? type.asString() : "";
    mAsrSuccess = resultType == "wakeup";
    if (mAsrSuccess) {
        const Json::Value &pinyin = result["pinyin"];
        mKeyWords = pinyin.isString() ? pinyin.asString() : "";
        LOGI("kws2 recognize success");
    } else {
        mKeyWords = resultType;
        LOGI("kws2 recognize failed: %{public}s", resultType.c_str());
        FeaturesController features = GetFeatures();
        // This audio belongs to an earlier enrolment, so a refusal by the recogniser is replaced
        // by what was stored then.
        if (features.mReEnroll || (features.mLanguage == 0 && features.mClone)) {
            HandleAsrFailForEngCloudReEnroll();
            return;
        }
    }
    // Read for failures too, since the report tells a zero score from a low one.
    const Json::Value &score = result["score"];
    mAsrScore = score.isNumeric() ? score.asFloat() : 0.0f;
    const Json::Value &extra = result["word_extra_info"];
    mDebugInfo["AsrScoreInfo"] = extra.isObject() ? extra["word_score_list"] : Json::Value();
    if (!mAsrSuccess) {
        return;
    }
    mAsrPhones.clear();
    mWordFrames.clear();
    if (extra.isObject()) {
        // If either border is missing or not an integer, fewer than two entries result and
        // FillAsrResult leaves the borders as they were.
        for (const char *key : {"word_start_frame", "word_end_frame"}) {
            if (extra[key].isInt()) {
                mWordFrames.push_back(extra[key].asInt());
            }
        }
        for (const Json::Value &phone : extra["word_phone_list"]) {
            if (phone.isInt()) {
                mAsrPhones.push_back(phone.asInt());
            }
        }
    }
    FillAsrResult();
}

// Turns a refusal into a success built from the stored enrolment. The keyword is the phrase itself
// for English, else the stored pinyin, else a transcription of the phrase.
void EnrollEngine::HandleAsrFailForEngCloudReEnroll()
{
    mAsrSuccess = true;
    const std::string &phrase = mParams->mPhrase;
    if (GetFeatures().mLanguage == LANGUAGE_ENGLISH) {
        mKeyWords = phrase;
    } else if (!mEnrollInfo.mPinyin.empty()) {
        mKeyWords = mEnrollInfo.mPinyin;
    } else {
        const char *pinyin = Speech::Utils::PhoneUtil::ChnTransfer2Eng(phrase.c_str());
        mKeyWords = pinyin == nullptr ? "" : pinyin;
    }
    // The stored information holds ten utterances at most; a later one has no border.
    mWordFrames.clear();
    // The count of utterances accepted so far is the index of the current one: at 0, mSentences[0]
    // is read, which belongs to the backup numbered 1. The sign is tested before the cast, which
    // would turn a negative count into a huge index.
    if (mAcceptedCount >= 0 && static_cast<size_t>(mAcceptedCount) < ENROLL_SENTENCE_COUNT) {
        const EnrollSentence &sentence = mEnrollInfo.mSentences[static_cast<size_t>(mAcceptedCount)];
        mWordFrames = {sentence.mBeginFrame, sentence.mEndFrame};
    }
    mAsrPhones = mEnrollInfo.mPhones;
    // Fills the rows early; the same call in AcceptUtterance then finds them filled and does
    // nothing.
    FillWakeupWordInfo();
    FillAsrResult();
}

// Copies the borders only when both are known; otherwise those set by ResetUtterance remain.
void EnrollEngine::FillAsrResult()
{
    if (mWordFrames.size() < 2 || mVprInfo == nullptr) {
        return;
    }
    mVprInfo->mBeginFrame = static_cast<int16_t>(mWordFrames[0]);
    mVprInfo->mEndFrame = static_cast<int16_t>(mWordFrames[1]);
    mDebugInfo["SnrInfo"]["BeginFrame"] = mVprInfo->mBeginFrame;
    mDebugInfo["SnrInfo"]["EndFrame"] = mVprInfo->mEndFrame;
}

void EnrollEngine::FillWakeupWordInfo()
{
    AutoLock rowsLock(&mWordRowsLock);
    // All rows are filled together under the lock, so one row shows whether it was done. Later
    // utterances therefore do not add their phones.
    if (!mWakeupWordInfos[MULTI_SCENE_NORMAL].mPhones.empty()) {
        return;
    }
    for (WakeupWordInfo &row : mWakeupWordInfos) {
        row.mPhones.push_back(mAsrPhones);
        row.mPinyins.push_back(mKeyWords);
    }
}

// False when the training could not be started; the borders were checked before.
bool EnrollEngine::VprStartTrain()
{
    // Both borders belong to the word. Frames 35 to 112 give 77 * 320 + 320 = 24960 bytes, or
    // 12480 samples, read from byte offset 11200.
    int32_t begin = mVprInfo->mBeginFrame;
    uint32_t bytes = static_cast<uint32_t>(mVprInfo->mEndFrame - begin) * BYTES_PER_FRAME + BYTES_PER_FRAME;
    uint32_t samples = bytes / sizeof(int16_t);
    // Training gets its own copy, because the next utterance overwrites mWritePcmBuffer from the
    // start.
    std::shared_ptr<int16_t> pcm = MakeSharedArrayNoThrow<int16_t>(static_cast<int32_t>(samples));
    if (pcm == nullptr) {
        LOGE("make shared vpr buffer error");
        return false;
    }
    uint32_t offset = static_cast<uint32_t>(begin) * BYTES_PER_FRAME;
    if (memcpy_s(pcm.get(), bytes, mWritePcmBuffer.get() + offset, bytes) != 0) {
        LOGE("copy buffer error");
        return false;
    }
    std::shared_ptr<Vpr::VprPcmBuffer> buffer = MakeSharedNoThrow<Vpr::VprPcmBuffer>();
    if (buffer == nullptr || mVprEngine == nullptr) {
        LOGE("make pcm buffer failed");
        return false;
    }
    buffer->mData = pcm;
    buffer->mSampleCount = static_cast<int32_t>(samples);
    buffer->mSampleRate = static_cast<float>(mParams->mSampleRate);
    // A re-enrolment with clone information reuses the filter settings stored with it; otherwise
    // the voice print engine supplies them.
    if (IsReEnrollWithCloneInfo()) {
        buffer->mFilterEnable = mEnrollInfo.mFilterEnable;
        buffer->mFilterCutoffFreq = mEnrollInfo.mFilterCutoffFreq;
        LOGI("filter enabled:%{public}s, fc:%{public}f", buffer->mFilterEnable ? "true" : "false",
            buffer->mFilterCutoffFreq);
    } else {
        WakeupUtils::GetFilterCfgInfo(mVprEngine->GetParameter("filter_info"), buffer->mFilterEnable,
            buffer->mFilterCutoffFreq);
    }
    // A refused call answers nothing: the caller then ends the utterance itself.
    return mVprEngine->Train({buffer}) == 0;
}

// Takes the training's verdict, or ERR_FAILED straight from AcceptUtterance when no training
// began. A refusal takes the utterance back: with three accepted the count returns to 2, and the
// next one is number 3 again.
void EnrollEngine::HandleVprEnrollComplete(int code, MsgInfo &info)
{
    mVprResultOk = code == 0;
    // Without a training in progress, info stays untouched and no count changes.
    if ((mState.load() & ENROLL_STATE_VPR_TRAINING) == 0) {
        return;
    }
    ChangeState(ENROLL_STATE_VPR_TRAINING | ENROLL_STATE_VPR_TRAINED, ENROLL_STATE_VPR_TRAINED);
    mDebugInfo["EnrollErrCode"] = 0;
    if (mVprResultOk) {
        AppendBorderLine();
    }
    info.mEvent = ENROLL_EVENT_UTTERANCE_RESULT;
    info.mArg1 = mVprResultOk ? 1 : 0;
    info.mArg2 = mVprResultOk ? 0 : code;
    info.mStrArg = mDebugInfo.toStyledString();
    if (mVprResultOk) {
        UpdateDtwTemplate();
        // The count already includes this utterance, so the first two are reported here and later
        // ones are not. The commit sends a report of its own.
        if (mAcceptedCount <= 2) {
            HandleEnrollResultForReport(true, code);
        }
        return;
    }
    // The next accepted utterance takes this one's backup name.
    mAcceptedCount = std::max(mAcceptedCount - 1, 0);
    ++mFailedCount;
}

// Line k of the borders belongs to backup k: only accepted utterances get one.
void EnrollEngine::AppendBorderLine()
{
    // A file that cannot be opened or written costs only this line; the utterance stays accepted.
    std::ofstream phrase(mParams->mWorkPath + ENROLL_PHRASE_FILE, std::ios::out | std::ios::app);
    if (!phrase.is_open()) {
        return;
    }
    phrase << "\n" << "beginFrameNo: " << mVprInfo->mBeginFrame << "\t" << "endFrameNo: " << mVprInfo->mEndFrame;
    // Closed explicitly so that the check below also catches an error in writing out the buffered
    // text.
    phrase.close();
    if (phrase.fail()) {
        LOGW("write enroll phrase failed");
    }
}

// An ordinary enrolment, or a failed commit, goes straight to the final result. A re-enrolment
// first asks the engine to relearn, and the commit stays open until that is answered.
void EnrollEngine::HandleVprCommitComplete(int code, MsgInfo &info)
{
    LOGI("handle Vpr commit completer, %{public}d", code == 0 ? 1 : 0);
    if (!mCommitPending) {
        LOGI("commit answer without a commit in flight dropped");
        return;
    }
    FeaturesController features = GetFeatures();
    if (code != 0 || !features.mReEnroll || mVprEngine == nullptr) {
        HandleVprFinalResult(code, info);
        return;
    }
    Json::Value relearn(Json::objectValue);
    relearn["set_relearn"] = true;
    bool pcmEncrypt = mKws2Info->mPcmEncrypt;
    // The key is set to 1 for a clone or when plain stored audio is now to be encrypted, and to 2
    // when the stored audio uses the legacy encryption; in other cases it is left out.
    if (features.mClone) {
        relearn["set_encrypt"] = 1;
    } else if (pcmEncrypt && !mEnrollInfo.mEncrypted) {
        relearn["set_encrypt"] = 1;
    } else if (pcmEncrypt && mEnrollInfo.mEncryptType == ENROLL_ENCRYPT_LEGACY) {
        relearn["set_encrypt"] = 2;
    }
    if (mVprEngine->Learn(relearn.toStyledString()) != 0) {
        // No final answer will come: the commit ends as failed.
        HandleVprFinalResult(ERR_FAILED, info);
    }
}

// Ends a commit with one result for the host, whether the answer came from the commit, from the
// relearn step or from a refused call.
void EnrollEngine::HandleVprFinalResult(int code, MsgInfo &info)
{
    if (!mCommitPending) {
        LOGI("commit answer without a commit in flight dropped");
        return;
    }
    // Waits before mPruneOk is read and the models are replaced, as both depend on the pruning
    // run.
    WaitForPruning();
    info = MsgInfo();
    info.mEvent = ENROLL_EVENT_COMMIT_RESULT;
    // Failure is assumed first and only a full installation changes it. The plain assignment also
    // drops all the working bits at once.
    mState = ENROLL_STATE_FAILED;
    // Without the voice print's commit the enrolment installed before stays whole.
    bool installed = code == 0 && mPruneOk && ReplaceEnrollModels();
    if (installed) {
        LOGI("commit success");
        mState = ENROLL_STATE_COMMITTED;
        info.mArg1 = 1;
        // Keeps a later Cancel from deleting the report of this enrolment.
        mKeepReport = true;
    } else {
        mAcceptedCount = std::max(mAcceptedCount - 1, 0);
        ++mFailedCount;
        LOGE("commit failed, vprResult:%{public}d", code);
    }
    HandleEnrollResultForReport(true, code);
    // Done after success and failure alike, but only for a re-enrolment.
    if (GetFeatures().mReEnroll) {
        ClearModels();
    }
    // Comes last, after the final result has been added to the report that this call closes.
    ReportPcmFile(mState.load() == ENROLL_STATE_COMMITTED);
}

}  // namespace Enroll
}  // namespace AudioEngine
