#include "utils/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
// The process's file-creation mask applies, as for any new file.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t MODE_BITS = 07777;
constexpr int MAX_LINK_HOPS = 40;  // the kernel's own limit on a chain of links
constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr size_t SUFFIX_LENGTH = 6;
constexpr char SUFFIX_ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing to path reaches: path itself unless it is a link, else the end of the
// chain of links (which need not exist yet). False on a read error or a loop.
bool ResolveLinks(const std::string &path, std::string &resolved)
{
    resolved = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (lstat(resolved.c_str(), &info) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(resolved.c_str(), target, sizeof(target));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) {
            return false;
        }
        const std::string next(target, static_cast<size_t>(length));
        resolved = next[0] == '/' ? next : FolderOf(resolved) + "/" + next;
    }
    return false;
}

// Names only need to be hard to collide with: O_EXCL makes sure an existing file is never taken.
std::string NameSuffix()
{
    static std::atomic<uint64_t> counter{0};
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
        (static_cast<uint64_t>(getpid()) << 40) ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
    // splitmix64 finaliser, so neighbouring inputs give unrelated names
    mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ULL;
    mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBULL;
    mix ^= mix >> 31;
    std::string suffix(SUFFIX_LENGTH, '0');
    for (char &c : suffix) {
        c = SUFFIX_ALPHABET[mix % (sizeof(SUFFIX_ALPHABET) - 1)];
        mix /= sizeof(SUFFIX_ALPHABET) - 1;
    }
    return suffix;
}

// Makes a new file of a fresh hidden name beside target; -1 when none can be made (also when the
// name with its dots and suffix is too long).
int CreateTemp(const std::string &target, std::string &tempPath)
{
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        tempPath = stem + NameSuffix();
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// A file system that cannot flush a folder (EINVAL) keeps its renames without it. The folder's
// name is made before the rename: nothing after it may throw.
bool FlushFolder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    return close(fd) == 0 && synced;
}
}  // namespace

ReplacingFile::ReplacingFile(const std::string &path) : mPath(path)
{
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool ReplacingFile::Open()
{
    try {
        if (!ResolveLinks(mPath, mTarget)) {
            return false;
        }
        mFolder = FolderOf(mTarget);
        struct stat target {};
        const bool exists = stat(mTarget.c_str(), &target) == 0;
        if (exists && !S_ISREG(target.st_mode)) {
            mFd = open(mTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            mFailed = mFd < 0;
            return !mFailed;
        }
        mFd = CreateTemp(mTarget, mTempPath);
        mFailed = mFd < 0;
        if (mFailed) {
            mTempPath.clear();  // not ours to remove
            return false;
        }
        if (exists && fchmod(mFd, target.st_mode & MODE_BITS) != 0) {
            Discard();
            mFailed = true;
        }
    } catch (const std::exception &) {
        // Only building a name throws, before any file is made.
        mTempPath.clear();
        mFailed = true;
    }
    return !mFailed;
}

bool ReplacingFile::Write(const void *data, size_t length)
{
    if (mFd < 0 || mFailed) {
        return false;
    }
    const char *next = static_cast<const char *>(data);
    while (length > 0) {
        ssize_t written = write(mFd, next, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            mFailed = true;
            return false;
        }
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (mFd < 0 || mFailed) {
        Discard();
        return false;
    }
    if (mTempPath.empty()) {
        const bool closed = close(mFd) == 0;
        mFd = -1;
        return closed;
    }
    const bool synced = fsync(mFd) == 0;
    const bool closed = close(mFd) == 0;
    mFd = -1;
    if (!synced || !closed || std::rename(mTempPath.c_str(), mTarget.c_str()) != 0) {
        Discard();
        return false;
    }
    mTempPath.clear();
    return FlushFolder(mFolder);
}

void ReplacingFile::Discard()
{
    if (mFd >= 0) {
        (void)close(mFd);
        mFd = -1;
    }
    if (!mTempPath.empty()) {
        (void)unlink(mTempPath.c_str());
        mTempPath.clear();
    }
}

namespace {
// ReplaceWithFile and MoveOnto: they differ only in whose mode the file keeps.
bool PutInPlace(const std::string &finished, const std::string &path, bool takeReplacedMode)
{
    std::string target;
    std::string folder;
    try {
        if (!ResolveLinks(path, target)) {
            return false;
        }
        folder = FolderOf(target);
    } catch (const std::exception &) {
        return false;
    }
    const int fd = open(finished.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat replaced {};
    bool ready = fsync(fd) == 0;
    if (ready && takeReplacedMode && stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        ready = fchmod(fd, replaced.st_mode & MODE_BITS) == 0;
    }
    ready = close(fd) == 0 && ready;
    if (!ready || std::rename(finished.c_str(), target.c_str()) != 0) {
        return false;
    }
    return FlushFolder(folder);
}
}  // namespace

bool ReplaceWithFile(const std::string &finished, const std::string &path)
{
    return PutInPlace(finished, path, true);
}

bool MoveOnto(const std::string &moved, const std::string &path)
{
    return PutInPlace(moved, path, false);
}

bool ReserveBeside(const std::string &path, std::string &reserved)
{
    reserved.clear();
    try {
        std::string target;
        if (!ResolveLinks(path, target)) {
            return false;
        }
        std::string made;
        const int fd = CreateTemp(target, made);
        if (fd < 0) {
            return false;
        }
        if (close(fd) != 0) {
            (void)unlink(made.c_str());
            return false;
        }
        reserved = std::move(made);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
