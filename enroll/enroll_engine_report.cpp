/*
 * Hands the outcome of utterances and commits to the cloud reporter and tells the listener where
 * the stored report lies. SetReportPath prepares the reporter, HandleEnrollResultForReport adds an
 * utterance's borders, scores and verdicts, and ReportPcmFile closes the report after a commit.
 * mReportLock guards the reporter and mReportDir throughout; without a reporter each of them
 * returns early.
 */
#include <cmath>

#include "auto_lock.h"
#include "config/kws2_info.h"
#include "config/vpr_info.h"
#include "enroll_engine.h"
#include "report/cloud_reporter_base.h"
#include "report/enroll_result.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
// Scores nearer to zero than this count as no score at all.
constexpr float ZERO_SCORE_LIMIT = 1e-6f;
constexpr int SCORE_DIGITS = 2;
}  // namespace

// Callers pass -1 as vprCode when recognition failed and there is no voice print verdict; only 0
// counts as accepted.
void EnrollEngine::HandleEnrollResultForReport(bool asrResult, int vprCode)
{
    AutoLock lock(&mReportLock);
    if (mCloudReporter == nullptr) {
        return;
    }
    Json::Value labels(Json::objectValue);
    labels["BeginFrame"] = mVprInfo->mBeginFrame;
    labels["EndFrame"] = mVprInfo->mEndFrame;
    labels["VprResult"] = vprCode;
    Json::StreamWriterBuilder compact;
    // An empty indentation makes jsoncpp write the labels on a single line.
    compact["indentation"] = "";
    mCloudReporter->SetInfo("labels", Json::writeString(compact, labels));
    mCloudReporter->SetInfo("toneScore4", mToneScore);
    mCloudReporter->SetInfo("score", Speech::Utils::StringUtil::Float2String(mAsrScore, SCORE_DIGITS));
    // A failed recognition is split by its score: 0.0 gives ERR_ENROLL_ZERO_SCORE, while 0.3 gives
    // ERR_ENROLL_NOT_RECOGNIZED.
    int32_t spl = mAsrSuccess ? 0 : (std::fabs(mAsrScore) < ZERO_SCORE_LIMIT ? ERR_ENROLL_ZERO_SCORE :
        ERR_ENROLL_NOT_RECOGNIZED);
    mCloudReporter->SetInfo("wakeupSPL", spl);
    mCloudReporter->WriteBorder(mVprInfo->mBeginFrame, mVprInfo->mEndFrame);
    EnrollResult result;
    result.mAsrResult = asrResult;
    result.mVprOk = vprCode == 0;
    result.mAcceptedCount = mAcceptedCount;
    result.mFailedCount = mFailedCount;
    result.mSnr = mDebugInfo["SnrInfo"]["SNR"];
    result.mEncrypt = mKws2Info->mPcmEncrypt;
    mCloudReporter->HandleMiddleResult(result);
}

// Tells the host the stored report's directory, with the engine lock held.
void EnrollEngine::ReportPcmFile(bool success)
{
    std::string dir;
    {
        AutoLock lock(&mReportLock);
        if (mCloudReporter == nullptr || !mCloudReporter->SetReportInfo(success)) {
            return;
        }
        if (mListener == nullptr) {
            LOGW("listener is null, report enroll pcm failed");
            return;
        }
        mReportDir = mCloudReporter->GetDir();
        // The path is copied so that the listener can be called after mReportLock is released.
        dir = mReportDir;
    }
    mListener->OnEvent(ENROLL_EVENT_REPORT_DIR, 0, 0, dir.c_str(), 0.0f);
}

// Also restarts the count of failed utterances. Without engine parameters the reporter is
// initialised with an empty phrase.
void EnrollEngine::SetReportPath(std::string dir)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        std::shared_ptr<WakeupEngineParams> params = Params();
        AutoLock lock(&mReportLock);
        if (mCloudReporter == nullptr) {
            LOGW("set report path, cloud reporter is null");
            return;
        }
        mFailedCount = 0;
        mCloudReporter->SetPath(Speech::Utils::FileUtil::GetRealPath(dir));
        mCloudReporter->Init(params == nullptr ? std::string() : params->mPhrase, 0);
    });
}

}  // namespace Enroll
}  // namespace AudioEngine
