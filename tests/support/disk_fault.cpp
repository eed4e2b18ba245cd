/*
 * Provides a write that hits a file size limit, and helpers to read back the files and directory
 * entries left on disk.
 */
#include "support/disk_fault.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace WakeupTest {

std::optional<bool> WriteWithFileSizeLimit(rlim_t limitBytes, const std::function<bool()> &write)
{
    const pid_t child = fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        (void)signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        (void)getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes; the hard limit keeps the value getrlimit read.
        limit.rlim_cur = limitBytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(2);
        }
        // _exit skips exit handlers and stdio flushing, so output buffered before the fork is not
        // printed twice. It also means `write` must flush its own files.
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    // Status 2 means the limit could not be set; like death by a signal, it gives no answer rather
    // than false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

std::string FileContent(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> DirectoryEntries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return names;
    }
    while (const dirent *entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    (void)closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace WakeupTest
