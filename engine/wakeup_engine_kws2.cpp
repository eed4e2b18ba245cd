// Keyword-spotting results on the worker: the border and final result texts, the SNR check,
// the keep-report decision, the confidence grade and the low-volume rule.
#include <algorithm>
#include <cstdint>

#include "config/constants/default_wakeup_word.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/engine_ops.h"
#include "engine/report_fields.h"
#include "engine/wakeup_engine_log.h"
#include "signal/snr.h"
#include "utils/string_util.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::Message;
using Speech::Utils::StringUtil;

namespace {
constexpr int ERR_CODE_UNCONFIDENT = 7;
constexpr int ERR_CODE_FAILURE = 8;
constexpr int ERR_CODE_NO_SPEECH = 9;
constexpr int BORDER_FRAME_SHIFT = 4;
constexpr int16_t MAX_BORDER_FRAME = 199;
constexpr int16_t KWS_BORDER_LEAD = 7;
constexpr int KWS_BORDER_LEAD_NO_VPR = 3;
// Stands in for the measured SNR when the border result is no accepted wake-up.
constexpr float SNR_NOT_ACCEPTED = -100.0f;
constexpr size_t CONFIDENCE_ROWS = 2;
constexpr size_t CONFIDENCE_COLUMNS = 4;
constexpr int GRADE_REJECTED = 0;
constexpr int GRADE_NO_SCORE_PASSED = 5;
constexpr int LOCATION_LOW_VOLUME = 2;
constexpr int SENSIBILITY_MIDDLE = 2;
constexpr int SCORE_DECIMALS = 2;
constexpr int E2E_SCORE_DECIMALS = 4;

// A frame of a result text moved by offset, held to the range of a border frame: the text may
// give any number.
int16_t ShiftedFrame(int frame, int offset)
{
    // The sum is made in 64 bits because a frame near the int limit plus the offset would overflow
    // an int.
    const long long shifted = static_cast<long long>(frame) + offset;
    // Clamping before the cast keeps a huge frame from wrapping into a false one: 40000 becomes
    // 32767 instead of a negative number.
    return static_cast<int16_t>(std::clamp<long long>(shifted, INT16_MIN, INT16_MAX));
}

// In these scenes a final result neither stops the spotter nor ends the recognizing state, and
// RefreshReportInfo never asks to keep the report.
bool IsContinuousScene(int scene)
{
    return scene == MULTI_SCENE_4 || scene == MULTI_SCENE_HIGH_POWER || scene == MULTI_SCENE_APP;
}

std::string CompactText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the jsoncpp writer put the whole value on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
}  // namespace

// Shared by the border and the final result. A readable result without a wake-up still updates
// channel, scores and report; an unreadable one only clears mKws2Success and leaves the earlier
// scores standing.
void WakeupEngine::HandleKws2JsonResult(const std::string &text)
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
    Json::Value scoreList = ObjectMember(ObjectMember(root, KWS_WORD_EXTRA_INFO), KWS_WORD_SCORE_LIST);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, ASR_SCORE_INFO, scoreList);
    mKws2Channel = IntMember(root, KWS_CHANNEL);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, KWS_CHANNEL, mKws2Channel);
    mKws2Score = FloatMember(root, KWS_SCORE);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, KWS_SCORE, StringUtil::Float2String(mKws2Score, SCORE_DECIMALS));
    mWordScoreList = CompactText(scoreList);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, KWS_E2E_SCORE,
        StringUtil::Float2String(FloatMember(root, KWS_E2E_SCORE), E2E_SCORE_DECIMALS));
}

// Takes word and pinyin from an accepted result and, when the spotter is to supply the border,
// derives the speaker and keyword borders from its frames. mKws2ResultType then holds the pinyin
// instead of a result kind.
void WakeupEngine::HandleWakeupJson(const Json::Value &root)
{
    mKws2Success = true;
    mKws2ResultType = StringMember(root, KWS_PINYIN);
    mKws2Word = StringMember(root, KWS_WORD);
    mKws2Success = PassesDefaultWordRule(LOG_TAG, mParams->mPhrase, mScene, mKws2Word);
    Json::Value extra = ObjectMember(root, KWS_WORD_EXTRA_INFO);
    if (!mKws2Manager.NeedGetBorderWithKws2() || !extra.isObject()) {
        return;
    }
    int startFrame = IntMember(extra, KWS_WORD_START_FRAME);
    // Both ends move by 4 frames: a word from 20 to 120 gives the border 24 to 124. An end of 196
    // would give 200 and is held at 199.
    int16_t begin = ShiftedFrame(startFrame, BORDER_FRAME_SHIFT);
    int16_t end = ShiftedFrame(IntMember(extra, KWS_WORD_END_FRAME), BORDER_FRAME_SHIFT);
    if (end >= MAX_BORDER_FRAME) {
        end = MAX_BORDER_FRAME;
    }
    VprSetBorder(begin, end);
    // The two branches agree when mVprInfo holds the begin just computed: for start frame 20 that
    // is 24 - 7 = 17, and without it 20 - 3 = 17.
    int16_t kwsStart = mVprInfo != nullptr ? ShiftedFrame(mVprInfo->mBeginFrame, -KWS_BORDER_LEAD) :
                                             ShiftedFrame(startFrame, -KWS_BORDER_LEAD_NO_VPR);
    mKws2Manager.SetKws2Border(kwsStart, MAX_BORDER_FRAME);
    // The converted border goes into locals and from there into the report, so the border set
    // above stays as it is.
    if (IsDrvComVprWeak() && VprInUse() && mVprEngine != nullptr) {
        int16_t shownBegin = 0;
        int16_t shownEnd = 0;
        WakeupUtils::SetVprBorder(begin, end, false, shownBegin, shownEnd);
        mWakeupReport.UpdateVprBorder(mReportJson, shownBegin, shownEnd);
    }
}

// Gives 0 for every other kind, including a wake-up, where the type member holds pinyin.
int WakeupEngine::GetKws2ErrorCode(const std::string &kind) const
{
    if (kind == KWS_RESULT_UNCONFIDENT) {
        return ERR_CODE_UNCONFIDENT;
    }
    if (kind == KWS_RESULT_FAILURE) {
        return ERR_CODE_FAILURE;
    }
    if (kind == KWS_RESULT_NO_SPEECH) {
        return ERR_CODE_NO_SPEECH;
    }
    return 0;
}

// Handles the early result that carries the word border. The text is parsed first because it may
// set the border that the speaker check is to use; then verification starts, before the final
// result arrives.
void WakeupEngine::HandleKws2GetBorder(std::shared_ptr<Message> msg)
{
    if (EngineOps<WakeupEngine>::Kws2Cancelled(*this, LOG_TAG)) {
        return;
    }
    HandleKws2JsonResult(msg->mStrArg);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, "AsrErrCode", GetKws2ErrorCode(mKws2ResultType));
    std::shared_ptr<uint8_t> copy = BackupPcmData();
    // Leaves before StartVpr, so this step starts no verification. HandleKws2FinalResult covers
    // that case by deciding with the speaker rejected.
    if (copy == nullptr) {
        return;
    }
    if (mKws2Success) {
        (void)GetSnrInfo();
        StartVpr();
    } else {
        mSnrInfo.mSnr = SNR_NOT_ACCEPTED;
    }
    mKws2Manager.HandleGetBorder(copy.get(), static_cast<int>(mWritePcmLen), mKws2Success, mSnrInfo.mSnr);
}

// Whether the final result decides now; a verification still running decides when it answers.
bool WakeupEngine::DecidesOnFinalResult() const
{
    // Any one of the three is enough. A failed spotting needs no speaker verdict, since there is
    // no wake-up left to confirm.
    return HasState(STATE_VPR_DONE) || Feature(FEATURE_NO_VPR) || mKws2ResultType == KWS_RESULT_FAILURE;
}

// Settles the keyword side, ends the recognition outside the continuous scenes, and then either
// decides or leaves the decision to the verification's answer. The report choice must be made
// before the decision, which passes mKeepReport on.
void WakeupEngine::HandleKws2FinalResult(std::shared_ptr<Message> msg, MsgInfo &info)
{
    if (EngineOps<WakeupEngine>::Kws2Cancelled(*this, LOG_TAG)) {
        return;
    }
    HandleKws2JsonResult(msg->mStrArg);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, "AsrErrCode", GetKws2ErrorCode(mKws2ResultType));
    // The && skips the SNR work when there is no wake-up, and a failed check can only withdraw
    // one.
    mKws2Success = mKws2Success && CheckSnr();
    EngineOps<WakeupEngine>::LogKws2Outcome(*this, LOG_TAG);
    HandleVprVerifyForNoBorder();
    RefreshReportInfo(msg->mStrArg);
    if (!IsContinuousScene(mScene)) {
        mKws2Manager.Stop();
        // Drops the recognizing bit, after which WritePCM ignores further audio with ERR_OK.
        ReplaceStateBits(STATE_RECOGNIZING | STATE_KWS2_DONE, STATE_KWS2_DONE);
    }
    if (!DecidesOnFinalResult() && !HasState(STATE_VPR_VERIFYING)) {
        // Nothing will answer for the voice print any more: decide now, the speaker not verified.
        LOGI("no vpr verification runs, decide with vpr rejected");
        FinishVprRejected();
    }
    // Asked again because rejecting the speaker just above may have changed the answer.
    if (DecidesOnFinalResult()) {
        HandleVprKws2Result(info);
    } else {
        // Marks the decision as still open; HandleVprKws2Result clears the flag when it finally
        // decides.
        mDecisionAwaitsVpr = true;
    }
    mWakeupDebug.CloseDebugPcm();
    if (VprInUse() && mVprInfo != nullptr) {
        mWakeupDebug.UpdateDebugPcm(mVprInfo->mBeginFrame, mVprInfo->mEndFrame, MAX_BORDER_FRAME);
    }
    if (mScene == MULTI_SCENE_HEADSET) {
        mWakeupDebug.UpdateDebugPcmPath(!mKws2Manager.GetKws2Info(KWS2_INFO_HEADSET_FLAG_OFF), mKws2Success);
    }
    if (!IsContinuousScene(mScene)) {
        mKws2Manager.SetSkip(false, false);
    }
}

// With the check off, or without a speaker border to measure around, the wake-up passes. If the
// samples cannot be prepared it fails.
bool WakeupEngine::CheckSnr()
{
    if (!Feature(FEATURE_SNR_CHECK)) {
        return true;
    }
    if (mVprInfo == nullptr) {
        LOGI("no vpr border, snr check passes");
        return true;
    }
    Speech::Utils::SnrInfo info;
    std::shared_ptr<int16_t> copy = SnrPreprocess(info);
    if (copy == nullptr) {
        LOGW("fail to process data");
        return false;
    }
    return Speech::Utils::Snr().SnrCheck(copy.get(), info, mEngineConfInfo.mSnrCheckThres);
}

// Decides whether the stored report is kept, starting from false so that no earlier choice carries
// over. The first rule that is configured wins: score thresholds, then the plain phrase match,
// then the report fields of the result itself.
void WakeupEngine::RefreshReportInfo(const std::string &text)
{
    mKeepReport = false;
    Json::Value root;
    if (!StringUtil::ParseJsonStr(text, root) || IsContinuousScene(mScene)) {
        return;
    }
    if (mTdnnCloudThres > 0.0f) {
        // Channel 0 has its own threshold. With 0.5 for it and 0.7 for the others, a score of 0.6
        // is kept on channel 0 and not elsewhere.
        float threshold = IntMember(root, KWS_CHANNEL) == 0 ? mTdnnCloudThres : mE2ECloudThres;
        mKeepReport = FloatMember(root, KWS_SCORE) >= threshold;
    } else if (mCloudReportDelta.empty()) {
        mKeepReport = mKws2Word == mParams->mPhrase;
    } else if (ObjectMember(root, KWS_REPORT_RESULT).isBool() && ObjectMember(root, KWS_REPORT_WORD).isString()) {
        mKeepReport = BoolMember(root, KWS_REPORT_RESULT) && StringMember(root, KWS_REPORT_WORD) == mParams->mPhrase;
    }
}

// Writes a grade from 0 to 5 into the report: 0 for a rejected speaker, 1 to 5 for an accepted
// one. A table of the wrong shape writes no grade at all.
void WakeupEngine::JudgeConfidenceGrade()
{
    const auto &table = mEngineConfInfo.mConfidenceThres;
    if (table.size() != CONFIDENCE_ROWS) {
        LOGI("confidence thres size:%{public}zu is invalid", table.size());
        return;
    }
    unsigned int index = mKws2Manager.GetKws2Info(KWS2_INFO_LP_AEC) ? 1 : 0;
    const std::vector<float> &row = table[index];
    if (row.size() != CONFIDENCE_COLUMNS) {
        LOGW("the %{public}u confidence thres size:%{public}zu is invalid", index, row.size());
        return;
    }
    LOGI("index:%{public}d, is score valid:%{public}d, final score:%{public}f", static_cast<int>(index),
        mVprScoreValid ? 1 : 0, static_cast<double>(mVprConfidenceScore));
    int grade = GRADE_REJECTED;
    if (!mVprScoreValid) {
        LOGI("no valid confidence score");
        // An accepted speaker without a score gets 5, the same grade as a score that reaches all
        // four thresholds.
        grade = mVprPass ? GRADE_NO_SCORE_PASSED : GRADE_REJECTED;
    } else if (mVprPass) {
        grade = 1;
        // Counts thresholds reached and stops at the first one missed, so a row has to ascend.
        // With 0.2, 0.4, 0.6 and 0.8 a score of 0.5 reaches two and gives grade 3; below 0.2 it
        // stays 1.
        for (float threshold : row) {
            if (mVprConfidenceScore < threshold) {
                break;
            }
            ++grade;
        }
    }
    mWakeupReport.SetConfidenceGrade(mReportJson, grade);
}

// Can only turn an accepted speaker into a rejected one. All four conditions must hold, and energy
// and SNR must lie strictly below their limits.
void WakeupEngine::LowVolumeAdjust()
{
    if (mEngineConfInfo.mLocation == LOCATION_LOW_VOLUME && mSensibility == SENSIBILITY_MIDDLE &&
        mSnrInfo.mEnergy < mEngineConfInfo.mLowVolumeLevelThres && mSnrInfo.mSnr < mEngineConfInfo.mLowVolumeSnrThres) {
        LOGI("handle vpr result, low volume, %{public}d", mVprPass ? 1 : 0);
        mVprPass = false;
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
