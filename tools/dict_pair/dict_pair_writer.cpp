/*
 * Turns a TAB-separated word list into two files: a heap of zero-terminated entries and a trie
 * that maps a word to its entry's offset. ReadDictList splits lines without judging them;
 * WriteDictPair then checks the words, sorts them, lays out the heap and builds the trie in
 * memory. Both files are written after that, so a refused list changes neither. Failures come back
 * as false with a text in `error`, and exceptions are turned into the same form.
 */
#include "dict_pair_writer.h"

#include <algorithm>
#include <exception>

#include "darray_trie.h"
#include "utils/replacing_file.h"
#include "utils/file_util.h"

namespace WakeupTools {
namespace {
using AudioEngine::Speech::Utils::DArrayTrie;
using AudioEngine::Speech::Utils::FileUtil;
using AudioEngine::Speech::Utils::ReplacingFile;

constexpr char FIELD_SEPARATOR = '\t';

std::string AtLine(uint64_t line, const std::string &problem)
{
    return "line " + std::to_string(line) + ": " + problem;
}

// Why a word or field cannot be stored, or empty when it can.
std::string PieceProblem(const std::string &piece, const char *what)
{
    if (piece.empty()) {
        return std::string("empty ") + what;
    }
    // In the heap a zero byte ends an entry and a TAB parts its fields, so either one inside a
    // piece would shift the boundaries of what is stored.
    if (piece.find('\0') != std::string::npos) {
        return std::string("zero byte in the ") + what;
    }
    // SplitLine leaves no TAB in a piece, but WriteDictPair also accepts words that were not read
    // from a list.
    if (piece.find(FIELD_SEPARATOR) != std::string::npos) {
        return std::string("TAB in the ") + what;
    }
    return "";
}

// Stops at the first problem, the word before its fields. A word without fields passes.
bool CheckWord(const DictWord &word, std::string &error)
{
    std::string problem = PieceProblem(word.word, "word");
    for (size_t i = 0; i < word.fields.size() && problem.empty(); ++i) {
        problem = PieceProblem(word.fields[i], "field");
    }
    if (!problem.empty()) {
        error = AtLine(word.line, problem);
        return false;
    }
    return true;
}

// The heap in the words' order, with each entry's offset.
bool LayOutHeap(const std::vector<DictWord> &words, std::string &heap, std::vector<int32_t> &offsets,
    std::string &error)
{
    for (const DictWord &word : words) {
        // Taken before the entry is appended. Fields {"a", "b"} and then {"c"} give the bytes a,
        // TAB, b, zero, c, zero with offsets 0 and 4; a word without fields takes one zero byte.
        offsets.push_back(static_cast<int32_t>(heap.size()));
        for (size_t i = 0; i < word.fields.size(); ++i) {
            if (i > 0) {
                heap.push_back(FIELD_SEPARATOR);
            }
            heap += word.fields[i];
        }
        heap.push_back('\0');
        // Checked after every entry, so no offset exceeds the limit; the cast to int32_t above
        // relies on the limit fitting that type.
        if (heap.size() > FileUtil::MAX_MMAP_FILE_SIZE) {
            error = AtLine(word.line, "the heap passes the mapping limit of " +
                std::to_string(FileUtil::MAX_MMAP_FILE_SIZE) + " bytes");
            return false;
        }
    }
    return true;
}

// The chain stops at the first failure, so Commit is reached only once the whole heap has been
// written.
bool WriteHeap(const std::string &path, const std::string &heap, std::string &error)
{
    ReplacingFile file(path);
    if (!file.Open() || !file.Write(heap.data(), heap.size()) || !file.Commit()) {
        error = "cannot write the heap " + path;
        return false;
    }
    return true;
}

// Sorts `words` in place and moves the word texts out, so the caller must not use them afterwards.
bool WritePair(std::vector<DictWord> &words, const std::string &triePath, const std::string &heapPath,
    std::string &error)
{
    if (words.empty()) {
        error = "the list holds no word";
        return false;
    }
    // Runs before the sort, so the first bad line in list order is the one reported.
    for (const DictWord &word : words) {
        if (!CheckWord(word, error)) {
            return false;
        }
    }
    // Stable, so that of two equal words the earlier line is kept and the later one named.
    std::stable_sort(words.begin(), words.end(),
        [](const DictWord &a, const DictWord &b) { return a.word < b.word; });
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].word == words[i - 1].word) {
            error = AtLine(words[i].line, "repeats the word of line " + std::to_string(words[i - 1].line));
            return false;
        }
    }
    std::string heap;
    std::vector<int32_t> offsets;
    if (!LayOutHeap(words, heap, offsets, error)) {
        return false;
    }
    // keys[i] and offsets[i] must describe the same word; both follow the sorted order. From here
    // on the `word` members are moved from, and nothing below may read them.
    std::vector<std::string> keys;
    for (DictWord &word : words) {
        keys.push_back(std::move(word.word));
    }
    DArrayTrie trie;
    if (trie.Build(keys.size(), keys, offsets.data()) != 0) {
        error = "the trie cannot be built";
        return false;
    }
    if (!WriteHeap(heapPath, heap, error)) {
        return false;
    }
    if (trie.Save(triePath) != 0) {
        error = "cannot write the trie " + triePath;
        return false;
    }
    return true;
}

// Every piece between TABs, empty ones included.
std::vector<std::string> SplitLine(const std::string &line)
{
    // There is at least one piece, even for an empty line, which is why ReadDictList may call
    // front() unchecked. "w", TAB, TAB, "b" gives "w", "" and "b".
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t tab = line.find(FIELD_SEPARATOR); tab != std::string::npos;
         tab = line.find(FIELD_SEPARATOR, start)) {
        pieces.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    pieces.push_back(line.substr(start));
    return pieces;
}
}  // namespace

bool ReadDictList(std::istream &list, std::vector<DictWord> &words, std::string &error)
{
    try {
        std::string line;
        // Numbers start at 1 and count blank lines too, so messages match the list. A blank line
        // becomes an empty word, which CheckWord refuses later.
        for (uint64_t number = 1; std::getline(list, line); ++number) {
            std::vector<std::string> pieces = SplitLine(line);
            DictWord word;
            word.word = std::move(pieces.front());
            word.fields.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
            word.line = number;
            words.push_back(std::move(word));
        }
        // Reaching the end of the list also stops getline and is no error; bad() singles out a
        // failed read.
        if (list.bad()) {
            error = "cannot read the list";
            return false;
        }
    } catch (const std::exception &) {
        error = "out of memory reading the list";
        return false;
    }
    return true;
}

// Takes the words by value because WritePair reorders and empties them.
bool WriteDictPair(std::vector<DictWord> words, const std::string &triePath, const std::string &heapPath,
    std::string &error)
{
    try {
        return WritePair(words, triePath, heapPath, error);
    } catch (const std::exception &) {
        error = "out of memory writing the pair";
    }
    return false;
}

}  // namespace WakeupTools
