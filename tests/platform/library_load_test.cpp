// Loading the library runs no code of substance: no thread starts and no file stays open,
// its platform stand-ins included. Checked in a fresh process that loads the shared library.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "support/built_program.h"

namespace {

std::set<std::string> Entries(const char *directory)
{
    std::set<std::string> names;
    DIR *dir = opendir(directory);
    if (dir == nullptr) {
        return names;
    }
    for (dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        names.insert(entry->d_name);
    }
    EXPECT_EQ(closedir(dir), 0);
    return names;
}

std::string ExecutablePath()
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Runs in the child: this executable has just started, so its own stand-ins were loaded at
// start-up; the shared library is loaded now.
TEST(LibraryLoadProbe, DISABLED_LoadsWithoutThreadsOrOpenFiles)
{
    const std::set<std::string> threadsBefore = Entries("/proc/self/task");
    if (WakeupTest::EmulatorWords().empty()) {
        // Under an emulator the task list also holds the emulator's own threads.
        EXPECT_EQ(threadsBefore.size(), 3u) << "., .. and the main thread";
    }
    const std::set<std::string> filesBefore = Entries("/proc/self/fd");
    const std::string executable = ExecutablePath();
    const std::string library = executable.substr(0, executable.rfind('/')) + "/../libwakeup_engine.so";
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(Entries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(Entries("/proc/self/fd"), filesBefore);
    EXPECT_EQ(dlclose(handle), 0);
}

TEST(LibraryLoadTest, AFreshProcessLoadsTheLibraryWithoutThreadsOrOpenFiles)
{
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());
    const std::vector<std::string> command = WakeupTest::BuiltProgramCommand({executable,
        "--gtest_also_run_disabled_tests", "--gtest_filter=LibraryLoadProbe.DISABLED_LoadsWithoutThreadsOrOpenFiles"});
    std::vector<char *> argv = WakeupTest::ArgumentVector(command);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe in the child failed; run it alone to see why";
}

}  // namespace
