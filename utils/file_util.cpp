/*
 * Wraps POSIX and stdio calls for listing, checking, creating, copying, deleting and mapping
 * files, reporting failure through return values and log lines. Directory walks go through
 * DirStream, which hides "." and ".." and keeps a read error apart from a normal end. Recursive
 * deletion alternates between DeleteDir and DeleteEntry, with CheckDir counting the levels.
 * CopyFile writes through a ReplacingFile that must be committed, and a mapping from
 * OpenReadonlyMmap stays with the caller until UnMap.
 */
#include "utils/file_util.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <fstream>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounds_check.h"
#include "utils/make_shared_no_throw.h"
#include "utils/replacing_file.h"
#include "utils/string_util.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "FileUtil";
// Room of one entry path of a tree being deleted, with its terminating NUL.
constexpr size_t PATH_BUFFER_SIZE = 4096;
constexpr size_t COPY_BLOCK_SIZE = 1024;

enum class EntryType { DIRECTORY, REGULAR, OTHER };

EntryType TypeOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EntryType::DIRECTORY;
    }
    return S_ISREG(mode) ? EntryType::REGULAR : EntryType::OTHER;
}

// lstat looks at the link itself. A path that cannot be examined counts as no link.
bool IsSymLink(const char *path)
{
    struct stat info {};
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// Entries of one directory without "." and "..". A read error ends the walk and is remembered.
class DirStream {
public:
    // A failed opendir leaves mDir null. Next then returns false without setting mFailed, so
    // callers have to test IsOpen first.
    explicit DirStream(const std::string &path) : mPath(path), mDir(opendir(path.c_str())) {}
    ~DirStream() { Close(); }
    DirStream(const DirStream &) = delete;
    DirStream &operator=(const DirStream &) = delete;

    bool IsOpen() const { return mDir != nullptr; }
    bool Failed() const { return mFailed; }
    const std::string &Name() const { return mName; }

    bool Next()
    {
        while (mDir != nullptr) {
            // readdir returns null both at the end and on error, and only an error changes errno,
            // so it must be zero before the call.
            errno = 0;
            const struct dirent *entry = readdir(mDir);
            if (entry == nullptr) {
                mFailed = errno != 0;
                if (mFailed) {
                    LOGE("read dir failed: %{public}d", errno);
                }
                return false;
            }
            // The name is copied because the entry's storage may be overwritten by the next
            // readdir.
            mName = entry->d_name;
            mType = entry->d_type;
            if (mName != "." && mName != "..") {
                return true;
            }
        }
        return false;
    }

    // The type the entry reports; a link is neither a directory nor a regular file.
    EntryType Type() const
    {
        switch (mType) {
            case DT_DIR:
                return EntryType::DIRECTORY;
            case DT_REG:
                return EntryType::REGULAR;
            case DT_UNKNOWN:
                return TypeWithoutFollowing();
            default:
                return EntryType::OTHER;
        }
    }

    // May be called early and again by the destructor; the null pointer makes the second call do
    // nothing.
    void Close()
    {
        if (mDir != nullptr && closedir(mDir) != 0) {
            LOGW("close dir failed: %{public}d", errno);
        }
        mDir = nullptr;
    }

private:
    // Some file systems report no type in the entry; ask the entry itself, never its link target.
    EntryType TypeWithoutFollowing() const
    {
        struct stat info {};
        std::string path = mPath + "/" + mName;
        return lstat(path.c_str(), &info) == 0 ? TypeOfMode(info.st_mode) : EntryType::OTHER;
    }

    std::string mPath;
    DIR *mDir;
    std::string mName;
    unsigned char mType = DT_UNKNOWN;
    bool mFailed = false;
};

// A read-only descriptor loses nothing when its close fails; the failure is only reported.
void CloseReadOnly(int fd)
{
    if (close(fd) != 0) {
        LOGW("fail to close: %{public}d", errno);
    }
}

enum class CopyResult { DONE, READ_FAILED, WRITE_FAILED };

// Silent: the copy's own failure lines name CopyFile.
CopyResult CopyStream(FILE *in, ReplacingFile &out)
{
    char block[COPY_BLOCK_SIZE];
    while (true) {
        // With an element size of 1, count is in bytes. A 2500-byte file arrives as 1024, 1024,
        // 452 and then 0.
        size_t count = fread(block, 1, sizeof(block), in);
        // Tested before the count, since a read error can also return zero and would pass for the
        // end of the file.
        if (ferror(in) != 0) {
            return CopyResult::READ_FAILED;
        }
        if (count == 0) {
            return CopyResult::DONE;
        }
        if (!out.Write(block, count)) {
            return CopyResult::WRITE_FAILED;
        }
    }
}

// One entry of a tree being deleted: links are removed as links, never followed.
bool DeleteEntry(const char *path, unsigned int depth)
{
    // Has to come first: IsDir follows links, and DeleteDir would refuse a link whose target is
    // gone.
    if (IsSymLink(path)) {
        return remove(path) == 0;
    }
    switch (FileUtil::IsDir(path)) {
        case FileUtil::IS_DIRECTORY:
            return FileUtil::DeleteDir(path, depth);
        case FileUtil::IS_REGULAR_FILE:
            return remove(path) == 0;
        // Other kinds, and entries whose status cannot be read, are passed over; one that is left
        // behind makes the later remove of its directory fail.
        default:
            return true;
    }
}
}  // namespace

// Appends the names of all kinds of entries, without their directory. After a false return the
// vector may hold part of the listing.
bool FileUtil::GetDirFiles(const std::string &dir, std::vector<std::string> &names)
{
    if (dir.empty()) {
        LOGE("path is empty");
        return false;
    }
    DirStream stream(dir + "/");
    if (!stream.IsOpen()) {
        LOGE("can not open file");
        return false;
    }
    while (stream.Next()) {
        names.push_back(stream.Name());
        // Names the caller already had in the vector count towards the limit as well.
        if (names.size() > MAX_DIR_ENTRIES) {
            LOGE("files num is too big");
            return false;
        }
    }
    return !stream.Failed();
}

// Collects into a local list first, so paths stays unchanged when the listing fails.
void FileUtil::GetDirFilePath(const std::string &dir, std::vector<std::string> &paths)
{
    std::vector<std::string> names;
    if (!GetDirFiles(dir, names)) {
        LOGE("get dir files failed");
        return;
    }
    for (const std::string &name : names) {
        paths.push_back(dir + "/" + name);
    }
}

void FileUtil::GetCurrentPathDirs(const std::string &path, std::vector<std::string> &names)
{
    if (path.empty() || IsDir(path.c_str()) != IS_DIRECTORY) {
        LOGE("path is invalid");
        return;
    }
    DirStream stream(path);
    if (!stream.IsOpen()) {
        LOGE("can not open file");
        return;
    }
    while (stream.Next()) {
        // A symbolic link to a directory reports as OTHER and is left out.
        if (stream.Type() == EntryType::DIRECTORY) {
            names.push_back(stream.Name());
        }
        if (names.size() > MAX_DIR_ENTRIES) {
            LOGE("dirs num is too big");
            return;
        }
    }
}

// The recursive flag changes what is collected: with it, the regular files of the whole tree;
// without it, only the directories directly inside dir. Links are skipped in both cases. Results
// are appended, and a failure shows only in the log.
void FileUtil::GetSubFiles(const std::string &dir, std::vector<std::string> &files, bool recursive,
    unsigned int depth)
{
    std::string base = dir;
    StringUtil::Trim(base);
    DirStream stream(base);
    if (!stream.IsOpen()) {
        LOGE("open path fail");
        return;
    }
    // Each level keeps its directory open while its subdirectories are walked, so this limit also
    // bounds the open descriptors.
    if (depth >= MAX_DIR_DEPTH) {
        LOGE("number of recursions is more than maximum");
        return;
    }
    uint32_t count = 0;
    while (stream.Next()) {
        std::string entry = base + "/" + stream.Name();
        EntryType type = stream.Type();
        if (type == EntryType::DIRECTORY) {
            if (recursive) {
                GetSubFiles(entry, files, true, depth + 1);
            } else {
                files.push_back(entry);
            }
        } else if (type == EntryType::REGULAR && recursive) {
            files.push_back(entry);
        }
        // Counts every entry of this one directory, including those not collected; each recursive
        // call has its own counter.
        if (++count > MAX_DIR_ENTRIES) {
            LOGW("files num is more than maximum: %{public}u, stop to get sub files", MAX_DIR_ENTRIES);
            return;
        }
    }
}

// Cuts the path in place at its last slash: "/a/b" becomes "/a", and "/a" becomes empty. Without a
// slash it stays as it is.
void FileUtil::GetCurrentDir(std::string &path)
{
    size_t pos = path.rfind('/');
    if (pos == std::string::npos) {
        LOGW("get current dir fail");
        return;
    }
    path.erase(pos);
}

std::string FileUtil::GetParentDirName(std::string path)
{
    if (path.find('/') == std::string::npos) {
        return path;
    }
    // One trailing slash is dropped first, or "a/b/" would give "a/b" instead of "a".
    if (path.back() == '/') {
        path.pop_back();
    }
    GetCurrentDir(path);
    return path;
}

// Gives the last component without trailing slashes: for "/a/b//" end is 3 and slash is 2, which
// yields "b". A path with no slash before its last component comes back whole.
std::string FileUtil::GetDirName(const std::string &path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path;
    }
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) {
        return path;
    }
    return path.substr(slash + 1, end - slash);
}

// Splits at the last slash, which belongs to neither part: "/a" gives an empty directory and "a",
// just as "a" does, while "a/" gives "a" and an empty name.
std::pair<std::string, std::string> FileUtil::GetDirAndFileName(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

void FileUtil::RemoveDupSlashes(std::string &path)
{
    // unique drops an element only where the predicate holds, so other doubled letters survive:
    // "/aa//b" becomes "/aa/b".
    path.erase(std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; }),
        path.end());
}

// The path must exist, otherwise the result is empty. Directories come back with a trailing slash
// and other entries without, so callers can append a name to a directory directly.
std::string FileUtil::GetRealPath(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        LOGE("real path error: %{public}d", errno);
        return "";
    }
    std::string real(resolved);
    if (real.back() != '/' && IsDir(real.c_str()) == IS_DIRECTORY) {
        real += "/";
    }
    return real;
}

// stat follows links, so a link whose target is missing counts as not existing.
bool FileUtil::FileExist(const char *path)
{
    if (path == nullptr) {
        LOGE("file is nullptr");
        return false;
    }
    struct stat info {};
    return stat(path, &info) == 0;
}

bool FileUtil::FileExistNotEmpty(const char *path)
{
    return GetFileSize(path) > 0;
}

// Returns 0 for a failure as well as for an empty file, which is why FileExistNotEmpty needs no
// separate existence test.
uint64_t FileUtil::GetFileSize(const char *path)
{
    if (path == nullptr) {
        LOGE("file is nullptr");
        return 0;
    }
    struct stat info {};
    if (stat(path, &info) != 0) {
        LOGE("get file status failed");
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

// The answer is not a truth value: a regular file gives 0. Compare it with the named constants. A
// missing path gives IS_OTHER, like a device or a socket.
int FileUtil::IsDir(const char *path)
{
    if (path == nullptr) {
        LOGE("path is nullptr");
        return IS_OTHER;
    }
    struct stat info {};
    if (stat(path, &info) != 0) {
        LOGW("get file status failed");
        return IS_OTHER;
    }
    switch (TypeOfMode(info.st_mode)) {
        case EntryType::DIRECTORY:
            return IS_DIRECTORY;
        case EntryType::REGULAR:
            return IS_REGULAR_FILE;
        default:
            return IS_OTHER;
    }
}

bool FileUtil::CheckDir(const char *path, unsigned int &depth)
{
    if (path == nullptr) {
        LOGE("path is nullptr");
        return false;
    }
    // Raises the caller's own variable. DeleteDir starts at 0 and hands the raised value down, so
    // level 500 still passes and level 501 is refused.
    ++depth;
    if (depth > MAX_DIR_DEPTH) {
        LOGE("number of recursions is more than maximum");
        return false;
    }
    int type = IsDir(path);
    if (type == IS_DIRECTORY || type == IS_REGULAR_FILE) {
        return true;
    }
    LOGI("file status is error");
    return false;
}

// Makes one level only, so the parent must exist. Anything already at the path counts as success,
// even a regular file.
bool FileUtil::CheckAndCreateDir(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 || mkdir(path.c_str(), NEW_DIR_MODE) == 0;
}

bool FileUtil::CreateRecursiveDir(const std::string &path, int depth)
{
    if (path.empty()) {
        LOGE("destination dir path is empty");
        return false;
    }
    if (depth > static_cast<int>(MAX_DIR_DEPTH)) {
        LOGE("number of recursions is more than maximum");
        return false;
    }
    // Stops the climb at the first ancestor that exists. A regular file in the way fails the call;
    // IS_OTHER includes a path that does not exist yet and goes on to be created.
    int type = IsDir(path.c_str());
    if (type != IS_OTHER) {
        return type == IS_DIRECTORY;
    }
    // Below the root directory, or a single relative component, the parent is there already.
    std::string parent = GetParentDirName(path);
    if (!parent.empty() && parent != path && !CreateRecursiveDir(parent, depth + 1)) {
        return false;
    }
    // Creating the parent may already have made this directory: for "a/" the parent is "a", which
    // is the same place.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return true;
    }
    if (mkdir(path.c_str(), NEW_DIR_MODE) != 0) {
        LOGE("make destination dir path failed");
        return false;
    }
    return true;
}

// Creates the levels of path below root, parents first; root itself is not created here.
bool FileUtil::CreateRecursiveDir(const std::string &root, const std::string &path)
{
    // The closing slash keeps root "/data" from matching "/database", and on the full path it
    // makes the loop reach the last component too.
    std::string rootDir = root + "/";
    std::string fullPath = path + "/";
    RemoveDupSlashes(rootDir);
    RemoveDupSlashes(fullPath);
    size_t start = fullPath.find(rootDir);
    if (start == std::string::npos) {
        LOGE("find rootDir failed");
        return false;
    }
    // For root "/a" and path "/a//b/c" the cleaned texts are "/a/" and "/a/b/c/", so the slashes
    // at 4 and 6 create "/a/b/" and then "/a/b/c/".
    for (size_t i = fullPath.find('/', start + rootDir.size()); i != std::string::npos;
        i = fullPath.find('/', i + 1)) {
        if (!CheckAndCreateDir(fullPath.substr(0, i + 1))) {
            LOGE("create dir failed");
            return false;
        }
    }
    return true;
}

bool FileUtil::CopyFile(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr) {
        LOGE("src or dest is nullptr");
        return false;
    }
    FILE *in = fopen(src, "r");
    if (in == nullptr) {
        LOGE("open src file fail");
        return false;
    }
    // The copy replaces the destination only when whole, so a failed copy never cuts it.
    ReplacingFile destination(dst);
    if (!destination.Open()) {
        LOGE("open dest file fail");
        (void)fclose(in);
        return false;
    }
    CopyResult result = CopyStream(in, destination);
    if (result == CopyResult::READ_FAILED) {
        LOGE("read file error");
    }
    // The copy is in place only once committed; a failed commit is a failed write, logged once.
    if (result == CopyResult::DONE && !destination.Commit()) {
        result = CopyResult::WRITE_FAILED;
    }
    if (result == CopyResult::WRITE_FAILED) {
        LOGE("write file error");
    }
    bool copied = result == CopyResult::DONE;
    // The source is closed whatever the result. A failing close turns the answer to false even
    // though the destination has already been committed.
    if (fclose(in) != 0 && copied) {
        LOGE("read file error");
        copied = false;
    }
    return copied;
}

// Copies the regular files directly inside srcDir into a folder of the same name under dstDir:
// "/x/pack/" into "/y" fills "/y/pack". Subdirectories and links are skipped. Only that one folder
// is made, so dstDir must exist.
bool FileUtil::CopyDirFiles(const std::string &srcDir, const std::string &dstDir)
{
    if (srcDir.empty() || dstDir.empty()) {
        LOGE("path is empty");
        return false;
    }
    DirStream stream(srcDir);
    if (!stream.IsOpen()) {
        LOGE("open src dir failed");
        return false;
    }
    std::string target = dstDir + "/" + GetDirName(srcDir);
    struct stat info {};
    if (stat(target.c_str(), &info) != 0 && mkdir(target.c_str(), NEW_DIR_MODE) != 0) {
        LOGE("make dst dir failed");
        return false;
    }
    uint32_t count = 0;
    while (stream.Next()) {
        std::string source = srcDir + "/" + stream.Name();
        if (lstat(source.c_str(), &info) != 0) {
            LOGE("get file info error");
            return false;
        }
        if (S_ISREG(info.st_mode) && !CopyFile(source.c_str(), (target + "/" + stream.Name()).c_str())) {
            LOGE("copy file error");
            return false;
        }
        // Stopping at the limit still returns true, so only the warning tells that entries were
        // left out.
        if (count >= MAX_DIR_ENTRIES) {
            LOGW("files num is more than maximum: %{public}u, stop to copy", MAX_DIR_ENTRIES);
            return true;
        }
        ++count;
    }
    return !stream.Failed();
}

bool FileUtil::MoveFile(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr) {
        LOGE("src or dest is nullptr");
        return false;
    }
    // Turns exceptions into false, so callers have only the result to check.
    try {
        return MoveOnto(src, dst);
    } catch (const std::exception &) {
        return false;
    }
}

// Empties the directory depth first and then removes it. The first failure ends the work, and what
// was deleted before it stays deleted.
bool FileUtil::DeleteDir(const char *path, unsigned int depth)
{
    if (!CheckDir(path, depth)) {
        return false;
    }
    // For a link to a directory, only the link goes and the target's contents stay.
    if (IsSymLink(path) || IsDir(path) == IS_REGULAR_FILE) {
        return remove(path) == 0;
    }
    // One path buffer per level, on the heap so that deep trees cannot exhaust a thread's stack.
    std::shared_ptr<char> entry = MakeSharedArrayNoThrow<char>(static_cast<int32_t>(PATH_BUFFER_SIZE));
    if (entry == nullptr) {
        return false;
    }
    DirStream stream(path);
    if (!stream.IsOpen()) {
        return false;
    }
    uint32_t count = 0;
    while (stream.Next()) {
        // A path that does not fit the buffer with its NUL stops the deletion, so a shortened path
        // is never passed on to be deleted.
        if (strcpy_s(entry.get(), PATH_BUFFER_SIZE, (std::string(path) + "/" + stream.Name()).c_str()) != SEC_OK ||
            !DeleteEntry(entry.get(), depth)) {
            return false;
        }
        // Entries left behind by this break make the final remove fail, so the caller gets false.
        if (count >= MAX_DIR_ENTRIES) {
            LOGW("files num is more than maximum: %{public}u, stop to delete dir", MAX_DIR_ENTRIES);
            break;
        }
        ++count;
    }
    bool complete = !stream.Failed();
    // Releases the directory handle before the directory itself is removed.
    stream.Close();
    return complete && remove(path) == 0;
}

// Deletes the directory and makes it anew with NEW_DIR_MODE, so its former mode is not kept. A
// missing directory fails in DeleteDir and is not created.
void FileUtil::ClearDir(const std::string &dir)
{
    if (!DeleteDir(dir.c_str(), 0)) {
        LOGE("delete dir files failed");
        return;
    }
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 && mkdir(dir.c_str(), NEW_DIR_MODE) != 0) {
        LOGE("make dir failed");
    }
}

void FileUtil::DeleteFiles(const std::string &dir)
{
    std::vector<std::string> names;
    // All names are read before the first removal, so deleting cannot disturb the walk. If the
    // listing fails, nothing is removed.
    if (!GetDirFiles(dir, names)) {
        return;
    }
    for (const std::string &name : names) {
        // No separator is added, so dir has to end with a slash. remove also takes empty
        // subdirectories, while filled ones stay.
        std::string path = dir + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) {
            (void)remove(path.c_str());
        }
    }
}

// Returns the mapping and its length, both of which UnMap needs later. On failure the result is
// null, and size is 0 unless path was null.
void *FileUtil::OpenReadonlyMmap(const char *path, int flags, unsigned long &size)
{
    if (path == nullptr) {
        LOGE("file is nullptr");
        return nullptr;
    }
    size = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOGE("fail to open");
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        LOGE("fail to fstat");
        CloseReadOnly(fd);
        return nullptr;
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > MAX_MMAP_FILE_SIZE) {
        CloseReadOnly(fd);
        LOGE("file too large");
        return nullptr;
    }
    // An empty file ends in the failure branch below, because mmap refuses a length of 0.
    void *addr = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, flags, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    CloseReadOnly(fd);
    if (addr == MAP_FAILED || addr == nullptr) {
        LOGE("fail to mmap");
        return nullptr;
    }
    size = static_cast<unsigned long>(info.st_size);
    return addr;
}

// Returns 0 or -1 and leaves out unchanged on failure. At most maxLen bytes are read: with 50
// bytes in the file and a maxLen of 20, the first 20 are returned as success.
int FileUtil::GetFileString(const std::string &path, std::string &out, int maxLen)
{
    uint64_t size = GetFileSize(path.c_str());
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        LOGE("fail open file");
        return -1;
    }
    std::shared_ptr<char> buffer = MakeSharedArrayNoThrow<char>(maxLen);
    if (buffer == nullptr) {
        return -1;
    }
    std::streamsize count = static_cast<std::streamsize>(std::min<uint64_t>(size, static_cast<uint64_t>(maxLen)));
    file.read(buffer.get(), count);
    // Catches a file that became shorter after its size was taken.
    if (file.gcount() != count) {
        LOGE("read file failed");
        return -1;
    }
    // The explicit length keeps zero bytes inside the content.
    out.assign(buffer.get(), static_cast<size_t>(count));
    return 0;
}

// Writes count zero bytes at the current position. A failure is only logged, so a caller that
// depends on the fill must check the stream.
void FileUtil::WriteFill(FILE *file, unsigned int count)
{
    if (file == nullptr) {
        LOGW("des is null,return");
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (fputc(0, file) == EOF) {
            LOGE("write fill failed");
            return;
        }
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
