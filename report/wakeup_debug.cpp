/*
 * Writes enrolment PCM to a debug stream, decrypts stored PCM files into plain copies and fills
 * the starting debug record of an enrolment. The stream is created, written, checked and closed in
 * that order, and these calls accept a stream that is missing or not open. The directory helpers
 * are independent of the stream and can be used without it.
 */
#include "wakeup_debug.h"

#include <cerrno>
#include <exception>
#include <vector>

#include <sys/stat.h>

#include "config/wakeup_utils.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/raw_file_writer.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupDebug";
const std::string BETA_WAKEUP_DIR = "/wakeup";

using Speech::Utils::FileUtil;
}  // namespace

WakeupDebug::WakeupDebug(std::string betaDataDir) : mBetaDataDir(std::move(betaDataDir)) {}

WakeupDebug::~WakeupDebug() = default;

void WakeupDebug::CreateDebugPcmForEnroll(const std::string &path)
{
    // The earlier stream is closed before the pointer is replaced, so its last bytes are flushed
    // and an error in doing so is still logged.
    CloseDebugPcm();
    // A stream that cannot be made leaves none (the factory logs); one that cannot open stays closed.
    mDebugPcm = MakeSharedNoThrow<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
}

void WakeupDebug::WriteDebugPcm(const char *data, uint32_t len)
{
    if (mDebugPcm == nullptr || !mDebugPcm->is_open() || data == nullptr) {
        return;
    }
    // A failed write sets the stream's bad state, which IsDebugPcmOk reports.
    (void)mDebugPcm->write(data, static_cast<std::streamsize>(len));
}

bool WakeupDebug::IsDebugPcmOk()
{
    if (mDebugPcm == nullptr || !mDebugPcm->is_open()) {
        return false;
    }
    // Bytes still buffered have not reached the file yet.
    (void)mDebugPcm->flush();
    // The stream's error state lasts, as nothing here clears it: after one failed write the answer
    // stays false until a new stream is created.
    return mDebugPcm->good();
}

void WakeupDebug::CloseDebugPcm()
{
    // A stream that failed to open stays in the pointer; the other methods treat it like no stream
    // at all.
    if (mDebugPcm == nullptr || !mDebugPcm->is_open()) {
        return;
    }
    mDebugPcm->close();
    // The state is cumulative, so the warning appears for a failed close and also for a write that
    // failed earlier.
    if (mDebugPcm->fail()) {
        LOGW("close debug pcm failed");
    }
    mDebugPcm.reset();
}

void WakeupDebug::Reset()
{
    CloseDebugPcm();
}

void WakeupDebug::UpdateDebugPcm(int16_t begin, int16_t end, int16_t limit)
{
    WakeupUtils::WriteBorderToFile(mBackupPcmPath, begin, end, limit);
}

void WakeupDebug::UpdateDebugPcmPath(bool headsetFlagOff, bool kws2Success)
{
    (void)headsetFlagOff;
    (void)kws2Success;
    if (mBackupPcmPath.empty()) {
        LOGE("backup pcm path is empty");
    }
}

bool WakeupDebug::DecryptToFile(const std::string &src, const std::string &dst)
{
    const uint64_t size = FileUtil::GetFileSize(src.c_str());
    // Empty and over-large files are turned away before any memory is requested.
    if (size == 0 || size > static_cast<uint64_t>(MAX_SHARED_ARRAY_SIZE)) {
        return false;
    }
    std::shared_ptr<uint8_t> buffer = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(size));
    if (buffer == nullptr) {
        return false;
    }
    // Goes in as the size of the encrypted file, which is also the buffer's size. The value it
    // holds after decryption is the number of bytes written to dst.
    uint32_t len = static_cast<uint32_t>(size);
    if (!WakeupUtils::KeyStoreDeCrypt(src, buffer.get(), len)) {
        return false;
    }
    // A target that cannot be written whole is removed by the writer.
    return Speech::Utils::WriteRawFile(dst, buffer.get(), len) == Speech::Utils::RawWriteResult::OK;
}

void WakeupDebug::CopyAndDecrypt(const std::string &srcDir, const std::string &dstDir)
{
    std::vector<std::string> names;
    if (!FileUtil::GetDirFiles(srcDir, names)) {
        return;
    }
    // Directory and name are joined without a separator, so both directories must end in a slash:
    // "/a/" and "x.pcm" give "/a/x.pcm". A file that fails is passed over and the rest are still
    // copied.
    for (const std::string &name : names) {
        (void)DecryptToFile(srcDir + name, dstDir + name);
    }
}

bool WakeupDebug::RecreateDir(std::string dir)
{
    (void)FileUtil::DeleteDir(dir.c_str(), 0);
    // A path that outlived the delete is accepted as it stands. A result of true therefore
    // promises that the path exists, not that it is empty.
    if (FileUtil::FileExist(dir.c_str())) {
        return true;
    }
    // Makes only the last path component, so the parent directory must already exist.
    if (mkdir(dir.c_str(), FileUtil::NEW_DIR_MODE) != 0) {
        LOGW("make dir fail");
        return false;
    }
    return true;
}

int WakeupDebug::GetDebugMode() const
{
    return 0;
}

bool WakeupDebug::HandlePcmForBeta(const std::string &path)
{
    (void)path;
    return false;
}

void WakeupDebug::InitForBeta() {}

void WakeupDebug::CreateDebugPcmForWakeup(const std::string &path)
{
    (void)path;
}

void WakeupDebug::ClearBetaData()
{
    // With an empty base the path below would become "/wakeup" at the root of the file system, and
    // that would be deleted.
    if (mBetaDataDir.empty()) {
        return;
    }
    const std::string path = mBetaDataDir + BETA_WAKEUP_DIR;
    if (FileUtil::FileExist(path.c_str()) && !FileUtil::DeleteDir(path.c_str(), 0)) {
        LOGW("clear beta data failed");
    }
}

void WakeupDebug::InitDebugInfoForEnroll(Json::Value &info)
{
    try {
        info = Json::Value(Json::objectValue);
        info["EnrollErrCode"] = 0;
        info["EnrollCounter"] = 0;
        info["IsLastEnroll"] = 0;
        info["KeyWords"] = "N/A";
        // Naming the member creates it as null, and the first assignment through the reference
        // turns it into an object.
        Json::Value &snrInfo = info["SnrInfo"];
        snrInfo["BeginFrame"] = 0;
        snrInfo["EndFrame"] = 0;
        snrInfo["Energy"] = "N/A";
        snrInfo["SNR"] = "N/A";
        info["AsrScoreInfo"] = "N/A";
    } catch (const std::exception &) {
        LOGE("init debug info, logic error");
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
