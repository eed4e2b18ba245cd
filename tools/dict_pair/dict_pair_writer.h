#ifndef WAKEUP_TOOLS_DICT_PAIR_WRITER_H
#define WAKEUP_TOOLS_DICT_PAIR_WRITER_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace WakeupTools {

// One word of a dictionary list with the heap fields of its entry and the list line it came from.
struct DictWord {
    std::string word;
    std::vector<std::string> fields;
    uint64_t line = 0;
};

// Reads a UTF-8 list, one word a line followed by its fields, TAB-separated; empty pieces are
// kept so that the writer can refuse them.
bool ReadDictList(std::istream &list, std::vector<DictWord> &words, std::string &error);

// Writes the heap (entries in unsigned-byte order of the words) and the trie mapping each word
// to its entry's offset, each file replaced whole. Refuses, naming the line, an empty word or
// field, a zero byte or TAB inside one, a repeated word, and a heap beyond the mapping limit.
bool WriteDictPair(std::vector<DictWord> words, const std::string &triePath, const std::string &heapPath,
    std::string &error);

}  // namespace WakeupTools

#endif
