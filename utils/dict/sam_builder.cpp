/*
 * Builds a minimal automaton from sorted keys, sharing equal endings. Insert follows the newest
 * path as far as the key agrees with it, flushes the branch that can no longer grow, and adds
 * nodes for the rest of the key. Flushing works from the deepest node up and looks each sibling
 * chain up in a hash table, so a chain is either matched to a stored state or written as new
 * cells. Finish flushes what is still open and fills in the root. It also frees the building
 * structures, so all inserts must come before it. Running out of memory marks the builder broken
 * for good.
 */
#include "utils/dict/sam_builder.h"

#include <algorithm>
#include <new>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "SamBuilder";
constexpr uint64_t INITIAL_TABLE_SIZE = 1024;
// Must not be zero, or the root's cell would be encoded as a terminal's value.
constexpr uint8_t ROOT_LABEL = 0xFF;
constexpr uint32_t LABEL_SHIFT = 24;
constexpr uint32_t ROOT_ID = 0;
}  // namespace

SamBuilder::SamBuilder(uint64_t cellLimit) : mCellLimit(std::min(cellLimit, MAX_CELLS))
{
    try {
        Init();
    } catch (const std::bad_alloc &) {
        // A constructor failure is held back here and reported by Insert and Finish.
        mBroken = true;
    }
}

void SamBuilder::Init()
{
    mTable.assign(INITIAL_TABLE_SIZE, 0);
    SamNode root;
    root.SetLabel(ROOT_LABEL);
    mNodes.push_back(root);
    // Cell 0 is reserved for the root and filled in by Finish. No chain can therefore get state id
    // 0, which leaves 0 free to mean an empty slot in mTable.
    AddCell();
    mStateNum = 1;
    mOpenNodes.push_back(ROOT_ID);
}

int SamBuilder::Insert(std::string_view key, int32_t value)
{
    // A terminal cell keeps its value in the upper 31 bits, so a sign bit would be shifted out.
    if (value < 0) {
        LOGE("insert fail, negative value");
        return INSERT_NEGATIVE_VALUE;
    }
    if (key.empty()) {
        LOGE("insert fail, length is zero");
        return INSERT_EMPTY_KEY;
    }
    try {
        if (mBroken) {
            throw std::bad_alloc();
        }
        // Position key.size() reads as the terminal label 0.
        uint32_t id = ROOT_ID;
        size_t pos = 0;
        for (; pos <= key.size(); ++pos) {
            const uint32_t child = mNodes[id].GetChild();
            // Node 0 is the root and nobody's child, so 0 can stand for no child.
            if (child == 0) {
                break;
            }
            if (pos < key.size() && key[pos] == '\0') {
                LOGE("insert fail, character is null");
                return INSERT_ZERO_BYTE;
            }
            const uint8_t label = pos < key.size() ? static_cast<uint8_t>(key[pos]) : 0;
            const uint8_t childLabel = mNodes[child].GetLabel();
            // Only the newest child is still open, so a smaller label cannot be added any more. A
            // key must also come before its extensions: "ab" after "abc" compares terminal 0 with
            // 'c' and is refused.
            if (label < childLabel) {
                LOGE("insert fail, key is not in order");
                return INSERT_NOT_IN_ORDER;
            }
            if (label > childLabel) {
                // The flag goes on the older sibling before its chain is stored, since it tells
                // readers that the next cell continues the chain.
                mNodes[child].SetHasBrother(true);
                FlushNode(child);
                break;
            }
            id = child;
        }
        if (pos > key.size()) {
            return INSERT_OK;  // the previous key again: its first value stays
        }
        // The walk tested the bytes it passed; this covers the rest. A zero byte inside a key
        // would look like the terminal label.
        if (key.find('\0', pos) != std::string_view::npos) {
            LOGE("insert fail, character is null");
            return INSERT_ZERO_BYTE;
        }
        InsertNodes(id, key, pos, value);
    } catch (const std::bad_alloc &) {
        mBroken = true;
        LOGE("alloc node failed!");
        return INSERT_NO_MEMORY;
    }
    return INSERT_OK;
}

bool SamBuilder::Finish()
{
    try {
        if (mBroken) {
            return false;
        }
        FlushNode(ROOT_ID);
        // By now the root's child is a stored state id, so its cell can be written.
        mCells[ROOT_ID] = mNodes[ROOT_ID].GetCell();
        mLabels[ROOT_ID] = mNodes[ROOT_ID].GetLabel();
        std::vector<SamNode>().swap(mNodes);
        std::vector<uint32_t>().swap(mTable);
        std::vector<uint32_t>().swap(mOpenNodes);
        std::vector<uint32_t>().swap(mFreedNodes);
        mCrossings.Build();
    } catch (const std::bad_alloc &) {
        mBroken = true;
        LOGE("alloc node failed!");
        return false;
    }
    return true;
}

void SamBuilder::Clear()
{
    // The root is not created again, so clearing does not ready the builder for new keys.
    std::vector<SamNode>().swap(mNodes);
    std::vector<uint32_t>().swap(mCells);
    std::vector<uint8_t>().swap(mLabels);
    mCrossings.Clear();
    std::vector<uint32_t>().swap(mTable);
    std::vector<uint32_t>().swap(mOpenNodes);
    std::vector<uint32_t>().swap(mFreedNodes);
    mStateNum = 0;
}

uint32_t SamBuilder::AddNode()
{
    if (!mFreedNodes.empty()) {
        const uint32_t id = mFreedNodes.back();
        mFreedNodes.pop_back();
        mNodes[id].Reset();
        return id;
    }
    mNodes.emplace_back();
    return static_cast<uint32_t>(mNodes.size() - 1);
}

uint32_t SamBuilder::AddCell()
{
    // The limit keeps state ids within the 30 bits a cell has for its child.
    if (mCells.size() >= mCellLimit) {
        throw std::bad_alloc();  // refused as a failed node allocation
    }
    mCells.push_back(0);
    mLabels.push_back(0);
    // Cells, labels and crossing bits share one index, so the three must grow together.
    mCrossings.Append();
    return static_cast<uint32_t>(mCells.size() - 1);
}

void SamBuilder::InsertNodes(uint32_t parent, std::string_view key, size_t pos, int32_t value)
{
    for (; pos <= key.size(); ++pos) {
        const uint32_t id = AddNode();
        // The reference is taken after AddNode, which may move the vector.
        SamNode &node = mNodes[id];
        const uint32_t olderSibling = mNodes[parent].GetChild();
        // The oldest sibling alone starts a state; younger ones follow it in the cells.
        node.SetIsState(olderSibling == 0);
        node.SetBrother(olderSibling);
        node.SetLabel(pos < key.size() ? static_cast<uint8_t>(key[pos]) : 0);
        mNodes[parent].SetChild(id);
        mOpenNodes.push_back(id);
        parent = id;
    }
    // The last node added is the terminal, whose child field carries the value.
    mNodes[parent].SetChild(static_cast<uint32_t>(value));
}

// Turns every open node above id into a stored state, deepest first, then closes id itself.
void SamBuilder::FlushNode(uint32_t id)
{
    // With "ab" and "cb" both valued 7, inserting "cb" stores the terminal as cell 1 and 'b' as
    // cell 2. Finish meets both chains again, reuses ids 1 and 2 as crossings, and stores 'a' and
    // 'c' as cells 3 and 4 with child 2.
    while (mOpenNodes.back() != id) {
        const uint32_t youngest = mOpenNodes.back();
        mOpenNodes.pop_back();
        // Grown before the lookup, as growing would make the found slot stale. With 1024 slots
        // this happens at 768 states, so an empty slot is always left to end a probe.
        if (mStateNum >= mTable.size() - mTable.size() / 4) {
            ExpandCellForm();
        }
        const uint64_t length = ChainLength(youngest);
        uint64_t slot = 0;
        uint32_t stateId = 0;
        if (FindValidNode(youngest, slot, stateId)) {
            mCrossings.SetBit(stateId, true);
        } else {
            stateId = StoreChain(youngest, length);
            mTable[slot] = stateId;
            ++mStateNum;
        }
        // The siblings now live in cells, so the whole chain can be reused by AddNode.
        for (uint32_t node = youngest; node != 0; node = mNodes[node].GetBrother()) {
            mFreedNodes.push_back(node);
        }
        // After the pop the top of the stack is the chain's parent. Giving it the final id lets
        // its own chain be compared by cell contents alone.
        mNodes[mOpenNodes.back()].SetChild(stateId);
    }
    mOpenNodes.pop_back();
}

// Writes the chain from its highest cell down, so the oldest sibling gets the state's id.
uint32_t SamBuilder::StoreChain(uint32_t youngest, uint64_t length)
{
    const uint64_t first = mCells.size();
    for (uint64_t i = 0; i < length; ++i) {
        AddCell();
    }
    // For siblings c, b, a with c the youngest and first = 5, the cells 7, 6, 5 are written in
    // that order and 5 is returned.
    uint64_t cell = first + length;
    for (uint32_t node = youngest; node != 0; node = mNodes[node].GetBrother()) {
        --cell;
        mCells[cell] = mNodes[node].GetCell();
        mLabels[cell] = mNodes[node].GetLabel();
    }
    return static_cast<uint32_t>(first);
}

bool SamBuilder::FindValidNode(uint32_t youngest, uint64_t &slot, uint32_t &stateId) const
{
    const uint64_t size = mTable.size();
    uint64_t probe = HashNode(youngest) % size;
    for (uint64_t tried = 0; tried < size; ++tried, probe = (probe + 1) % size) {
        // Slots are never emptied one by one, so an empty slot proves the chain is not stored.
        if (mTable[probe] == 0) {
            slot = probe;
            return false;
        }
        if (AreIdSame(youngest, mTable[probe])) {
            stateId = mTable[probe];
            return true;
        }
    }
    return false;
}

// The stored chain holds the node chain in reverse: oldest sibling first.
bool SamBuilder::AreIdSame(uint32_t youngest, uint32_t stateId) const
{
    const uint64_t length = ChainLength(youngest);
    // Equal lengths also keep the backward walk below within the stored chain.
    if (StoredChainLength(stateId) != length) {
        return false;
    }
    uint64_t cell = stateId + length;
    for (uint32_t node = youngest; node != 0; node = mNodes[node].GetBrother()) {
        --cell;
        if (mCells[cell] != mNodes[node].GetCell() || mLabels[cell] != mNodes[node].GetLabel()) {
            return false;
        }
    }
    return true;
}

uint64_t SamBuilder::FindCellHashId(uint32_t stateId) const
{
    const uint64_t size = mTable.size();
    uint64_t probe = HashCell(stateId) % size;
    for (uint64_t tried = 0; tried < size; ++tried, probe = (probe + 1) % size) {
        if (mTable[probe] == 0) {
            return probe;
        }
    }
    LOGI("find cell hash id fail!");
    return 0;
}

// A state begins at a terminal (always the first child) or at a cell marked as a state.
void SamBuilder::ExpandCellForm()
{
    mTable.assign(mTable.size() * 2, 0);
    // Rehashes from the cells, as the old slots depend on the old size. The label is tested first
    // because in a terminal cell the state bit belongs to the value.
    for (uint64_t cell = 1; cell < mCells.size(); ++cell) {
        if (mLabels[cell] == 0 || IsState(mCells[cell])) {
            mTable[FindCellHashId(static_cast<uint32_t>(cell))] = static_cast<uint32_t>(cell);
        }
    }
}

uint64_t SamBuilder::ChainLength(uint32_t youngest) const
{
    uint64_t length = 0;
    for (uint32_t node = youngest; node != 0; node = mNodes[node].GetBrother()) {
        ++length;
    }
    return length;
}

uint64_t SamBuilder::StoredChainLength(uint32_t stateId) const
{
    uint64_t length = 1;
    // Both cell forms keep the has-brother flag in bit 0, so terminals need no special case.
    for (uint64_t cell = stateId; cell + 1 < mCells.size() && HasBrother(mCells[cell]); ++cell) {
        ++length;
    }
    return length;
}

uint32_t SamBuilder::HashKey(uint32_t key)
{
    key = ~key + (key << 15);
    key = key ^ (key >> 12);
    key = key * 5;
    key = key ^ (key >> 4);
    key = key * 2057;
    key = key ^ (key >> 16);
    return key;
}

uint32_t SamBuilder::HashNode(uint32_t youngest) const
{
    // XOR ignores order, so this walk from the youngest sibling gives the same hash as HashCell's
    // walk from the oldest. Both must mix label and cell alike, or stored chains would not be
    // found after the table grows.
    uint32_t hash = 0;
    for (uint32_t node = youngest; node != 0; node = mNodes[node].GetBrother()) {
        hash ^= HashKey((static_cast<uint32_t>(mNodes[node].GetLabel()) << LABEL_SHIFT) ^ mNodes[node].GetCell());
    }
    return hash;
}

uint32_t SamBuilder::HashCell(uint32_t stateId) const
{
    uint32_t hash = 0;
    const uint64_t length = StoredChainLength(stateId);
    for (uint64_t cell = stateId; cell < stateId + length; ++cell) {
        hash ^= HashKey((static_cast<uint32_t>(mLabels[cell]) << LABEL_SHIFT) ^ mCells[cell]);
    }
    return hash;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
