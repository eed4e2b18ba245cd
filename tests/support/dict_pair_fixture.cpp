/*
 * Turns a test's in-memory entries into numbered words and hands them to the dictionary writer,
 * reporting directory or writer errors as test failures.
 */
#include "support/dict_pair_fixture.h"

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "dict_pair_writer.h"

namespace WakeupTest {
namespace {
std::string Join(const std::string &dir, const std::string &name)
{
    // Both "chn.dic" and "/chn.dic" below "/tmp/x" give "/tmp/x/chn.dic".
    return (!name.empty() && name.front() == '/') ? dir + name : dir + "/" + name;
}
}  // namespace

bool WriteDictPair(const std::string &dir, const std::string &trieName, const std::string &heapName,
    const DictEntries &entries)
{
    std::error_code created;
    std::filesystem::create_directories(dir, created);
    if (created) {
        ADD_FAILURE() << "cannot create " << dir;
        return false;
    }
    std::vector<WakeupTools::DictWord> words;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The position counted from 1 stands in for the line number that the writer's messages
        // name.
        words.push_back({entries[i].first, entries[i].second, i + 1});
    }
    std::string error;
    if (!WakeupTools::WriteDictPair(std::move(words), Join(dir, trieName), Join(dir, heapName), error)) {
        ADD_FAILURE() << "dictionary pair refused: " << error;
        return false;
    }
    return true;
}

}  // namespace WakeupTest
