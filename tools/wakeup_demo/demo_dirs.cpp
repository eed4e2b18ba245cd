/*
 * Does the demo's directory and note work: a temporary tree for a run's scratch files, the
 * directories an enrolment writes into, and the small file that records the enrolled phrase.
 * TempTree::Make builds its tree through MakeDirectories, and the destructor walks it away again.
 * Since RunEnroll writes the note only after a commit, ReadPhraseNote takes a usable note as the
 * sign of a committed enrolment.
 */
#include "demo_dirs.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace WakeupDemo {
namespace {

constexpr size_t MAX_PHRASE_BYTES = 256;

// Callback of nftw: a directory comes as FTW_DP once its contents have been visited, and a
// non-zero result ends the walk.
int RemoveEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

bool WriteAll(int fd, const std::string &text)
{
    // write may take only part of the text, so the loop goes on from done; a signal before the
    // first byte (EINTR) is no failure.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

bool IsDirectory(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadableFile(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

TempTree::~TempTree()
{
    // Depth first, so that rmdir finds a directory already emptied, and without following links,
    // so that a link is removed and not what it points to.
    if (!mPath.empty() && nftw(mPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        std::fprintf(stderr, "wakeup_demo: could not remove %s\n", mPath.c_str());
    }
}

bool TempTree::Make(const std::vector<std::string> &subdirs, std::string &error)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wakeup_demo_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    // Set before the subdirectories are made, so that the destructor also removes a tree that was
    // only half built.
    mPath = name.data();
    return MakeDirectories(mPath, subdirs, error);
}

bool MakeDirectories(const std::string &dir, const std::vector<std::string> &subdirs, std::string &error)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string &sub : subdirs) {
        const std::string path = dir + "/" + sub;
        if (mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && IsDirectory(path))) {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool ReadPhraseNote(const EnrolledData &data, std::string &phrase, std::string &error)
{
    std::ifstream in(data.PhraseNote(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // A line break left after the trimming means more than one line, which is no phrase note.
    if (!in.is_open() || in.bad() || text.empty() || text.size() > MAX_PHRASE_BYTES || text.find('\n') != std::string::npos) {
        error = data.root + " holds no committed enrolment (" + data.PhraseNote() + " is missing or unreadable)";
        return false;
    }
    phrase = text;
    return true;
}

bool WritePhraseNote(const EnrolledData &data, const std::string &phrase, std::string &error)
{
    const std::string path = data.PhraseNote();
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The text is synced before the rename gives it its final name, so that a crash does not leave
    // a half-written note there.
    bool written = fd >= 0 && WriteAll(fd, phrase + "\n") && fsync(fd) == 0;
    // close stands before written, so that the descriptor is closed after a failed write too.
    written = fd >= 0 && close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        (void)unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace WakeupDemo
