#ifndef WAKEUP_FUZZ_RUN_TREE_H
#define WAKEUP_FUZZ_RUN_TREE_H

#include <string>
#include <vector>

namespace WakeupFuzz {

// The directories one program's engines work on, inside the run's temporary directory; made
// afresh for every program so that no program sees what an earlier one left.
class RunTree {
public:
    // Removes the last program's tree and writes the new one: the files given (name, content)
    // and the empty directories.
    void Renew(const std::vector<std::pair<std::string, std::string>> &files,
        const std::vector<std::string> &directories);
    std::string Path(const std::string &name) const;
};

}  // namespace WakeupFuzz

#endif
