#ifndef WAKEUP_DARRAY_TRIE_H
#define WAKEUP_DARRAY_TRIE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Maps byte-string keys to non-negative 31-bit values through a double array of 32-bit cells.
// The file is the cells in index order as little-endian words, a whole number of 256-cell
// blocks, nothing else. Searches may run concurrently; loading, building and clearing must not
// overlap them.
class WAKEUP_EXPORT DArrayTrie {
public:
    DArrayTrie();
    ~DArrayTrie();
    DArrayTrie(const DArrayTrie &) = delete;
    DArrayTrie &operator=(const DArrayTrie &) = delete;

    // 0 on success; on any failure -1 and the previous array stays.
    int Open(const std::string &path);
    // Reads cellNum cells from a file positioned at its start.
    bool ReadFromFile(std::FILE *file, uint64_t cellNum);
    // The key's value, or -1 when it is absent, the trie is empty or the array is damaged.
    int Search(std::string_view key) const;
    // Builds from the first n keys (ascending unsigned-byte order, non-empty, no zero byte) and
    // values (non-negative); a key repeating the one before it keeps the first value. 0 on
    // success; -1 keeps the previous array, except when the copy of a built array cannot be
    // allocated, which leaves the trie empty.
    int Build(uint64_t n, const std::vector<std::string> &keys, const int32_t *values);
    // 0 when every cell reached the file; a failed save leaves whatever the path held before.
    int Save(const std::string &path) const;
    void Clear();
    bool IsArrayEmpty() const;
    // The load's checks of the first block of a file of cellNum cells.
    bool CheckCells(uint64_t cellNum, const uint32_t *firstBlock) const;

    uint32_t GetCellLabel(uint32_t cell) const;
    bool HasLeaf(uint32_t cell) const;
    uint32_t GetCellOffset(uint32_t cell) const;
    int32_t GetCellValue(uint32_t cell) const;

private:
    uint64_t mCellNum = 0;
    std::unique_ptr<uint32_t[]> mCells;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
