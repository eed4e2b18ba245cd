/*
 * Rebuilds one fixed subtree of the fuzz directory for each program: Renew clears it, then writes
 * the files and the directories, and Path names entries under the same root.
 */
#include "run_tree.h"

#include <filesystem>
#include <system_error>

#include "fuzz_file.h"
#include "host_oracle.h"

namespace WakeupFuzz {

namespace {
const char *const TREE = "tree";
}  // namespace

void RunTree::Renew(const std::vector<std::pair<std::string, std::string>> &files,
    const std::vector<std::string> &directories)
{
    std::error_code error;
    std::filesystem::remove_all(FuzzDir().File(TREE), error);
    // Removing a tree that is not there yet is no error, so the first call passes too.
    if (error) {
        Breach("the program's directories can be made afresh", error.message());
    }
    for (const auto &file : files) {
        (void)FuzzDir().Write(std::string(TREE) + "/" + file.first, file.second);
    }
    for (const auto &directory : directories) {
        (void)FuzzDir().Write(std::string(TREE) + "/" + directory + "/.keep", "");
    }
}

std::string RunTree::Path(const std::string &name) const
{
    return FuzzDir().File(std::string(TREE) + "/" + name);
}

}  // namespace WakeupFuzz
