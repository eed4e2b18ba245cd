#ifndef WAKEUP_REPLACING_FILE_H
#define WAKEUP_REPLACING_FILE_H

#include <cstddef>
#include <string>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Writes a file under a temporary name beside its path and renames it into place on Commit, so
// a reader sees the old content or the whole new one, never a cut file. Without a successful
// Commit the temporary file is removed. The new file keeps the mode of the one it replaces; a
// target that exists but is no regular file (a device, a pipe) cannot be replaced and is
// written in place.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string &path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool Open();
    bool Write(const void *data, size_t length);
    // Flushes to disk, closes and renames; false when any step, or an earlier write, failed.
    bool Commit();

private:
    void Discard();

    std::string mPath;
    std::string mTempPath;  // empty when writing in place
    int mFd = -1;
    bool mFailed = false;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
