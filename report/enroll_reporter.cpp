/*
 * Collects the record of one enrolment run and writes it as JSON at the end. Init opens the entry,
 * HandleMiddleResult stores the PCM of an utterance and appends its description to the record, and
 * SetReportInfo stores or drops the whole. All three work on the record and entry state of the
 * base class, so Init comes first and SetReportInfo last.
 */
#include "report/enroll_reporter.h"

#include <cstdio>
#include <exception>

#include "time_util.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX CloudReporter";
constexpr uint32_t MAX_ENROLL_REPORTS = 2;
// Utterances after the third rejection are not reported unless both steps passed.
constexpr int32_t MAX_REPORTED_FAILURES = 3;
const std::string ENROLL_REPORT_SUB_DIR = "enroll/";
const std::string ENROLL_RECORD_FILE = "enroll.json";
const std::string REPORT_PCM_FILE = "/report.pcm";

using Speech::Utils::FileUtil;
using Speech::Utils::TimeUtil;

// Outcomes go into the record as the words true and false, not as JSON booleans.
const char *BoolText(bool value)
{
    return value ? "true" : "false";
}
}  // namespace

void EnrollReporter::Init(const std::string &text, uint32_t size)
{
    (void)size;
    ForgetEntry();
    mRecord = Json::Value(Json::objectValue);
    mRecord["text"] = text;
    if (!InitRootDir(ENROLL_REPORT_SUB_DIR, MAX_ENROLL_REPORTS)) {
        return;
    }
    BeginEntry();
    (void)CloudReporterBase::CreateReportDir("");
}

bool EnrollReporter::SetReportInfo(bool save)
{
    if (IsClosed("set report info")) {
        return false;
    }
    if (mPcmBuffer == nullptr || !EntryDirReady()) {
        LOGW("set report info, pcm or report dir is null");
        CloseEntry();
        return false;
    }
    if (!save) {
        return DropEntry();
    }
    if (!StoreRecord([this] { return mRecord.toStyledString(); }, ENROLL_RECORD_FILE, VEX_LOG_INFO)) {
        return false;
    }
    // Reached only once the record is stored; a failed store has returned above without these two
    // steps.
    mRootPath.clear();
    mPcmBuffer.reset();
    return true;
}

void EnrollReporter::HandleMiddleResult(const EnrollResult &result)
{
    if (IsClosed("handle middle result") || mPcmBuffer == nullptr) {
        return;
    }
    // With mFailedCount at 2 even a failed step is reported; at 3 it is reported only if
    // mAsrResult and mVprOk are both set.
    const bool reported = (result.mAsrResult && result.mVprOk) || result.mFailedCount < MAX_REPORTED_FAILURES;
    if (!reported) {
        const std::string stale = mReportDir + REPORT_PCM_FILE;
        // A missing file is no failure, so the warning is left for a remove that really went
        // wrong.
        if (EntryDirReady() && FileUtil::FileExist(stale.c_str()) && std::remove(stale.c_str()) != 0) {
            LOGW("remove report pcm failed");
        }
        return;
    }
    // Numbered by all utterances so far: 2 accepted and 1 rejected give "enroll3.pcm". The names
    // stay distinct as long as one of the counts grows with each utterance.
    const std::string name = "enroll" + std::to_string(result.mAcceptedCount + result.mFailedCount) + ".pcm";
    if (!SavePcm(result.mEncrypt, name)) {
        return;
    }
    try {
        // Reading through a const reference keeps the record unchanged: the non-const operator
        // would add a null member for each key that is absent. A missing text then reads as an
        // empty string and a missing toneScore4 as 0.
        const Json::Value &record = mRecord;
        Json::Value entry(Json::objectValue);
        entry["sound"] = name;
        entry["scene"] = 0;
        entry["type"] = "reg";
        entry["time"] = TimeUtil::GetCurrTime(Speech::Utils::TIME_FORMAT_READABLE);
        entry["asrResult"] = BoolText(result.mAsrResult);
        entry["vprResult"] = BoolText(result.mVprOk);
        entry["execResult"] = "true";
        entry["noiseSPL"] = result.mSnr;
        entry["labels"] = record["labels"];
        entry["text"] = record["text"].asString();
        entry["toneScore4"] = record["toneScore4"].asInt();
        entry["score"] = record["score"];
        entry["wakeupSPL"] = record["wakeupSPL"];
        // Comes after all conversions, so one that throws leaves no half-filled element in the
        // array. The first append turns the absent member into an array.
        mRecord["wakeups"].append(entry);
    } catch (const std::exception &) {
        LOGE("hanle enroll result error");
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
