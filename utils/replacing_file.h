#ifndef WAKEUP_REPLACING_FILE_H
#define WAKEUP_REPLACING_FILE_H

#include <cstddef>
#include <string>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Writes a file under a temporary name of its own, made exclusively beside its path, and renames
// it into place on Commit, so a reader sees the old content or the whole new one, never a cut
// file, and no other file is opened, truncated or removed. Without a successful Commit the
// temporary file is removed. The new file keeps the mode of the one it replaces. A path that is a
// symbolic link stays one: its final target is replaced. A target that exists but is no regular
// file (a device, a pipe) cannot be replaced and is written in place.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string &path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool Open();
    bool Write(const void *data, size_t length);
    // Flushes to disk, closes, renames and flushes the folder; false when any step, or an
    // earlier write, failed. Only a failed folder flush leaves the new content in place.
    bool Commit();

private:
    void Discard();

    std::string mPath;
    std::string mTarget;    // mPath with its links resolved: the file replaced
    std::string mFolder;    // mTarget's folder, flushed after the rename
    std::string mTempPath;  // empty when writing in place
    int mFd = -1;
    bool mFailed = false;
};

// Puts a finished file in place of path the way Commit does: renamed onto the final target of a
// link, with the mode of the file it replaces, and the folder flushed. The finished file must be
// on the same file system; false when it cannot be moved, the target then left as it was.
bool ReplaceWithFile(const std::string &finished, const std::string &path);

// Moves a file onto path as rename does, keeping the moved file's own mode, but onto the final
// target of a link and with the file and its folder flushed; false when it cannot be moved.
bool MoveOnto(const std::string &moved, const std::string &path);

// Makes an empty file of a fresh hidden name beside the final target of path, where a file can be
// prepared and later put in place with ReplaceWithFile without touching any file of another
// maker; false (reserved empty) when none can be made.
bool ReserveBeside(const std::string &path, std::string &reserved);

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
