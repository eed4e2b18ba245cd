#include "utils/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *TEMP_SUFFIX = ".tmp";
// The process's file-creation mask applies, as for any new file.
constexpr mode_t NEW_FILE_MODE = 0666;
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
    struct stat target {};
    const bool exists = stat(mPath.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) {
        mFd = open(mPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        mFailed = mFd < 0;
        return !mFailed;
    }
    try {
        mTempPath = mPath + TEMP_SUFFIX;
    } catch (const std::exception &) {
        return false;
    }
    // A temporary left by an interrupted writer is stale; O_EXCL and O_NOFOLLOW keep a link
    // planted under the temporary name from redirecting the write.
    if (unlink(mTempPath.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    mFd = open(mTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
    mFailed = mFd < 0;
    if (mFailed) {
        mTempPath.clear();  // not ours to remove
        return false;
    }
    if (exists && fchmod(mFd, target.st_mode & 07777) != 0) {
        Discard();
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
    if (!synced || !closed || std::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
        Discard();
        return false;
    }
    mTempPath.clear();
    return true;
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

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
