#ifndef WAKEUP_TEST_TEMP_DIR_H
#define WAKEUP_TEST_TEMP_DIR_H

#include <string>

namespace WakeupTest {

// A fresh directory under the system's temporary folder, removed with everything in it
// (links removed, never followed).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return mPath; }
    // Path of a name inside the directory.
    std::string File(const std::string &name) const { return mPath + "/" + name; }
    // Writes the bytes to a file inside the directory, creating parents; returns its path.
    std::string Write(const std::string &name, const std::string &content) const;

private:
    std::string mPath;
};

}  // namespace WakeupTest

#endif
