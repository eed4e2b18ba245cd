#include "utils/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the process umask, as for fopen

std::atomic<unsigned long> g_tempCounter{0};

// A name beside the target no other writer of this or another process uses.
std::string TempNameFor(const std::string &path)
{
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++g_tempCounter);
}

}  // namespace

ReplacingFile::~ReplacingFile()
{
    Abort();
}

FILE *ReplacingFile::Open(const std::string &path)
{
    Abort();
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        mStream = std::fopen(path.c_str(), "wb");
        mPath = path;
        return mStream;
    }
    std::string temp = TempNameFor(path);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) {
        return nullptr;
    }
    if ((exists && fchmod(fd, status.st_mode & 07777) != 0) || (mStream = fdopen(fd, "wb")) == nullptr) {
        (void)close(fd);
        (void)unlink(temp.c_str());
        return nullptr;
    }
    mPath = path;
    mTempPath = temp;
    return mStream;
}

bool ReplacingFile::Commit()
{
    if (mStream == nullptr) {
        return false;
    }
    const bool closed = std::fclose(mStream) == 0;
    mStream = nullptr;
    if (mTempPath.empty()) {
        return closed;
    }
    const bool placed = closed && std::rename(mTempPath.c_str(), mPath.c_str()) == 0;
    if (!placed) {
        (void)unlink(mTempPath.c_str());
    }
    mTempPath.clear();
    return placed;
}

void ReplacingFile::Abort()
{
    if (mStream != nullptr) {
        (void)std::fclose(mStream);
        mStream = nullptr;
    }
    if (!mTempPath.empty()) {
        (void)unlink(mTempPath.c_str());
        mTempPath.clear();
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
