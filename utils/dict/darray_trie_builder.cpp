/*
 * Lays out a set of keys as a double array. Build feeds the keys to a SamBuilder, then walks its
 * states depth first: for each node it collects the child labels, finds a base offset from which
 * each label reaches a free cell, and fills those cells. Free cells form a circular list through
 * the assist records, which cover just the last 4096 cells; a block that drops out of that window
 * is sealed first. mCells outlives Build so that CopyData can follow it, while the scratch vectors
 * are released.
 */
#include "utils/dict/darray_trie_builder.h"

#include <algorithm>
#include <limits>
#include <new>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "DArrayTrieBuilder";
constexpr uint32_t BLOCK_CELLS = 256;
constexpr uint32_t ASSIST_CELLS = 4096;
constexpr uint32_t TRACKED_BLOCKS = ASSIST_CELLS / BLOCK_CELLS;
constexpr uint32_t IN_BLOCK_BITS = 0xFF;
// Bits 21..28: a relative offset without them needs no scaling.
constexpr uint32_t SCALED_OFFSET_BITS = 0x1FE00000U;
constexpr uint32_t ROOT_INDEX = 0;
constexpr uint32_t ROOT_OFFSET = 1;
constexpr uint64_t MAX_CELLS = static_cast<uint64_t>(std::numeric_limits<uint32_t>::max()) + 1;

// An offset both encodings of a cell can reach from its node.
bool IsEncodable(uint32_t relative)
{
    // 2^21 + 256 passes, as its low byte is zero and it can be stored scaled; 2^21 + 1 does not.
    return (relative & IN_BLOCK_BITS) == 0 || (relative & SCALED_OFFSET_BITS) == 0;
}

uint64_t PowerOfTwoAtLeast(uint64_t size)
{
    uint64_t power = 1;
    while (power < size) {
        power <<= 1;
    }
    return power;
}

// A state whose children still have to be placed, and the cell that stands for it.
struct Placement {
    uint32_t state;
    uint32_t index;
};
}  // namespace

int DArrayTrieBuilder::Build(uint64_t n, const std::vector<std::string> &keys, const int32_t *values)
{
    Clear();
    SamBuilder sam;
    for (uint64_t i = 0; i < n; ++i) {
        if (sam.Insert(keys[i], values[i]) != SamBuilder::INSERT_OK) {
            return BUILD_KEY_REFUSED;
        }
    }
    if (!sam.Finish()) {
        return BUILD_FAILED;
    }
    bool placed = false;
    try {
        placed = BuildPrepare(sam) && (sam.GetChild(ROOT_INDEX) == 0 || BuildFromSam(sam, ROOT_INDEX, ROOT_INDEX));
        if (placed) {
            // Runs after the last placement, because it takes every cell still free in the tracked
            // blocks.
            FixAllBlocks();
        }
    } catch (const std::bad_alloc &) {
        LOGE("alloc cells failed!");
        placed = false;
    }
    ReleaseScratch();
    sam.Clear();
    return placed ? BUILD_OK : BUILD_FAILED;
}

bool DArrayTrieBuilder::CopyData(std::unique_ptr<uint32_t[]> *out) const
{
    if (out == nullptr) {
        return false;
    }
    std::unique_ptr<uint32_t[]> copy(new (std::nothrow) uint32_t[mCells.size()]);
    if (copy == nullptr) {
        LOGE("alloc cell buf failed!");
        return false;
    }
    std::copy(mCells.begin(), mCells.end(), copy.get());
    *out = std::move(copy);
    return true;
}

void DArrayTrieBuilder::Clear()
{
    std::vector<DArrayCell>().swap(mCells);
    ReleaseScratch();
    mFreeHead = 0;
}

bool DArrayTrieBuilder::SetCellOffset(uint32_t index, uint32_t offset)
{
    if (!DArrayCells::SetOffset(mCells[index], offset)) {
        LOGE("relative offset %{public}u of cell %{public}u cannot be stored", offset, index);
        return false;
    }
    return true;
}

DArrayAssistCell &DArrayTrieBuilder::Assist(uint32_t index)
{
    return mAssists[index % ASSIST_CELLS];
}

const DArrayAssistCell &DArrayTrieBuilder::Assist(uint32_t index) const
{
    return mAssists[index % ASSIST_CELLS];
}

bool DArrayTrieBuilder::BuildPrepare(const SamBuilder &sam)
{
    mCells.reserve(PowerOfTwoAtLeast(sam.GetSize()));
    mCrossingOffsets.assign(sam.GetCrossingNum(), 0);
    try {
        mAssists.assign(ASSIST_CELLS, DArrayAssistCell());
    } catch (const std::bad_alloc &) {
        LOGE("alloc assist cell failed!");
        return false;
    }
    FixAssist(ROOT_INDEX);
    // Offset 0 is taken from the start, so no state gets it and 0 in mCrossingOffsets can mean not
    // laid out yet.
    SetAssistUsed(ROOT_INDEX, true);
    DArrayCells::SetLabel(mCells[ROOT_INDEX], 0);
    return SetCellOffset(ROOT_INDEX, ROOT_OFFSET);
}

// Depth first on an explicit stack: a state's children are placed before the siblings that
// follow it, as a recursive walk would, without bounding the key length by the thread's stack.
bool DArrayTrieBuilder::BuildFromSam(const SamBuilder &sam, uint32_t state, uint32_t index)
{
    std::vector<Placement> pending{{state, index}};
    while (!pending.empty()) {
        const Placement next = pending.back();
        pending.pop_back();
        const uint32_t child = sam.GetChild(next.state);
        const CrossingResult crossing = HandleCrossing(sam, child, next.index);
        if (crossing == CrossingResult::FAILED) {
            return false;
        }
        if (crossing == CrossingResult::PLACED) {
            continue;
        }
        GetLabelsFromSam(sam, child);
        const uint32_t offset = FindValidOffset(next.index);
        if (!SetCellOffset(next.index, next.index ^ offset)) {
            return false;
        }
        ArrangeCell(sam, next.index, offset, child);
        // Must follow ArrangeCell: that may add the block holding this offset, and ExpandCells
        // clears the records it reuses.
        SetAssistUsed(offset, true);
        if (sam.IsCrossing(child)) {
            mCrossingOffsets[sam.GetCrossingId(child)] = offset;
        }
        // Pushed in reverse so that the first sibling is popped first. The sum child + k - 1
        // relies on siblings being consecutive states; label 0 is a value cell with nothing below
        // it.
        for (uint32_t k = static_cast<uint32_t>(mLabels.size()); k > 0; --k) {
            if (mLabels[k - 1] != 0) {
                pending.push_back({child + k - 1, offset ^ mLabels[k - 1]});
            }
        }
    }
    return true;
}

// A state already laid out is shared when its offset is reachable from this cell.
DArrayTrieBuilder::CrossingResult DArrayTrieBuilder::HandleCrossing(const SamBuilder &sam, uint32_t child,
    uint32_t index)
{
    if (!sam.IsCrossing(child)) {
        return CrossingResult::NOT_PLACED;
    }
    const uint32_t offset = mCrossingOffsets[sam.GetCrossingId(child)];
    // The recorded offset is absolute, and whether it can be stored depends on its distance from
    // this parent. If it can't, the state is laid out again and the newer offset replaces the
    // recorded one.
    if (offset == 0 || !IsEncodable(offset ^ index)) {
        return CrossingResult::NOT_PLACED;
    }
    if (sam.IsLeaf(child)) {
        // The flag lives in the parent cell, so each parent sharing the state needs its own.
        DArrayCells::SetHasLeaf(mCells[index]);
    }
    return SetCellOffset(index, offset ^ index) ? CrossingResult::PLACED : CrossingResult::FAILED;
}

void DArrayTrieBuilder::GetLabelsFromSam(const SamBuilder &sam, uint32_t child)
{
    mLabels.clear();
    for (uint32_t sibling = child; sibling != 0; sibling = sam.GetBrother(sibling)) {
        mLabels.push_back(sam.GetLabel(sibling));
    }
}

uint32_t DArrayTrieBuilder::FindValidOffset(uint32_t index) const
{
    if (mFreeHead >= mCells.size()) {
        return OffsetPastEnd(index);
    }
    uint32_t free = mFreeHead;
    do {
        // Puts the first label on the free cell itself, which is why IsValidOffset checks only the
        // labels after it: free cell 1 and label 0x61 give offset 0x60.
        const uint32_t offset = free ^ mLabels[0];
        if (IsValidOffset(index, offset)) {
            return offset;
        }
        free = GetAssistNext(free);
    } while (free != mFreeHead);
    return OffsetPastEnd(index);
}

// An offset in the block after the last one, where every label finds a free cell.
uint32_t DArrayTrieBuilder::OffsetPastEnd(uint32_t index) const
{
    // Copying the low byte of index makes the relative offset a multiple of 256, which can be
    // stored scaled: size 512 and index 0x123 give 0x223, and 0x123 ^ 0x223 is 0x300.
    return static_cast<uint32_t>(mCells.size()) | (index & IN_BLOCK_BITS);
}

bool DArrayTrieBuilder::IsValidOffset(uint32_t index, uint32_t offset) const
{
    // Two different states must not get the same base, or a walk from one could match the other's
    // children.
    if (IsAssistUsed(offset) || !IsEncodable(index ^ offset)) {
        return false;
    }
    for (size_t k = 1; k < mLabels.size(); ++k) {
        if (IsAssistFixed(offset ^ mLabels[k])) {
            return false;
        }
    }
    return true;
}

void DArrayTrieBuilder::ArrangeCell(const SamBuilder &sam, uint32_t index, uint32_t offset, uint32_t child)
{
    for (uint32_t sibling = child; sibling != 0; sibling = sam.GetBrother(sibling)) {
        const uint32_t cell = offset ^ sam.GetLabel(sibling);
        // Comes first, as it may have to grow mCells before the cell exists.
        FixAssist(cell);
        if (sam.IsLeaf(sibling)) {
            DArrayCells::SetHasLeaf(mCells[index]);
            mCells[cell] = DArrayCells::MakeValueCell(static_cast<int32_t>(sam.GetValue(sibling)));
        } else {
            DArrayCells::SetLabel(mCells[cell], sam.GetLabel(sibling));
        }
    }
}

// Takes a free cell out of the circular list, growing the array until the index exists. The cell
// must still be free, since the links of a taken one are stale. An empty list is marked by
// mFreeHead equal to the cell count.
void DArrayTrieBuilder::FixAssist(uint32_t index)
{
    while (index >= mCells.size()) {
        ExpandCells();
    }
    if (index == mFreeHead) {
        mFreeHead = GetAssistNext(index);
        if (mFreeHead == index) {
            mFreeHead = static_cast<uint32_t>(mCells.size());  // the list held only this cell
        }
    }
    SetAssistNext(GetAssistPrev(index), GetAssistNext(index));
    SetAssistPrev(GetAssistNext(index), GetAssistPrev(index));
    SetAssistFixed(index, true);
}

void DArrayTrieBuilder::ExpandCells()
{
    const uint64_t oldSize = mCells.size();
    if (oldSize + BLOCK_CELLS > MAX_CELLS) {
        throw std::bad_alloc();  // no index left for another block
    }
    const uint32_t first = static_cast<uint32_t>(oldSize);
    const bool reusesRecords = oldSize >= ASSIST_CELLS;
    if (reusesRecords) {
        // The records are about to serve the new block, so the old one must be sealed while they
        // still describe it: at 4096 cells, block 0 hands its records to cells 4096..4351.
        FixBlockById((first - ASSIST_CELLS) / BLOCK_CELLS);
    }
    // Read after the sealing, which can use up the last free cells.
    const bool listWasEmpty = mFreeHead >= oldSize;
    mCells.resize(oldSize + BLOCK_CELLS, 0);
    const uint32_t last = first + BLOCK_CELLS - 1;
    for (uint32_t i = first; i <= last; ++i) {
        if (reusesRecords) {
            SetAssistUsed(i, false);
            SetAssistFixed(i, false);
        }
        SetAssistNext(i, i == last ? first : i + 1);
        SetAssistPrev(i, i == first ? last : i - 1);
    }
    if (listWasEmpty) {
        mFreeHead = first;
        return;
    }
    // Splices the new ring in at the tail, so a search from mFreeHead tries the older free cells
    // first.
    const uint32_t tail = GetAssistPrev(mFreeHead);
    SetAssistNext(tail, first);
    SetAssistPrev(first, tail);
    SetAssistNext(last, mFreeHead);
    SetAssistPrev(mFreeHead, last);
}

// Takes every free cell of the block for good, with a label no walk into it can produce: the
// walk would need an offset of this block that no state uses.
void DArrayTrieBuilder::FixBlockById(uint32_t block)
{
    const uint32_t begin = block * BLOCK_CELLS;
    const uint32_t end = begin + BLOCK_CELLS;
    uint32_t unused = 0;
    for (uint32_t i = begin; i < end; ++i) {
        if (!IsAssistUsed(i)) {
            unused = i;
            break;
        }
    }
    for (uint32_t i = begin; i < end; ++i) {
        if (!IsAssistFixed(i)) {
            FixAssist(i);
            // With 0x105 unused, cell 0x120 gets label 0x25; entering it by that byte would take
            // base 0x105.
            DArrayCells::SetLabel(mCells[i], static_cast<uint8_t>(i ^ unused));
        }
    }
}

void DArrayTrieBuilder::FixAllBlocks()
{
    const uint32_t blocks = static_cast<uint32_t>(mCells.size() / BLOCK_CELLS);
    // 20 blocks give 4..19 and 3 blocks give 0..2; the earlier ones were sealed by ExpandCells.
    for (uint32_t block = blocks - std::min(blocks, TRACKED_BLOCKS); block < blocks; ++block) {
        FixBlockById(block);
    }
}

void DArrayTrieBuilder::ReleaseScratch()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<DArrayAssistCell>().swap(mAssists);
    std::vector<uint8_t>().swap(mLabels);
    std::vector<uint32_t>().swap(mCrossingOffsets);
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
