// The wake-up decision, the cloud report values, the stored report and the host's execution
// status of the last wake-up.
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/report_fields.h"
#include "engine/vpr_params.h"
#include "engine/wakeup_engine_log.h"
#include "phone_util.h"
#include "report/cloud_reporter_base.h"
#include "report/wakeup_result_info.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "vpr_engine.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::Message;
using Speech::Utils::StringUtil;

namespace {
constexpr int SCORE_DECIMALS = 2;
const std::string CMD_WORDS = "CmdWords";

const char *BoolText(bool value)
{
    return value ? "true" : "false";
}
}  // namespace

// Turns the keyword and speaker verdicts into the one event for the host. The helpers run first
// because they write command words and the confidence grade into mReportJson, from which the
// result text is then built.
void WakeupEngine::HandleVprKws2Result(MsgInfo &info)
{
    info.mEvent = EVENT_WAKEUP_RESULT;
    mDecisionAwaitsVpr = false;
    // A report of an earlier recognition must not be rewritten on behalf of this one.
    mReportDir.clear();
    // The app scene reports plain success with an empty text and leaves early: no grade, no stored
    // report and no STATE_RESULT_DONE.
    if (mScene == MULTI_SCENE_APP) {
        info.mArg1 = 1;
        info.mStrArg.clear();
        return;
    }
    HandleKws2Success(info);
    JudgeConfidenceGrade();
    if (mCloudReporter != nullptr) {
        FillCloudReportInfo();
    }
    // Only queues the request. The execution result starts as false and is corrected through
    // SetAsrExecStatus once the host tells the outcome.
    ReportPcmFile(false, mKeepReport);
    WakeupResultInfo result;
    result.mVprPass = mVprPass;
    result.mKws2Success = mKws2Success;
    result.mKeyWords = mKws2ResultType;
    result.mScene = mScene;
    result.mWakeupSource = static_cast<uint16_t>(mDspType);
    result.mCloneInfo = mCloneInfo;
    result.mNoVpr = !VprInUse();
    result.mCloudEnable = Feature(FEATURE_CLOUD_ENABLE);
    // Without speaker verification in use, the report gets a null engine even if mVprEngine
    // exists.
    const Vpr::IVprEngine *vpr = VprInUse() ? mVprEngine.get() : nullptr;
    info.mStrArg = mWakeupReport.HandleWakeupResult(mReportJson, result, mCloudReporter, vpr);
    SetState(STATE_RESULT_DONE);
}

// Copies values already placed in mReportJson and the members, so it must follow the keyword
// handling. The caller has checked mCloudReporter.
void WakeupEngine::FillCloudReportInfo()
{
    Json::Value wakeupInfo = ObjectMember(mReportJson, VEX_EVENT_WAKEUP_INFO);
    mCloudReporter->SetInfo("asrResult", BoolText(mKws2Success));
    mCloudReporter->SetInfo("noiseSPL", ObjectMember(wakeupInfo, "SNR"));
    mCloudReporter->SetInfo("vprResult", BoolText(mVprPass));
    mCloudReporter->SetInfo("score", StringUtil::Float2String(mKws2Score, SCORE_DECIMALS));
    mCloudReporter->SetInfo("wakeupSPL", mKws2Channel);
    mCloudReporter->SetInfo("asrScoreInfo", mWordScoreList);
    mCloudReporter->SetInfo("e2eScoreInfo", ObjectMember(wakeupInfo, "E2EScore"));
}

// Sets mArg1 to 1 for success or 0 for refusal, with the reason in mArg2. Without a recognised
// keyword it leaves info untouched.
void WakeupEngine::HandleKws2Success(MsgInfo &info)
{
    if (!mKws2Success) {
        return;
    }
    if (mVprEngine != nullptr) {
        (void)mVprEngine->SetParameter(OneKeyJson("set_wakeup_finish_result", true));
    }
    const char *converted = Speech::Utils::PhoneUtil::ChnTransfer2Eng(mKws2Word.c_str());
    // Building a std::string from a null pointer is undefined, so a failed conversion becomes an
    // empty command.
    std::string command = converted == nullptr ? std::string() : std::string(converted);
    info.mArg1 = 1;
    if (!mVprPass) {
        info.mArg1 = 0;
        info.mArg2 = ERR_VPR_REJECTED;
        (void)InternalSetAsrExecStatus(false);
    } else {
        LOGI("wakeup success");
    }
    // A word other than the wake-up phrase is a command word outside the normal scene. It replaces
    // the speaker verdict above: mArg1 returns to 1 even for a rejected speaker, unless
    // FEATURE_NO_HOTWORD refuses such words.
    if (mKws2Word != mParams->mPhrase && mScene != MULTI_SCENE_NORMAL) {
        SetReportField(mReportJson, "", CMD_WORDS, command);
        SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, CMD_WORDS, command);
        info.mArg1 = 1;
        if (Feature(FEATURE_NO_HOTWORD)) {
            info.mArg1 = 0;
            info.mArg2 = ERR_CMD_WORD_REFUSED;
        }
    }
}

// Message arguments are integers, so both flags travel as 1 or 0 and HandleReportPcm compares them
// with 1. Without a message or a queue the report is silently dropped.
void WakeupEngine::ReportPcmFile(bool execResult, bool keepReport)
{
    auto msg = MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_REPORT_PCM));
    if (msg == nullptr || mMsgQueue == nullptr) {
        return;
    }
    msg->mArg1 = execResult ? 1 : 0;
    msg->mArg2 = keepReport ? 1 : 0;
    (void)mMsgQueue->SendMsg(msg);
}

// Stores the audio and the report, then tells the host the directory. A failure to create the
// directory or write the report ends it without an event.
void WakeupEngine::HandleReportPcm(int execResult, int keepReport)
{
    if (mCloudReporter == nullptr || mListener == nullptr) {
        return;
    }
    mCloudReporter->SetInfo("execResult", BoolText(execResult == 1));
    bool encrypt = mKws2Manager.GetKws2Info(KWS2_INFO_PCM_ENCRYPT);
    if (!mCloudReporter->CreateReportDir("")) {
        return;
    }
    (void)mCloudReporter->SavePcm(encrypt, WAKEUP_PCM_FILE);
    if (!mCloudReporter->SetReportInfo(keepReport == 1)) {
        return;
    }
    // Set only once the report was written, so UpdateReportExeResult never edits a directory whose
    // report failed here.
    mReportDir = mCloudReporter->GetDir();
    // Told also after a Cancel that followed the result: the report of that wake-up is stored.
    mListener->OnEvent(EVENT_REPORT_DIR, 0, 0, mReportDir.c_str(), 0.0f);
}

// Passes the outcome of a wake-up to the speaker engine as learning input. ERR_OK means that Learn
// was called, not that it succeeded, because its result is dropped.
int WakeupEngine::InternalSetAsrExecStatus(bool isSuccess)
{
    LOGI("setAsrExecStatus %{public}p, isSuccess : %{public}d, mScene : %{public}d", static_cast<void *>(this),
        isSuccess ? 1 : 0, mScene);
    if (State() < STATE_INITIALIZED || mVprEngine == nullptr) {
        LOGW("Set Asr ExecStatus fail, engine state(%{public}x)", State());
        return ERR_INVALID_STATE;
    }
    // Only recognitions whose head gave source type 0 are learned from; any other type ends here
    // with ERR_FAILED.
    if (mDspType != 0) {
        LOGI("skip local train, dsp type %{public}d", mDspType);
        return ERR_FAILED;
    }
    ResetReEnrollStateFlag();
    if (mReEnrollState) {
        LOGI("skip local train, re-enroll is processing");
        return ERR_FAILED;
    }
    if (!VprInUse()) {
        return ERR_FAILED;
    }
    (void)mVprEngine->Learn(OneKeyJson("set_is_high_pcm_confidence", isSuccess));
    return ERR_OK;
}

void WakeupEngine::SetAsrExecStatus(const Json::Value &json)
{
    Json::Value status = ObjectMember(json, EXEC_STATUS);
    if (status.isNull()) {
        return;
    }
    // In jsoncpp asBool throws for a string or an object, so the type is tested first. A number
    // works, with 1 read as true, while the text "true" is skipped.
    if (!status.isConvertibleTo(Json::booleanValue)) {
        LOGW("parameter %{public}s has a wrong type, skipped", EXEC_STATUS.c_str());
        return;
    }
    bool isSuccess = status.asBool();
    (void)InternalSetAsrExecStatus(isSuccess);
    // Runs whatever the learning step answered: the stored report records the outcome even when
    // nothing was learned.
    UpdateReportExeResult(isSuccess);
}

void WakeupEngine::UpdateReportExeResult(bool isSuccess)
{
    // mReportDir is empty from the decision until HandleReportPcm has stored the new report. A
    // status that arrives in between changes no file.
    if (mCloudReporter == nullptr || mReportDir.empty()) {
        return;
    }
    WakeupUtils::SetReportExecResult(mReportDir + WAKEUP_JSON_FILE, isSuccess);
}

}  // namespace Wakeup
}  // namespace AudioEngine
