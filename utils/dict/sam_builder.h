#ifndef WAKEUP_UTILS_DICT_SAM_BUILDER_H
#define WAKEUP_UTILS_DICT_SAM_BUILDER_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "utils/dict/bit_set.h"
#include "utils/dict/sam_node.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Builds the minimal acyclic automaton of keys inserted in ascending unsigned-byte order:
// each finished sibling chain is stored once as consecutive cells (a state), and an equal chain
// met later reuses it, marking the state as a crossing. Only the open path is held as nodes.
// The cell accessors are valid after Finish.
class SamBuilder {
public:
    static constexpr int INSERT_OK = 0;
    static constexpr int INSERT_NEGATIVE_VALUE = 2;
    static constexpr int INSERT_EMPTY_KEY = 3;
    static constexpr int INSERT_ZERO_BYTE = 4;
    static constexpr int INSERT_NOT_IN_ORDER = 5;
    static constexpr int INSERT_NO_MEMORY = 6;

    // A cell holds a state id in its upper 30 bits, so no more cells can be addressed.
    static constexpr uint64_t MAX_CELLS = 1ULL << 30;

    // cellLimit below MAX_CELLS only serves tests of the refusal.
    explicit SamBuilder(uint64_t cellLimit = MAX_CELLS);

    int Insert(std::string_view key, int32_t value);
    // False when memory ran out; the automaton is then unusable.
    bool Finish();
    void Clear();

    uint32_t GetChild(uint32_t id) const { return mCells[id] >> 2; }
    uint32_t GetBrother(uint32_t id) const { return HasBrother(mCells[id]) ? id + 1 : 0; }
    uint32_t GetValue(uint32_t id) const { return mCells[id] >> 1; }
    bool IsLeaf(uint32_t id) const { return mLabels[id] == 0; }
    uint8_t GetLabel(uint32_t id) const { return mLabels[id]; }
    bool IsCrossing(uint32_t id) const { return mCrossings[id]; }
    uint64_t GetCrossingId(uint32_t id) const { return mCrossings.GetLevel(id) - 1; }
    uint64_t GetCrossingNum() const { return mCrossings.GetOnesNum(); }
    uint64_t GetSize() const { return mCells.size(); }
    static bool HasBrother(uint32_t cell) { return (cell & 1U) != 0; }
    static bool IsState(uint32_t cell) { return (cell & 2U) != 0; }

private:
    void Init();
    uint32_t AddNode();
    uint32_t AddCell();
    void InsertNodes(uint32_t parent, std::string_view key, size_t pos, int32_t value);
    void FlushNode(uint32_t id);
    uint32_t StoreChain(uint32_t youngest, uint64_t length);
    bool FindValidNode(uint32_t youngest, uint64_t &slot, uint32_t &stateId) const;
    bool AreIdSame(uint32_t youngest, uint32_t stateId) const;
    uint64_t FindCellHashId(uint32_t stateId) const;
    void ExpandCellForm();
    uint64_t ChainLength(uint32_t youngest) const;
    uint64_t StoredChainLength(uint32_t stateId) const;
    static uint32_t HashKey(uint32_t key);
    uint32_t HashNode(uint32_t youngest) const;
    uint32_t HashCell(uint32_t stateId) const;

    std::vector<SamNode> mNodes;
    std::vector<uint32_t> mCells;
    std::vector<uint8_t> mLabels;
    BitSet mCrossings;
    std::vector<uint32_t> mTable;
    std::vector<uint32_t> mOpenNodes;
    std::vector<uint32_t> mFreedNodes;
    uint64_t mStateNum = 0;
    uint64_t mCellLimit;
    bool mBroken = false;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
