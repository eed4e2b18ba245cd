#ifndef WAKEUP_REPLACING_FILE_H
#define WAKEUP_REPLACING_FILE_H

#include <cstdio>
#include <string>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// A new content for a file, written beside it under a temporary name and renamed over it only
// once whole: a failed write leaves the previous file as it was and nothing of its own behind.
// The new file keeps the mode of the one it replaces. A target that exists but is no regular
// file (a device, a pipe) is written in place, as it cannot be replaced.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Null when the file cannot be made.
    FILE *Open(const std::string &path);
    // Closes the stream and puts the content in place; false (and nothing left) on failure.
    bool Commit();

private:
    void Abort();

    FILE *mStream = nullptr;
    std::string mPath;
    std::string mTempPath;  // empty when writing in place
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
