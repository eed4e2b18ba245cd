#ifndef WAKEUP_UTILS_DICT_DARRAY_TRIE_BUILDER_H
#define WAKEUP_UTILS_DICT_DARRAY_TRIE_BUILDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utils/dict/darray_cell.h"
#include "utils/dict/sam_builder.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Placement bookkeeping of one cell of the 16 most recent blocks: its links in the ring of free
// cells, whether it is taken for good, and whether some state's children sit at it as offset.
struct DArrayAssistCell {
    uint32_t prev = 0;
    uint32_t next = 0;
    bool fixed = false;
    bool used = false;
};

// Lays the automaton of the keys out as double-array cells, state after state in depth-first
// order. Used for one build; the cells stay until Clear or destruction.
class DArrayTrieBuilder {
public:
    static constexpr int BUILD_OK = 0;
    static constexpr int BUILD_KEY_REFUSED = 6;
    static constexpr int BUILD_FAILED = -1;

    int Build(uint64_t n, const std::vector<std::string> &keys, const int32_t *values);
    uint64_t GetSize() const { return mCells.size(); }
    bool CopyData(std::unique_ptr<uint32_t[]> *out) const;
    void Clear();

    // Stores a relative offset in a cell; false, with an error line and the cell unchanged, for
    // one the cell cannot encode.
    bool SetCellOffset(uint32_t index, uint32_t offset);

    uint32_t GetAssistPrev(uint32_t index) const { return Assist(index).prev; }
    void SetAssistPrev(uint32_t index, uint32_t prev) { Assist(index).prev = prev; }
    uint32_t GetAssistNext(uint32_t index) const { return Assist(index).next; }
    void SetAssistNext(uint32_t index, uint32_t next) { Assist(index).next = next; }
    bool IsAssistFixed(uint32_t index) const { return Assist(index).fixed; }
    void SetAssistFixed(uint32_t index, bool fixed) { Assist(index).fixed = fixed; }
    bool IsAssistUsed(uint32_t index) const { return Assist(index).used; }
    void SetAssistUsed(uint32_t index, bool used) { Assist(index).used = used; }

private:
    enum class CrossingResult { PLACED, NOT_PLACED, FAILED };

    DArrayAssistCell &Assist(uint32_t index);
    const DArrayAssistCell &Assist(uint32_t index) const;
    bool BuildPrepare(const SamBuilder &sam);
    bool BuildFromSam(const SamBuilder &sam, uint32_t state, uint32_t index);
    CrossingResult HandleCrossing(const SamBuilder &sam, uint32_t child, uint32_t index);
    void GetLabelsFromSam(const SamBuilder &sam, uint32_t child);
    uint32_t FindValidOffset(uint32_t index) const;
    bool IsValidOffset(uint32_t index, uint32_t offset) const;
    void ArrangeCell(const SamBuilder &sam, uint32_t index, uint32_t offset, uint32_t child);
    void FixAssist(uint32_t index);
    void ExpandCells();
    void FixBlockById(uint32_t block);
    void FixAllBlocks();
    uint32_t OffsetPastEnd(uint32_t index) const;
    void ReleaseScratch();

    std::vector<DArrayCell> mCells;
    std::vector<DArrayAssistCell> mAssists;
    std::vector<uint8_t> mLabels;
    std::vector<uint32_t> mCrossingOffsets;
    uint32_t mFreeHead = 0;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
