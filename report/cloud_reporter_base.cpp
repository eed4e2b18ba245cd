/*
 * Takes a report entry from an empty directory name to a stored or deleted directory. InitRootDir
 * sets mReportDir to the shared sub-directory, BeginEntry opens the entry from that, and
 * MakeEntryDir then extends mReportDir to the entry's own directory. SavePcm and StoreRecord write
 * there, and StoreRecord closes the entry whether it succeeds or fails. Because mReportDir changes
 * its meaning on the way, mEntryDirMade records which of the two it names, and both writing the
 * PCM and deleting depend on it.
 */
#include "report/cloud_reporter_base.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <sys/stat.h>

#include "bounds_check.h"
#include "config/wakeup_utils.h"
#include "time_util.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/raw_file_writer.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX CloudReporter";
// Entries begun within one second get "-1", "-2", ...; the caps keep far fewer entries.
constexpr uint32_t MAX_NAME_SUFFIX = 1000;
// The two border values take the place of two 16-bit samples, 4 bytes.
constexpr uint32_t BORDER_BYTES = 2 * sizeof(int16_t);

using Speech::Utils::FileUtil;
using Speech::Utils::PcmBuffer;
using Speech::Utils::RawWriteResult;
using Speech::Utils::TimeUtil;
}  // namespace

CloudReporterBase::CloudReporterBase() = default;

CloudReporterBase::~CloudReporterBase() = default;

bool CloudReporterBase::CreateReportDir(const std::string &name)
{
    // A second directory for the same entry is refused, since mReportDir already names the first
    // and the new one would be nested inside it.
    if (mEntryState != EntryState::OPEN || mEntryDirMade) {
        return false;
    }
    return MakeEntryDir(TimeUtil::GetCurrTime(Speech::Utils::TIME_FORMAT_COMPACT) + name);
}

void CloudReporterBase::HandleMiddleResult(const EnrollResult &result)
{
    (void)result;
}

bool CloudReporterBase::InitRootDir(const std::string &sub, uint32_t maxNum)
{
    if (!FileUtil::CheckAndCreateDir(mRootPath)) {
        LOGI("report dir make fail");
        return false;
    }
    // Paths are joined by plain concatenation here and in MakeEntryDir, so sub must end with a
    // separator, or the entry's name would run into the last path component.
    const std::string path = mRootPath + sub;
    if (!FileUtil::CheckAndCreateDir(path)) {
        LOGW("wakeup dir make fail");
        return false;
    }
    std::vector<std::string> entries;
    FileUtil::GetDirFilePath(path, entries);
    // The cap counts what is already there: with maxNum 3, two existing entries let a third in,
    // and three refuse it.
    if (entries.size() < maxNum) {
        mReportDir = path;
        return true;
    }
    LOGW("PCM report too many, %{public}d, maxNum:%{public}d", static_cast<int32_t>(entries.size()),
        static_cast<int32_t>(maxNum));
    mPcmBuffer.reset();
    // The empty path is what makes BeginEntry leave the state at NONE, so the later operations
    // fail.
    mReportDir.clear();
    return false;
}

void CloudReporterBase::SetPath(const std::string &root)
{
    mRootPath = root;
}

void CloudReporterBase::Close()
{
    mPcmBuffer.reset();
}

void CloudReporterBase::CreatePcm(uint32_t size)
{
    // Gives up the old buffer before allocating, so this object does not hold two buffers at once.
    mPcmBuffer.reset();
    mPcmBuffer = MakeSharedNoThrow<PcmBuffer>(size);
}

void CloudReporterBase::WritePcm(const char *data, uint32_t len)
{
    if (mPcmBuffer != nullptr) {
        (void)mPcmBuffer->WriteBuf(data, len);
    }
}

void CloudReporterBase::DeleteDir()
{
    (void)DropEntry();
}

void CloudReporterBase::SetInfo(const std::string &key, Json::Value value)
{
    mRecord[key] = std::move(value);
}

std::string CloudReporterBase::GetDir() const
{
    return mReportDir;
}

bool CloudReporterBase::SavePcm(bool encrypt, const std::string &name)
{
    // Tested first so that a closed entry is logged as such and not as a missing buffer or
    // directory.
    if (IsClosed("save pcm")) {
        return false;
    }
    if (mPcmBuffer == nullptr || !EntryDirReady()) {
        LOGI("save pcm, pcm file is null, or report dir empty");
        return false;
    }
    LOGI("save report pcm enter");
    const std::string path = mReportDir + name;
    if (encrypt) {
        std::shared_ptr<uint8_t> bytes = mPcmBuffer->GetBuf();
        // The outcome is kept in mPcmSaved as well as returned. A failure leaves the entry open,
        // with its directory in place.
        mPcmSaved = bytes != nullptr &&
            WakeupUtils::KeyStoreEncrypt(bytes.get(), static_cast<int32_t>(mPcmBuffer->GetBufSize()), path);
    } else {
        mPcmSaved = mPcmBuffer->SaveBuf(path);
    }
    return mPcmSaved;
}

void CloudReporterBase::WriteBorder(int16_t begin, int16_t end)
{
    if (IsClosed("write border")) {
        return;
    }
    if (mPcmBuffer == nullptr) {
        LOGI("write border, pcm file is null");
        return;
    }
    std::shared_ptr<uint8_t> bytes = mPcmBuffer->GetBuf();
    // A recording shorter than two samples is left unchanged, since the copy below would not fit.
    // Borders must be written before SavePcm to appear in the saved file.
    if (bytes == nullptr || mPcmBuffer->GetBufSize() < BORDER_BYTES) {
        return;
    }
    const int16_t borders[] = {begin, end};
    (void)memcpy_s(bytes.get(), mPcmBuffer->GetBufSize(), borders, sizeof(borders));
}

void CloudReporterBase::BeginEntry()
{
    mEntryState = mReportDir.empty() ? EntryState::NONE : EntryState::OPEN;
}

void CloudReporterBase::ForgetEntry()
{
    // Resets only the bookkeeping: files on disk, the PCM buffer and the record are not touched.
    mReportDir.clear();
    mEntryState = EntryState::NONE;
    mEntryDirMade = false;
    mPcmSaved = false;
}

void CloudReporterBase::CloseEntry()
{
    // An entry at NONE stays there, so IsClosed does not report one that never started as closed.
    if (mEntryState == EntryState::OPEN) {
        mEntryState = EntryState::CLOSED;
    }
}

bool CloudReporterBase::EntryDirReady() const
{
    return mEntryState == EntryState::OPEN && mEntryDirMade;
}

bool CloudReporterBase::IsClosed(const char *operation) const
{
    if (mEntryState != EntryState::CLOSED) {
        return false;
    }
    LOGW("%{public}s refused, report entry already closed", operation);
    return true;
}

bool CloudReporterBase::MakeEntryDir(const std::string &stem)
{
    // A name with a separator would leave the sub-directory.
    if (stem.empty() || stem.find('/') != std::string::npos) {
        LOGI("report dir make fail");
        return false;
    }
    // Suffix 0 means the bare name: a stem "x" tries "x/", then "x-1/", and so on up to "x-1000/".
    for (uint32_t suffix = 0; suffix <= MAX_NAME_SUFFIX; ++suffix) {
        const std::string dir = mReportDir + stem + (suffix == 0 ? "" : "-" + std::to_string(suffix)) + "/";
        // mkdir fails when the name exists, so testing and claiming are a single step and an
        // existing directory is never taken over.
        if (mkdir(dir.c_str(), FileUtil::NEW_DIR_MODE) == 0) {
            mReportDir = dir;
            mEntryDirMade = true;
            return true;
        }
        // Only a taken name is worth another suffix; other errors, such as a missing parent or no
        // permission, would just repeat.
        if (errno != EEXIST) {
            break;
        }
    }
    LOGI("report dir make fail");
    return false;
}

// The caller must make sure that EntryDirReady holds: until MakeEntryDir succeeds, mReportDir is
// the shared sub-directory and the file would land there.
bool CloudReporterBase::StoreRecord(const std::function<std::string()> &serialise, const std::string &fileName,
    int openFailLevel)
{
    std::string text;
    try {
        text = serialise();
    } catch (const std::exception &) {
        LOGE("json error");
        // A serialiser that throws ends the entry too, which removes a PCM file already saved in
        // its directory.
        return DropEntry();
    }
    const RawWriteResult result = Speech::Utils::WriteRawFile(mReportDir + fileName,
        reinterpret_cast<const uint8_t *>(text.data()), static_cast<uint32_t>(text.size()));
    if (result == RawWriteResult::OPEN_FAILED) {
        WAKEUP_LOG_TAGGED(openFailLevel, LOG_TAG, "fail open json");
    } else if (result != RawWriteResult::OK) {
        LOGW("fail write json");
    }
    // Failing to open and failing to write differ only in their log line; both delete the
    // directory, so no entry remains without a complete record.
    if (result != RawWriteResult::OK) {
        return DropEntry();
    }
    CloseEntry();
    return true;
}

bool CloudReporterBase::DropEntry()
{
    DeleteEntryDir();
    CloseEntry();
    // The constant false lets a failing caller drop the entry and return in one statement.
    return false;
}

void CloudReporterBase::DeleteEntryDir()
{
    // Without this test, an entry that made no directory would delete the shared sub-directory
    // together with earlier entries.
    if (!mEntryDirMade) {
        return;
    }
    if (!FileUtil::DeleteDir(mReportDir.c_str(), 0)) {
        LOGW("delete report dir failed");
    }
    // Cleared even when deletion failed, so it is not tried again; mReportDir keeps the name for
    // GetDir.
    mEntryDirMade = false;
}

}  // namespace Wakeup
}  // namespace AudioEngine
