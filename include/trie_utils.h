#ifndef WAKEUP_TRIE_UTILS_H
#define WAKEUP_TRIE_UTILS_H

#include <cstdint>
#include <string>
#include <vector>

#include "darray_trie.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Pronunciations of Chinese and English words from two dictionaries, each a trie file mapping a
// word to the byte offset of its entry in a heap file. An entry is TAB-separated UTF-8 fields
// ended by a zero byte; a Chinese entry holds, reading after reading and character after
// character, a pinyin field and a phone field. A language counts as open while its heap is
// mapped. UTF-8 words count up to their first zero byte. Searches report every failure through
// the log and an empty result. Opening and closing must not overlap a search.
class WAKEUP_EXPORT TrieUtils {
public:
    using Fields = std::vector<std::string>;
    using Readings = std::vector<Fields>;

    TrieUtils();
    ~TrieUtils();
    TrieUtils(const TrieUtils &) = delete;
    TrieUtils &operator=(const TrieUtils &) = delete;

    // Any mapping the language held is released first, whatever the outcome.
    bool TrieChnOpen(const std::string &triePath, const std::string &heapPath);
    bool TrieChnClose();
    bool TrieEngOpen(const std::string &triePath, const std::string &heapPath);
    bool TrieEngClose();

    // Whole word: one list of per-character fields per reading.
    Readings TrieChnWordsPySearch(const std::string &word) const;
    Readings TrieChnWordsPySearch(const std::u16string &word) const;
    Readings TrieChnWordsPhSearch(const std::string &word) const;
    Readings TrieChnWordsPhSearch(const std::u16string &word) const;
    // One character: every pinyin (even) or phone (odd) field of its entry.
    Fields TrieChnWordPySearch(const std::string &character) const;
    Fields TrieChnWordPySearch(const std::u16string &character) const;
    Fields TrieChnWordPhSearch(const std::string &character) const;
    Fields TrieChnWordPhSearch(const std::u16string &character) const;
    bool TrieChnWordsExist(const std::string &word) const;
    bool TrieChnWordsExist(const std::u16string &word) const;
    Fields TrieEngWordPhSearch(const std::string &word) const;
    Fields TrieEngWordPhSearch(const std::u16string &word) const;
    bool TrieEngWordExist(const std::string &word) const;
    bool TrieEngWordExist(const std::u16string &word) const;

    // Equal byte slices of the UTF-8 text, one per UTF-16 unit: whole characters only when every
    // character has the same UTF-8 length.
    std::vector<std::u16string> SplitWordsToWord(const std::u16string &text) const;

private:
    struct Heap {
        const char *start = nullptr;
        uint64_t length = 0;
    };

    static bool OpenLanguage(DArrayTrie &trie, Heap &heap, const std::string &triePath,
        const std::string &heapPath, bool chinese);
    static void CloseHeap(Heap &heap);
    static bool ReadEntry(const Heap &heap, int value, Fields &fields);
    static bool FindFields(const DArrayTrie &trie, const Heap &heap, const std::string &word, int &value,
        Fields &fields);

    DArrayTrie mChnTrie;
    DArrayTrie mEngTrie;
    Heap mChnHeap;
    Heap mEngHeap;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
