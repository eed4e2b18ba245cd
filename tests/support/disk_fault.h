#ifndef WAKEUP_TEST_DISK_FAULT_H
#define WAKEUP_TEST_DISK_FAULT_H

#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace WakeupTest {

// Runs `write` in a forked child whose files may grow to at most `limitBytes`: a write past it
// fails with EFBIG (SIGXFSZ is ignored there). Returns the child's answer, or nothing when it
// did not end normally. Only for tests that run no other thread.
std::optional<bool> WriteWithFileSizeLimit(rlim_t limitBytes, const std::function<bool()> &write);

// The whole content of a file; "" when it cannot be read.
std::string FileContent(const std::string &path);

// Names of a directory's entries, sorted ("." and ".." left out).
std::vector<std::string> DirectoryEntries(const std::string &dir);

}  // namespace WakeupTest

#endif
