/*
 * Lists the enrolment and voice-print files to carry to another device, and restores them there
 * from a clone directory. On the source side GetCloneFileList gathers paths into a JSON text, with
 * AppendCloneFileList adding the voice-print part. On the target side HandleCloneFiles checks the
 * clone path, then copies the enrolment backup, the history file and two self-learning
 * directories. Clone sources are checked by HasNoLinkBelow before they are copied. The enrolment
 * backup decides success, while voice-print failures are logged or passed over.
 */
#include "config/clone_utils.h"

#include <sys/stat.h>

#include <cerrno>

#include "config/constants/default_wakeup_word.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Enroll {
namespace {
constexpr const char *LOG_TAG = "VQX CloneUtils";

using Speech::Utils::FileUtil;

const std::string ENROLL_BACKUP_KEY = "enrollAudioBackup";
const std::string AUTOLEARN_KEY = "autolearn";

// Source side, below the voice-print data directory.
const std::string VPR_DIR = "/vpr/";
const std::string VPR_HISTORY_FILE = "vpr_history_info.dat";
const std::string VPR_AUTOLEARN_DIR = "/autolearn/";
const std::string PCM_MARK = ".pcm";
const std::string BACKUP_MARK = "/backup/";

// Target side: inside the clone directory and their places below the voice-print data directory.
const std::string CLONE_ENROLL_BACKUP_DIR = "/enrollAudioBackup/";
// The clone directory holds the voice-print tree one level deeper, so /vpr/vpr/autolearn/ghmm/
// there is restored to /vpr/autolearn/ghmm/.
const std::string CLONE_VPR_HISTORY_FILE = "/vpr/vpr/vpr_history_info.dat";
const std::string VPR_HISTORY_PATH = "/vpr/vpr_history_info.dat";
const std::string CLONE_GHMM_DIR = "/vpr/vpr/autolearn/ghmm/";
const std::string GHMM_DIR = "/vpr/autolearn/ghmm/";
const std::string CLONE_IVECTOR_DIR = "/vpr/vpr/autolearn/ivector/";
const std::string IVECTOR_DIR = "/vpr/autolearn/ivector/";

// Works on its own copy of the path. A lone "/" keeps its slash, which would otherwise leave an
// empty path.
std::string CollapsedWithoutTrailingSlash(std::string path)
{
    FileUtil::RemoveDupSlashes(path);
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// True when path lies below root and none of its levels after root that exist is a symbolic
// link, every existing intermediate level is a directory and the last one is a directory or a
// regular file. Levels that do not exist are left to the caller's own checks.
bool HasNoLinkBelow(const std::string &root, const std::string &path)
{
    std::string base = CollapsedWithoutTrailingSlash(root);
    std::string full = CollapsedWithoutTrailingSlash(path);
    // An empty base lets the prefix test below accept any absolute path, whose first character is
    // then the required slash.
    if (base == "/") {
        base.clear();
    }
    // A matching prefix is not enough: for root /data/clone the path /data/clone2 is refused,
    // because the next character is not a slash.
    if (full.compare(0, base.size(), base) != 0 || (full.size() > base.size() && full[base.size()] != '/')) {
        return false;
    }
    // For root /data/clone and path /data/clone/vpr/a.dat this checks /data/clone/vpr, then the
    // full path. lstat is needed because stat would follow a link and hide it.
    for (size_t next = full.find('/', base.size() + 1); ; next = full.find('/', next + 1)) {
        std::string level = full.substr(0, next);
        struct stat status {};
        if (lstat(level.c_str(), &status) != 0) {
            // A missing level ends the walk with success, as nothing can exist below it; any other
            // error, such as denied access, counts as a refusal.
            return errno == ENOENT;
        }
        bool last = next == std::string::npos;
        if (S_ISLNK(status.st_mode) || (!last && !S_ISDIR(status.st_mode)) ||
            (last && !S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))) {
            LOGE("clone source passes a link or a special file");
            return false;
        }
        if (last) {
            return true;
        }
    }
}

// Paths go only into a null root or an object whose "autolearn" member is absent, null or an
// array; appending to any other value throws.
bool CanTakeAutolearn(const Json::Value &root)
{
    if (root.isNull()) {
        return true;
    }
    if (!root.isObject()) {
        return false;
    }
    // Uses find because operator[] would insert the missing member.
    const Json::Value *member = root.find(AUTOLEARN_KEY.data(), AUTOLEARN_KEY.data() + AUTOLEARN_KEY.size());
    return member == nullptr || member->isNull() || member->isArray();
}

// With no paths the key is not created and a null root stays null, which CanTakeAutolearn accepts.
void AppendPaths(Json::Value &root, const std::string &key, const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        root[key].append(path);
    }
}

// Rebuilds the file's place under destination: with source /c/in/ and file /c/in/a/b.pcm the
// relative part is a/, and the target becomes destination/a/b.pcm. Cutting by source.size() needs
// source and file both free of doubled slashes and file to begin with source.
bool CopyOneCloneFile(const std::string &source, const std::string &destination, std::string file)
{
    FileUtil::RemoveDupSlashes(file);
    size_t slash = file.rfind('/');
    std::string directory = file.substr(0, slash + 1);
    std::string name = file.substr(slash + 1);
    std::string relative = directory.size() > source.size() ? directory.substr(source.size()) : "";
    std::string target = relative.empty() ? destination : destination + "/" + relative;
    // Checked before any target directory is made, so a refused file leaves nothing behind.
    if (!HasNoLinkBelow(source, file)) {
        LOGE("fail to copy file");
        return false;
    }
    if (!FileUtil::CreateRecursiveDir(destination, target)) {
        LOGE("make dst dir falied");
        return false;
    }
    std::string targetFile = target + "/" + name;
    FileUtil::RemoveDupSlashes(targetFile);
    if (!FileUtil::CopyFile(file.c_str(), targetFile.c_str())) {
        LOGE("fail to copy file");
        return false;
    }
    return true;
}

// Copies one voice-print self-learning directory; best effort.
void RestoreAutolearnDir(const std::string &cloneRoot, const std::string &cloneDir, const std::string &target)
{
    std::string source = cloneRoot + cloneDir;
    if (HasNoLinkBelow(cloneRoot, source)) {
        (void)CloneUtils::CopyCloneDirFiles(source, target);
    }
}

// Failures are only logged, so a clone without a history file does not stop the rest of the
// restore.
void RestoreVprHistory(const std::string &cloneRoot, const std::string &vprDataPath)
{
    if (!FileUtil::CreateRecursiveDir(vprDataPath, vprDataPath + VPR_DIR)) {
        LOGW("create vpr history info path err");
    }
    std::string source = cloneRoot + CLONE_VPR_HISTORY_FILE;
    std::string target = vprDataPath + VPR_HISTORY_PATH;
    if (!HasNoLinkBelow(cloneRoot, source) || !FileUtil::CopyFile(source.c_str(), target.c_str())) {
        LOGW("copy history info file failed");
    }
}
}  // namespace

// Returns without writing out when params is null, the backup path is empty or the phrase is not
// the default one.
void CloneUtils::GetCloneFileList(std::string &out, std::shared_ptr<Wakeup::WakeupEngineParams> params)
{
    if (params == nullptr || params->mEnrollBackupPath.empty()) {
        LOGE("Invalid input params");
        return;
    }
    if (params->mPhrase != Wakeup::DEFAULT_WAKEUP_WORD) {
        return;
    }
    Json::Value root;
    std::vector<std::string> files;
    FileUtil::GetSubFiles(params->mEnrollBackupPath, files, true, 0);
    AppendPaths(root, ENROLL_BACKUP_KEY, files);
    AppendCloneFileList(root, files, params);
    out = root.toStyledString();
    LOGI("Get clone files list exit");
}

void CloneUtils::AppendCloneFileList(
    Json::Value &root, std::vector<std::string> files, std::shared_ptr<Wakeup::WakeupEngineParams> params)
{
    if (params == nullptr || params->mVprDataPath.empty() || !CanTakeAutolearn(root)) {
        return;
    }
    // files is a copy of the caller's list, so this drops the enrolment paths from the scan below
    // without changing the caller's vector.
    files.clear();
    std::string history = params->mVprDataPath + VPR_DIR + VPR_HISTORY_FILE;
    if (FileUtil::FileExist(history.c_str())) {
        root[AUTOLEARN_KEY].append(history);
    }
    FileUtil::GetSubFiles(params->mVprDataPath + VPR_DIR + VPR_AUTOLEARN_DIR, files, true, 0);
    for (const std::string &file : files) {
        // Both marks are matched anywhere in the path: .../backup/a.pcm is listed, while
        // .../ghmm/a.pcm is not.
        if (file.find(PCM_MARK) != std::string::npos && file.find(BACKUP_MARK) != std::string::npos) {
            root[AUTOLEARN_KEY].append(file);
        }
    }
}

bool CloneUtils::HandleCloneFiles(Wakeup::FeaturesController &features, const Wakeup::WakeupEngineParams &params)
{
    // Has to come first, since every source path below is built from mClonePath.
    if (!features.CheckClonePathValid()) {
        LOGE("check clone path failed");
        return false;
    }
    const std::string &cloneRoot = features.mClonePath;
    std::string backupSource = cloneRoot + CLONE_ENROLL_BACKUP_DIR;
    // A link refused on the left side stops the copy from starting. A missing backup directory
    // passes that test and then fails in CopyCloneDirFiles.
    if (!HasNoLinkBelow(cloneRoot, backupSource) || !CopyCloneDirFiles(backupSource, params.mEnrollBackupPath)) {
        LOGE("clone enroll files failed");
        return false;
    }
    const std::string &vprDataPath = params.mVprDataPath;
    // From here on no failure changes the result.
    RestoreVprHistory(cloneRoot, vprDataPath);
    if (!FileUtil::CreateRecursiveDir(vprDataPath, vprDataPath + GHMM_DIR)) {
        LOGW("create ghmm autolearn path err");
    }
    RestoreAutolearnDir(cloneRoot, CLONE_GHMM_DIR, vprDataPath + GHMM_DIR);
    if (!FileUtil::CreateRecursiveDir(vprDataPath, vprDataPath + IVECTOR_DIR)) {
        LOGW("create ivector autolearn path err");
    }
    RestoreAutolearnDir(cloneRoot, CLONE_IVECTOR_DIR, vprDataPath + IVECTOR_DIR);
    return true;
}

// Both paths are taken by value so they can be collapsed here, which CopyOneCloneFile relies on
// for its offsets. An existing source with no files succeeds.
bool CloneUtils::CopyCloneDirFiles(std::string source, std::string destination)
{
    FileUtil::RemoveDupSlashes(source);
    FileUtil::RemoveDupSlashes(destination);
    if (!FileUtil::FileExist(source.c_str())) {
        LOGE("source dir not exist");
        return false;
    }
    std::vector<std::string> files;
    FileUtil::GetSubFiles(source, files, true, 0);
    for (const std::string &file : files) {
        // The first failure ends the copy; files copied before it stay in destination.
        if (!CopyOneCloneFile(source, destination, file)) {
            return false;
        }
    }
    return true;
}

}  // namespace Enroll
}  // namespace AudioEngine
