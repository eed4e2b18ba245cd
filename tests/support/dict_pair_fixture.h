#ifndef WAKEUP_TEST_DICT_PAIR_FIXTURE_H
#define WAKEUP_TEST_DICT_PAIR_FIXTURE_H

#include <string>
#include <utility>
#include <vector>

namespace WakeupTest {

// Words with the heap fields of their entries, in any order.
using DictEntries = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Writes the dictionary pair of the entries into dir (created when missing) under the given
// file names (a leading "/" is allowed, as the file-name getters give them). Reports a gtest
// failure and returns false when the writer refuses the entries.
bool WriteDictPair(const std::string &dir, const std::string &trieName, const std::string &heapName,
    const DictEntries &entries);

}  // namespace WakeupTest

#endif
