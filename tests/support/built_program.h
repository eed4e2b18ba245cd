#ifndef WAKEUP_TEST_BUILT_PROGRAM_H
#define WAKEUP_TEST_BUILT_PROGRAM_H

#include <string>
#include <vector>

namespace WakeupTest {

// A cross build runs its programs through an emulator; the build names it to every test in
// WAKEUP_TEST_EMULATOR (the program's absolute path, then its arguments, separated by spaces).
// Its words; none when the tests run natively.
std::vector<std::string> EmulatorWords();

// The command that starts a program of this build: the emulator's words, then the command.
std::vector<std::string> BuiltProgramCommand(const std::vector<std::string> &command);

// The argument vector of exec and posix_spawn for the words, ending in a null pointer; it points
// into the words, which must outlive it.
std::vector<char *> ArgumentVector(const std::vector<std::string> &words);

// Lets death tests of the "threadsafe" style, whose child starts this test program anew, start
// it through the emulator. Called once after InitGoogleTest.
void StartDeathTestChildrenThroughEmulator();

}  // namespace WakeupTest

#endif
