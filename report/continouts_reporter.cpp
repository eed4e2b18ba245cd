/*
 * Stores one JSON record per continuous wake-up and keeps the number of stored entries below a
 * limit. Init forgets the previous entry, prunes the directory and begins the next entry;
 * SetReportInfo later adds the sound name and writes the record. Between them they share the
 * record, the entry state and mReportDir of the base class, so Init has to run first.
 */
#include "report/continouts_reporter.h"

#include <algorithm>
#include <vector>

#include "config/constants/option_words.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX CloudReporter";
constexpr uint32_t MAX_CONTINUOUS_REPORTS = 200;
const std::string CONTINUOUS_REPORT_SUB_DIR = "wakeup/";

using Speech::Utils::FileUtil;
}  // namespace

void ContinoutsReporter::Init(const std::string &text, uint32_t size)
{
    (void)text;
    (void)size;
    ForgetEntry();
    mRecord = Json::Value(Json::objectValue);
    // Its result only tells whether entries were pruned; the directory tells whether one may follow.
    (void)InitRootDir(CONTINUOUS_REPORT_SUB_DIR, MAX_CONTINUOUS_REPORTS);
    BeginEntry();
}

bool ContinoutsReporter::InitRootDir(const std::string &sub, uint32_t maxNum)
{
    if (mRootPath.empty()) {
        LOGW("wakeup dir make fail");
        return false;
    }
    const std::string path = mRootPath + sub;
    if (!FileUtil::CreateRecursiveDir(path, 0)) {
        LOGW("wakeup dir make fail");
        return false;
    }
    std::vector<std::string> entries;
    FileUtil::GetDirFilePath(path, entries);
    // Names begin with the compact local time, so the oldest come first.
    std::sort(entries.begin(), entries.end());
    const size_t count = entries.size();
    // There is still room, so mReportDir is set although the result is false, the same value a
    // failure gives.
    if (count < maxNum) {
        mReportDir = path;
        return false;
    }
    // One entry more than the excess goes, so that the new one fits: with a limit of 200, 200
    // entries lose 1 and 205 lose 6. The cap matters for a limit of 0, where the sum would exceed
    // the entries present.
    const size_t surplus = std::min(count, count - maxNum + 1);
    for (size_t i = 0; i < surplus; ++i) {
        LOGW("PCM report too many, %{public}lu, maxNum:%{public}d", static_cast<unsigned long>(count),
            static_cast<int32_t>(maxNum));
        // A failed delete ends the pruning before mReportDir is set, while entries already deleted
        // stay deleted.
        if (!FileUtil::DeleteDir(entries[i].c_str(), 0)) {
            LOGE("remove report dir failed, dir: %{public}s", entries[i].c_str());
            return false;
        }
    }
    mReportDir = path;
    return true;
}

bool ContinoutsReporter::SetReportInfo(bool save)
{
    (void)save;
    if (IsClosed("set report info")) {
        return false;
    }
    if (!EntryDirReady()) {
        LOGW("set report info, report dir empty");
        CloseEntry();
        return false;
    }
    const bool stored = StoreRecord(
        [this] {
            mRecord["sound"] = "wakeup.pcm";
            Json::StreamWriterBuilder builder;
            builder["emitUTF8"] = true;
            return Json::writeString(builder, mRecord);
        },
        WAKEUP_JSON_FILE, VEX_LOG_WARN);
    if (!stored) {
        return false;
    }
    mPcmBuffer.reset();
    return true;
}

}  // namespace Wakeup
}  // namespace AudioEngine
