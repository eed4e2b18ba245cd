// The trie and heap files of the pronunciation dictionaries: the first byte chooses the language
// and the trie's size in 256-cell blocks, the trie's bytes follow (padded with zeros), the heap
// is the rest. The words of the seeds, and the heap's last bytes as a word, are looked up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "trie_utils.h"

using AudioEngine::Speech::Utils::TrieUtils;

namespace {

constexpr size_t BLOCK_BYTES = 1024;
constexpr size_t MAX_BLOCKS = 4;
constexpr size_t TAIL_WORD_BYTES = 6;

void SearchChinese(const TrieUtils &trie, const std::string &extra)
{
    for (const std::string &word : {std::string("中国"), std::string("中"), std::string("国家"), extra}) {
        trie.TrieChnWordsPySearch(word);
        trie.TrieChnWordsPhSearch(word);
        trie.TrieChnWordPySearch(word);
        trie.TrieChnWordPhSearch(word);
        trie.TrieChnWordsExist(word);
    }
    const std::u16string wide = u"中国x";
    trie.TrieChnWordsPySearch(wide);
    trie.TrieChnWordPhSearch(std::u16string(u"国"));
    trie.SplitWordsToWord(wide);
}

void SearchEnglish(const TrieUtils &trie, const std::string &extra)
{
    for (const std::string &word : {std::string("hello"), std::string("hi"), std::string("h"), extra}) {
        trie.TrieEngWordPhSearch(word);
        trie.TrieEngWordExist(word);
    }
    trie.TrieEngWordPhSearch(std::u16string(u"world"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool chinese = (data[0] & 1) == 0;
    const size_t trieBytes = BLOCK_BYTES * (1 + (data[0] >> 1) % MAX_BLOCKS);
    std::string trie(reinterpret_cast<const char *>(data + 1), size - 1 < trieBytes ? size - 1 : trieBytes);
    trie.resize(trieBytes, '\0');
    const size_t heapStart = 1 + trieBytes < size ? 1 + trieBytes : size;
    const std::string heap(reinterpret_cast<const char *>(data + heapStart), size - heapStart);
    const std::string extra = heap.substr(heap.size() < TAIL_WORD_BYTES ? 0 : heap.size() - TAIL_WORD_BYTES);

    const auto &dir = WakeupFuzz::FuzzDir();
    const std::string triePath = dir.Write("dict.trie", trie);
    const std::string heapPath = dir.Write("dict.heap", heap);
    TrieUtils dictionary;
    if (chinese) {
        if (dictionary.TrieChnOpen(triePath, heapPath)) {
            SearchChinese(dictionary, extra);
        }
        dictionary.TrieChnClose();
    } else {
        if (dictionary.TrieEngOpen(triePath, heapPath)) {
            SearchEnglish(dictionary, extra);
        }
        dictionary.TrieEngClose();
    }
    return 0;
}
