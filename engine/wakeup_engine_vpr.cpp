// Voice-print verification: the engine's voice-print library, the word border, the level and
// SNR of the word, the verification request and its answer.
#include <cfloat>
#include <exception>

#include "bounds_check.h"
#include "config/constants/default_wakeup_word.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/report_fields.h"
#include "engine/vpr_params.h"
#include "engine/wakeup_engine_log.h"
#include "signal/preproc/reduce_noise.h"
#include "signal/snr.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "vpr_engine.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::StringUtil;
using Vpr::VprEngine;
using Vpr::VprInitInfo;
using Vpr::VprPcmBuffer;

namespace {
// Word borders count in frames, sample positions are this many times larger: frame 10 starts at
// sample 1600.
constexpr int SAMPLES_PER_FRAME = 160;
constexpr uint32_t BYTES_PER_SAMPLE = 2;
// Noise reduction leaves the first samples, which carry the DSP head, as they are.
constexpr uint32_t NOISE_REDUCTION_SKIP_SAMPLES = 320;
constexpr int NNET_MODEL_START = 0;
constexpr int NNET_MODEL_DONE = 1;
constexpr uint32_t LOCATION_HOME = 1;
constexpr int SENSIBILITY_MIDDLE = 2;
constexpr int SENSIBILITY_HIGH = 3;
constexpr int VPR_INIT_TYPE_WAKEUP = 3;
// Stands in when an answer carries no numeric score.
constexpr float DEFAULT_CONFIDENCE_SCORE = -10.0f;
const std::string ALG_XVECTOR = "Xvector";
const std::string ALG_COMPOSITE = "GmmXvectorComposite";
const std::string ALG_GMM = "Gmm";
}  // namespace

// Tells only whether the feature is on. It stays true when creating the library failed, so callers
// test mVprEngine and mVprInfo as well.
bool WakeupEngine::VprInUse() const
{
    return !Feature(FEATURE_NO_VPR);
}

// A rejection also counts as a finished verification; without the done bit the recognition would
// look as if its voice-print part were still to come.
void WakeupEngine::FinishVprRejected()
{
    mVprPass = false;
    AddStateBits(STATE_VPR_DONE);
}

bool WakeupEngine::InitVprParams()
{
    // Running without voice print is a success, not an error, and leaves both pointers as they
    // are.
    if (!VprInUse()) {
        return true;
    }
    mVprInfo = MakeSharedNoThrow<VprInfo>();
    mVprEngine = MakeSharedNoThrow<VprEngine>(mMsgQueue, Speech::Utils::MSG_SOURCE_VPR_WAKEUP, mParams->mVprContext);
    if (mVprInfo != nullptr && mVprEngine != nullptr) {
        return true;
    }
    // Both objects are needed for verifying; with mVprInfo null, VprStartVerify rejects instead of
    // sending a request.
    mVprInfo = nullptr;
    LOGW("VPR INIT ERROR");
    return false;
}

int WakeupEngine::VprInitEngine()
{
    if (!VprInUse() || mVprEngine == nullptr) {
        return VprInUse() ? ERR_VPR_INIT_FAILED : ERR_OK;
    }
    VprInitInfo info;
    info.mType = VPR_INIT_TYPE_WAKEUP;
    info.mModelDir = mParams->mVprModelPath;
    info.mDataDir = mParams->mVprDataPath;
    // A phrase is passed by name if the language is not 0 or it is the default word; a custom
    // phrase in language 0 goes in as "Default".
    bool namedWord = mFeatures.mLanguage != 0 || mParams->mPhrase == DEFAULT_WAKEUP_WORD;
    info.mWakeupWord = namedWord ? mParams->mPhrase : "Default";
    info.mTaPath = mTaPath;
    info.mLanguageDir = mFeatures.mLanguage != 0 ? mFeatures.mArea : std::string();
    info.mThirdPlatform = Feature(FEATURE_THIRD_PLATFORM);
    info.mMode = 0;
    int ret = mVprEngine->Init(info);
    if (ret == 0) {
        (void)mVprEngine->Prepare();
        if (mFeatures.mLanguage == LANGUAGE_ENGLISH) {
            (void)mVprEngine->SetParameter(OneKeyJson("set_sensibility", mSensibility));
        }
    }
    return ret;
}

// Cancels running work before letting go of the library. mVprInfo stays, so GetVprBorder can still
// answer.
void WakeupEngine::VprRelease()
{
    if (VprInUse() && mVprEngine != nullptr) {
        (void)mVprEngine->Cancel();
        mVprEngine = nullptr;
    }
}

// Without a library the type is empty and matches none of the algorithm names, so callers need no
// null test of their own.
std::string WakeupEngine::VprAlgType() const
{
    return mVprEngine == nullptr ? std::string() : mVprEngine->GetParameter("alg_type");
}

void WakeupEngine::VprSetBorder(int16_t begin, int16_t end)
{
    if (!VprInUse() || mVprEngine == nullptr || mVprInfo == nullptr) {
        return;
    }
    bool extend = false;
    // A failed query of the algorithm type must not cost the border, so it is then set without
    // extension.
    try {
        extend = VprAlgType() == ALG_XVECTOR || VprAlgType() == ALG_COMPOSITE;
    } catch (const std::exception &) {
        LOGW("Vpr Set Boarder error");
        extend = false;
    }
    WakeupUtils::SetVprBorder(begin, end, extend, mVprInfo->mBeginFrame, mVprInfo->mEndFrame);
}

void WakeupEngine::GetVprBorder(int16_t &begin, int16_t &end)
{
    AutoLock lock(&mEngineLock);
    // Without border data the caller's two values stay as they were passed in.
    if (mVprInfo == nullptr) {
        LOGE("no vpr border");
        return;
    }
    begin = mVprInfo->mBeginFrame;
    end = mVprInfo->mEndFrame;
}

void WakeupEngine::UpdateVprBorder(int16_t begin, int16_t end)
{
    if (!VprInUse() || mVprEngine == nullptr) {
        return;
    }
    int16_t shownBegin = 0;
    int16_t shownEnd = 0;
    // Computed into locals and without extension: only the report changes, while the border used
    // for verification in mVprInfo stays.
    WakeupUtils::SetVprBorder(begin, end, false, shownBegin, shownEnd);
    mWakeupReport.UpdateVprBorder(mReportJson, shownBegin, shownEnd);
}

bool WakeupEngine::IsDrvComVprWeak() const
{
    return mVprInfo != nullptr && mScene == MULTI_SCENE_DRIVE_MODE && Feature(FEATURE_DRV_COMPOSITE) &&
        mVprInfo->mBypass != 0;
}

std::shared_ptr<int16_t> WakeupEngine::SnrPreprocess(Speech::Utils::SnrInfo &info)
{
    // Works on a copy because removing the pulse rewrites samples.
    std::shared_ptr<uint8_t> copy = BackupPcmData();
    if (copy == nullptr || mVprInfo == nullptr) {
        LOGW("fail to get snr");
        return nullptr;
    }
    // The length is in samples while the buffer size is in bytes: 32000 bytes are 16000 samples.
    info.mBufLen = mWritePcmBufferSize / BYTES_PER_SAMPLE;
    info.mStartFrame = static_cast<uint32_t>(mVprInfo->mBeginFrame);
    info.mEndFrame = static_cast<uint32_t>(mVprInfo->mEndFrame);
    info.mEnergy = 0.0f;
    // Starts at the lowest float, so a ratio that was never measured cannot pass for a good one.
    info.mSnr = -FLT_MAX;
    // Shares ownership with the byte buffer, which lives as long as the returned samples are in
    // use.
    std::shared_ptr<int16_t> samples(copy, reinterpret_cast<int16_t *>(copy.get()));
    WakeupUtils::RemovePulseForVpr(samples.get(), info.mBufLen, mVprInfo->mBeginFrame);
    return samples;
}

// Leaves level and ratio in mSnrInfo, where CopyToVprBuff picks them up, and writes them to the
// report only when the calculation succeeded.
bool WakeupEngine::GetSnrInfo()
{
    if (mVprInfo == nullptr) {
        LOGI("no vpr border, snr not measured");
        return false;
    }
    std::shared_ptr<int16_t> copy = SnrPreprocess(mSnrInfo);
    if (copy == nullptr) {
        LOGW("fail to process data");
        return false;
    }
    bool ok = Speech::Utils::Snr().SnrCalc(copy.get(), mSnrInfo);
    if (ok) {
        mWakeupReport.FillVprInfo(mReportJson, mSnrInfo.mEnergy, mSnrInfo.mSnr, *mVprInfo);
    }
    return ok;
}

// Prepares the stored audio and asks for verification. True means passed without voice print,
// already under way or decided, or newly requested; on false the recognition has been marked as
// rejected.
bool WakeupEngine::VprStartVerify()
{
    if (!VprInUse()) {
        AddStateBits(STATE_VPR_DONE);
        mVprPass = true;
        return true;
    }
    // A second call for the same recognition must neither send another request nor overturn a
    // result, so it returns true and StartVpr does not reject.
    if (HasState(STATE_VPR_VERIFYING | STATE_VPR_DONE | STATE_RESULT_DONE)) {
        return true;
    }
    if (mVprInfo == nullptr || mVprEngine == nullptr || mWritePcmBuffer == nullptr) {
        LOGW("Vpr Start Verify, fail");
        FinishVprRejected();
        return false;
    }
    // The end frame is included: frames 20 to 79 are 60 frames, or 9600 samples.
    int count = (mVprInfo->mEndFrame - mVprInfo->mBeginFrame + 1) * SAMPLES_PER_FRAME;
    std::shared_ptr<int16_t> target = MakeSharedArrayNoThrow<int16_t>(count);
    auto *samples = reinterpret_cast<int16_t *>(mWritePcmBuffer.get());
    uint32_t sampleCount = mWritePcmBufferSize / BYTES_PER_SAMPLE;
    // This changes the stored buffer itself, from which the verification samples are cut further
    // down.
    WakeupUtils::RemovePulseForVpr(samples, sampleCount, mVprInfo->mBeginFrame);
    // The ratio is measured before noise reduction, so it describes the audio as recorded. The
    // failed allocation of target is caught here too.
    if (!GetSnrInfo() || target == nullptr) {
        LOGW("Vpr Start Verify, fail");
        FinishVprRejected();
        return false;
    }
    (void)mVprEngine->SetParameter(OneKeyJson("set_bypass", mVprInfo->mBypass != 0));
    // Only this algorithm gets noise reduction. The size test keeps the unsigned subtraction below
    // from wrapping on short buffers.
    if (VprAlgType() == ALG_GMM && sampleCount > NOISE_REDUCTION_SKIP_SAMPLES) {
        // The aliasing pointer keeps the buffer owned while the noise reduction runs.
        std::shared_ptr<short> tail(mWritePcmBuffer, samples + NOISE_REDUCTION_SKIP_SAMPLES);
        SpeechUtils::ReduceNoise(tail, sampleCount - NOISE_REDUCTION_SKIP_SAMPLES);
    }
    if (!CopyToVprBuff(count, mVprInfo->mBeginFrame * SAMPLES_PER_FRAME, samples, target)) {
        return false;
    }
    // Needed for the answer to count: HandleVprResult drops answers that arrive while this bit is
    // not set.
    AddStateBits(STATE_VPR_VERIFYING);
    return true;
}

// VprStartVerify has already rejected on its failure paths; doing it again sets the same values
// and changes nothing.
void WakeupEngine::StartVpr()
{
    if (!VprStartVerify()) {
        LOGW("fail start vpr");
        FinishVprRejected();
    }
}

bool WakeupEngine::CopyToVprBuff(int count, int start, const int16_t *samples, std::shared_ptr<int16_t> target)
{
    uint64_t sampleCount = mWritePcmBufferSize / BYTES_PER_SAMPLE;
    // The sum is made in 64 bits so that it cannot overflow. Start 3200 with count 9600 needs at
    // least 12800 samples; a reversed border gives a count of 0 or less and is refused.
    bool inside = count > 0 && start >= 0 && static_cast<uint64_t>(start) + static_cast<uint64_t>(count) <= sampleCount;
    size_t bytes = static_cast<size_t>(count > 0 ? count : 0) * BYTES_PER_SAMPLE;
    // The range test stands first, so the copy never runs with a start or length outside the
    // stored audio.
    if (!inside || target == nullptr || memcpy_s(target.get(), bytes, samples + start, bytes) != 0) {
        LOGE("vpr buffer memcpy error");
        FinishVprRejected();
        return false;
    }
    auto buffer = MakeSharedNoThrow<VprPcmBuffer>();
    if (buffer == nullptr) {
        LOGE("make pcm buffer failed");
        FinishVprRejected();
        return false;
    }
    buffer->mData = std::move(target);
    buffer->mSampleCount = count;
    buffer->mSnr = mSnrInfo.mSnr;
    buffer->mSpeechLevel = mSnrInfo.mEnergy;
    buffer->mIsAec = mKws2Manager.GetKws2Info(KWS2_INFO_LP_AEC);
    buffer->mNativeBind = Feature(FEATURE_SCREENOFF) && Feature(FEATURE_NATIVE_BIND);
    // Both level and ratio must lie below their thresholds; quiet speech in a quiet room is not
    // low volume.
    buffer->mLowVolume = mSnrInfo.mEnergy < mEngineConfInfo.mLowVolumeLevelThres &&
        mSnrInfo.mSnr < mEngineConfInfo.mLowVolumeSnrThres;
    // Sent again for each request, so a location or level changed since the last one is taken into
    // account.
    VprSetSensibility();
    // While an earlier recognition's answer is outstanding, the gate holds the request back and
    // HandleVprResult sends it later. Both ways return true, since the verification is pending
    // either way.
    if (mVprGate.Request(buffer)) {
        SendVerify(std::move(buffer));
    } else {
        LOGI("vpr verification waits for the answer of an ended recognition");
    }
    return true;
}

void WakeupEngine::SendVerify(std::shared_ptr<VprPcmBuffer> buffer)
{
    Vpr::VprPcmBufferList list;
    list.push_back(std::move(buffer));
    (void)mVprEngine->Verify(list);
}

void WakeupEngine::VprSetSensibility()
{
    if (!VprInUse() || mVprEngine == nullptr) {
        return;
    }
    // The raise is made on a local value: mSensibility and the keyword engine keep 2 while the
    // voice-print library gets 3 at home.
    int level = mSensibility;
    if (mEngineConfInfo.mLocation == LOCATION_HOME && level == SENSIBILITY_MIDDLE) {
        LOGI("home, change to high level");
        level = SENSIBILITY_HIGH;
    }
    (void)mVprEngine->SetParameter(OneKeyJson("set_sensibility", level));
}

void WakeupEngine::ProcNnetModel(int mode)
{
    if (!VprInUse()) {
        return;
    }
    if (mVprEngine == nullptr) {
        LOGE("vpr engine is nullptr");
        return;
    }
    (void)mVprEngine->SetParameter(OneKeyJson("proc_nnet_model", mode));
}

// Covers the case where the word border depends on the second keyword stage: without its success
// there is nothing to verify, with it verification may start here.
void WakeupEngine::HandleVprVerifyForNoBorder()
{
    if (!mKws2Success) {
        // No border will come any more, so the recognition is rejected now and the network model
        // is told that the work is done.
        if (mKws2Manager.NeedGetBorderWithKws2()) {
            SetReportField(mReportJson, KWS_INFO, "wakeup_source", 1);
            FinishVprRejected();
            ProcNnetModel(NNET_MODEL_DONE);
        }
        return;
    }
    if (mKws2Manager.NotGetBorderWithKws2()) {
        (void)GetSnrInfo();
        StartVpr();
    }
}

void WakeupEngine::ParseVprJsonResult(const std::string &text)
{
    Json::Value root;
    if (!StringUtil::ParseJsonStr(text, root)) {
        LOGI("failed to parse vpr json result");
        // Only the flag is reset and the score keeps its former value, so the flag has to be
        // checked before the score is used.
        mVprScoreValid = false;
        return;
    }
    Json::Value valid = ObjectMember(root, "IsConfidenceScoreValid");
    Json::Value score = ObjectMember(root, "ConfidenceScore");
    // Only a real JSON boolean counts; a number 1 is treated as not valid.
    mVprScoreValid = valid.isBool() && valid.asBool();
    mVprConfidenceScore = score.isNumeric() ? score.asFloat() : DEFAULT_CONFIDENCE_SCORE;
    LOGI("is confidence score valid:%{public}d, confidence score:%{public}f", mVprScoreValid ? 1 : 0,
        static_cast<double>(mVprConfidenceScore));
}

// Takes one verification answer, sends on a request that waited for it, and uses the answer only
// if it belongs to the current recognition.
void WakeupEngine::HandleVprResult(int verified, const std::string &text, MsgInfo &info)
{
    std::shared_ptr<VprPcmBuffer> release;
    VprVerifyGate::Answer owner = mVprGate.TakeAnswer(release);
    // Done before the answer is judged, because the returns below would otherwise leave the
    // waiting request unsent.
    if (release != nullptr && mVprEngine != nullptr) {
        SendVerify(std::move(release));
    }
    if (owner == VprVerifyGate::Answer::UNEXPECTED) {
        LOGW("no vpr verification pending, drop the answer, engine state(%{public}x)", State());
        return;
    }
    // An ended recognition's answer, or one that came after this recognition's decision.
    if (owner == VprVerifyGate::Answer::EARLIER || !HasState(STATE_VPR_VERIFYING)) {
        LOGI("vpr answer of an ended recognition, dropped");
        return;
    }
    ProcNnetModel(NNET_MODEL_DONE);
    ParseVprJsonResult(text);
    mVprPass = verified != 0;
    LowVolumeAdjust();
    if (verified != 0) {
        LOGI("vpr verify success");
    } else {
        LOGI("vpr verify failed");
    }
    // Swaps verifying for done in one step, so that a second answer fails the test above.
    ReplaceStateBits(STATE_VPR_VERIFYING | STATE_VPR_DONE, STATE_VPR_DONE);
    // Decides now only if the second keyword stage has finished or the decision was waiting for
    // this answer; otherwise the result stays in mVprPass.
    if (HasState(STATE_KWS2_DONE) || mDecisionAwaitsVpr) {
        HandleVprKws2Result(info);
    }
}

void WakeupEngine::HandleVprEvents(std::shared_ptr<Message> msg, MsgInfo &info)
{
    switch (msg->mWhat) {
        // Only passed on as an event; state and decision change through the verify result alone.
        case VPR_NOTIFY_FINAL_RESULT:
            info.mEvent = EVENT_VPR_FINAL_RESULT;
            break;
        case VPR_NOTIFY_VERIFY_RESULT:
            HandleVprResult(msg->mArg1, msg->mStrArg, info);
            break;
        default:
            LOGW("Handle Vpr Events,unhandled msg:%{public}d", static_cast<int>(msg->mWhat));
            break;
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
