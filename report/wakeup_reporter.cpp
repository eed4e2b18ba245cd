/*
 * Records a single recognition as a JSON file next to its PCM. Init fills the record with
 * defaults, prepares the directory and the PCM buffer and notes the time; CreateReportDir makes
 * the entry directory from that time, and SetReportInfo stores or drops the entry. The directory
 * must be made and the PCM saved between Init and SetReportInfo, or the entry is dropped.
 */
#include "report/wakeup_reporter.h"


#include "config/constants/option_words.h"
#include "time_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX CloudReporter";
constexpr uint32_t MAX_WAKEUP_REPORTS = 102;
const std::string WAKEUP_REPORT_SUB_DIR = "wakeup/";

using Speech::Utils::TimeUtil;
}  // namespace

void WakeupReporter::Init(const std::string &text, uint32_t size)
{
    ForgetEntry();
    // Cleared before anything can fail, so that after an Init that gave up CreateReportDir finds
    // no old time and refuses.
    mTimestamp.clear();
    try {
        mRecord = Json::Value(Json::objectValue);
        mRecord["type"] = "wkp";
        mRecord["scene"] = 0;
        mRecord["time"] = TimeUtil::GetCurrTime(Speech::Utils::TIME_FORMAT_READABLE);
        mRecord["text"] = text;
        mRecord["asrResult"] = "false";
        mRecord["vprResult"] = "false";
        mRecord["execResult"] = "false";
        mRecord["noiseSPL"] = "NA";
    } catch (const std::exception &) {
        LOGE("init report info, logic error");
        mPcmBuffer.reset();
        return;
    }
    if (!InitRootDir(WAKEUP_REPORT_SUB_DIR, MAX_WAKEUP_REPORTS)) {
        // Without a buffer SetReportInfo has nothing to store and takes its drop path.
        mPcmBuffer.reset();
        return;
    }
    CreatePcm(size);
    mTimestamp = TimeUtil::GetCurrTime(Speech::Utils::TIME_FORMAT_COMPACT);
    BeginEntry();
}

bool WakeupReporter::CreateReportDir(const std::string &name)
{
    // One directory per entry: a second call is refused, as is a call before Init has noted the
    // time.
    if (mEntryState != EntryState::OPEN || mEntryDirMade || mTimestamp.empty()) {
        return false;
    }
    return MakeEntryDir(mTimestamp + name);
}

bool WakeupReporter::SetReportInfo(bool save)
{
    LOGI("report pcm: save: %{public}d", save ? 1 : 0);
    if (IsClosed("set report info")) {
        return false;
    }
    if (mPcmBuffer == nullptr || !EntryDirReady()) {
        LOGI("set report info, pcm file is null or dir empty");
        // An entry directory already made has no PCM to complete it.
        return DropEntry();
    }
    // A record is kept only together with its saved PCM. A wanted entry without one is dropped
    // with a warning, an unwanted entry without.
    if (!save || !mPcmSaved) {
        if (save) {
            LOGW("set report info, pcm not saved");
        }
        return DropEntry();
    }
    const bool stored = StoreRecord(
        [this] {
            mRecord["sound"] = "wakeup.pcm";
            Json::Value root(Json::objectValue);
            // Wrapped in an array of one, so the file has the same "wakeups" list as an enrolment
            // record.
            root["wakeups"].append(mRecord);
            return root.toStyledString();
        },
        WAKEUP_JSON_FILE, VEX_LOG_WARN);
    if (!stored) {
        return false;
    }
    mRootPath.clear();
    mPcmBuffer.reset();
    return true;
}

}  // namespace Wakeup
}  // namespace AudioEngine
