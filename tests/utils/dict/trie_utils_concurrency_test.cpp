/*
 * Writes one dictionary pair, opens it once and lets four threads search it at the same time,
 * counting wrong answers in a shared atomic.
 */
#include "trie_utils.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dict_pair_fixture.h"
#include "support/temp_dir.h"
#include "utils/dict/key_lists.h"

using AudioEngine::Speech::Utils::TrieUtils;

// Searches only read the trie and the mapping, so threads may share one open dictionary.
TEST(TrieUtilsConcurrencyTest, ThreadsSearchOneOpenDictionary)
{
    WakeupTest::TempDir dir;
    WakeupTest::DictEntries entries;
    for (const std::string &word : WakeupTest::DictionaryWords(2000, 31)) {
        entries.push_back({word, {"py " + word, "ph " + word}});
    }
    ASSERT_TRUE(WakeupTest::WriteDictPair(dir.Path(), "chn.dic", "chn_heap", entries));
    TrieUtils trie;
    ASSERT_TRUE(trie.TrieChnOpen(dir.File("chn.dic"), dir.File("chn_heap")));

    std::atomic<size_t> wrong{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Steps of 2 from starts 0 to 3 make the threads overlap: 0 and 2 take even entries, 1
            // and 3 odd ones, so every entry from index 2 on is searched by two threads.
            for (size_t i = t; i < entries.size(); i += 2) {
                const auto &entry = entries[i];
                const bool found = trie.TrieChnWordsExist(entry.first) &&
                                   trie.TrieChnWordPySearch(entry.first) == TrieUtils::Fields{entry.second[0]} &&
                                   trie.TrieChnWordPhSearch(entry.first) == TrieUtils::Fields{entry.second[1]};
                wrong += !found;
            }
        });
    }
    for (std::thread &thread : threads) {
        // All threads must be joined before the count is final and the trie they reference goes
        // away.
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0U);
}
