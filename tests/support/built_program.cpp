/*
 * Puts the words of WAKEUP_TEST_EMULATOR in front of a command, both for programs the tests spawn
 * and for GoogleTest's death-test children.
 */
#include "support/built_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace WakeupTest {

std::vector<std::string> EmulatorWords()
{
    std::vector<std::string> words;
    const char *emulator = std::getenv("WAKEUP_TEST_EMULATOR");
    // An unset variable reads as an empty stream and gives no words. Splitting is on whitespace
    // alone, so quotes do not hold a path with spaces together.
    std::istringstream stream(emulator == nullptr ? "" : emulator);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> BuiltProgramCommand(const std::vector<std::string> &command)
{
    std::vector<std::string> full = EmulatorWords();
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

std::vector<char *> ArgumentVector(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (const std::string &word : words) {
        // The exec functions take char * but do not write through it, which makes the cast
        // acceptable.
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

void StartDeathTestChildrenThroughEmulator()
{
    const std::vector<std::string> emulator = EmulatorWords();
    if (!emulator.empty()) {
        // The child's command line is this one; GoogleTest offers no public way to prefix it.
        testing::internal::SetInjectableArgvs(BuiltProgramCommand(testing::internal::GetArgvs()));
    }
}

}  // namespace WakeupTest
