/*
 * Starts a program as a child process, waits for it to end and hands back its exit code and
 * everything it wrote. Output goes through two files in the caller's work directory, which are
 * read back after the child has ended, so the child cannot block on a full pipe. The file names
 * are fixed: a later run in the same directory overwrites them, and two runs at once must not
 * share one.
 */
#ifndef TESTS_TOOLS_WAKEUP_DEMO_DEMO_RUNNER_H
#define TESTS_TOOLS_WAKEUP_DEMO_DEMO_RUNNER_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/built_program.h"

extern char **environ;

namespace WakeupTest {

struct RunResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in files of workDir, standard input from stdinPath (or
// /dev/null) and extra environment entries ("NAME=value") put before the inherited ones.
inline RunResult RunProgram(const std::vector<std::string> &args, const std::string &workDir,
    const std::string &stdinPath = "/dev/null", const std::vector<std::string> &extraEnv = {})
{
    RunResult result;
    const std::string outPath = workDir + "/stdout.txt";
    const std::string errPath = workDir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv = ArgumentVector(args);
    std::vector<char *> envp;
    // The pointers lead into extraEnv and environ without copying, so both must stay unchanged
    // until the spawn returns.
    for (const std::string &entry : extraEnv) {
        envp.push_back(const_cast<char *>(entry.c_str()));
    }
    for (char **entry = environ; *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path. It returns the
    // error number instead of setting errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A child ended by a signal keeps exitCode at -1, but its output is still read below.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

}  // namespace WakeupTest

#endif
