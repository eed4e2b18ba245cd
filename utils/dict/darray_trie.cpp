/*
 * Finds the value of a byte-string key in a double array of 32-bit cells, where each step XORs the
 * current index with the cell's offset and the next key byte. Build has a DArrayTrieBuilder lay
 * the array out and takes a copy; Open and ReadFromFile load a saved one. Either way the result
 * ends up in mCells and mCellNum, which Search and Save only read.
 */
#include "darray_trie.h"

#include <algorithm>
#include <new>

#include "utils/dict/darray_cell.h"
#include "utils/dict/darray_trie_builder.h"
#include "utils/replacing_file.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "DArrayTrie";
constexpr uint64_t BLOCK_CELLS = 256;
constexpr uint64_t CELL_BYTES = sizeof(uint32_t);
// Value flag, has-leaf flag and label: all must be clear in the root cell.
constexpr uint32_t ROOT_CHECKED_BITS = 0x800001FFU;
constexpr uint32_t MAX_ROOT_OFFSET = 511;
// Cells converted per write of a save.
constexpr size_t SAVE_CHUNK_CELLS = 16384;

constexpr bool IsHostLittleEndian()
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
}

// The file's little-endian words and the host's cells convert alike in both directions.
void SwapToOrFromLittleEndian(uint32_t *cells, uint64_t count)
{
    if (IsHostLittleEndian()) {
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        cells[i] = __builtin_bswap32(cells[i]);
    }
}

bool ReadCells(std::FILE *file, uint32_t *cells, uint64_t count)
{
    if (std::fread(cells, CELL_BYTES, count, file) != count) {
        return false;
    }
    SwapToOrFromLittleEndian(cells, count);
    return true;
}

// The array is made of whole blocks of 256 cells, so that XOR with a label byte never leaves a
// block; other counts are refused.
bool IsUsableCellNum(uint64_t cellNum)
{
    return cellNum >= BLOCK_CELLS && cellNum % BLOCK_CELLS == 0;
}
}  // namespace

DArrayTrie::DArrayTrie() = default;

DArrayTrie::~DArrayTrie() = default;

int DArrayTrie::Open(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    bool loaded = false;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t length = ftello(file);
        loaded = length >= 0 && fseeko(file, 0, SEEK_SET) == 0 &&
                 ReadFromFile(file, static_cast<uint64_t>(length) / CELL_BYTES);
    }
    const bool closed = std::fclose(file) == 0;
    return loaded && closed ? 0 : -1;
}

// Checks the first block before allocating room for the whole array, and replaces mCells only once
// everything is read, so a failed load leaves the earlier trie in place.
bool DArrayTrie::ReadFromFile(std::FILE *file, uint64_t cellNum)
{
    if (file == nullptr || !IsUsableCellNum(cellNum)) {
        return false;
    }
    uint32_t firstBlock[BLOCK_CELLS] = {};
    if (!ReadCells(file, firstBlock, BLOCK_CELLS) || !CheckCells(cellNum, firstBlock)) {
        return false;
    }
    std::unique_ptr<uint32_t[]> cells(new (std::nothrow) uint32_t[cellNum]);
    if (cells == nullptr) {
        LOGE("alloc buf failed!");
        return false;
    }
    std::copy(firstBlock, firstBlock + BLOCK_CELLS, cells.get());
    if (cellNum > BLOCK_CELLS && !ReadCells(file, cells.get() + BLOCK_CELLS, cellNum - BLOCK_CELLS)) {
        return false;
    }
    mCells = std::move(cells);
    mCellNum = cellNum;
    return true;
}

// Every index is checked against the array: a damaged file that passed the load checks must not
// lead a search outside it.
int DArrayTrie::Search(std::string_view key) const
{
    if (mCells == nullptr) {
        LOGE("the array is empty");
        return -1;
    }
    uint64_t index = 0;
    uint32_t cell = mCells[0];
    for (const char byte : key) {
        const uint32_t label = static_cast<uint8_t>(byte);
        // With root offset 0x60, byte 'a' (0x61) leads to index 0 ^ 0x60 ^ 0x61 = 1, and cell 1
        // must carry the label 0x61; a different label means that no key continues this way.
        index ^= DArrayCells::Offset(cell) ^ label;
        if (index >= mCellNum) {
            LOGE("child index %{public}llu out of the array", static_cast<unsigned long long>(index));
            return -1;
        }
        cell = mCells[index];
        if (DArrayCells::Label(cell) != label) {
            return -1;
        }
    }
    if (!DArrayCells::HasLeaf(cell)) {
        return -1;
    }
    // The value sits where label 0 would lead: cell 1 with offset 3 has its value in cell 2.
    // Values have 31 bits, so a stored one is never mistaken for -1.
    index ^= DArrayCells::Offset(cell);
    if (index >= mCellNum) {
        LOGE("value index %{public}llu out of the array", static_cast<unsigned long long>(index));
        return -1;
    }
    return DArrayCells::Value(mCells[index]);
}

// Uses the first n keys, which may be fewer than keys holds; values must have at least n entries,
// as its length can't be checked here.
int DArrayTrie::Build(uint64_t n, const std::vector<std::string> &keys, const int32_t *values)
{
    if (n == 0) {
        LOGE("keys num is zero!");
        return -1;
    }
    if (values == nullptr || keys.empty()) {
        LOGE("keys or values is nullptr!");
        return -1;
    }
    if (n > keys.size()) {
        LOGE("keys num %{public}llu is more than the %{public}zu keys", static_cast<unsigned long long>(n),
            keys.size());
        return -1;
    }
    DArrayTrieBuilder builder;
    if (builder.Build(n, keys, values) != DArrayTrieBuilder::BUILD_OK) {
        return -1;
    }
    // Cleared only after the builder succeeds, so refused keys leave the old trie usable; a failed
    // copy after this point leaves it empty.
    Clear();
    if (!builder.CopyData(&mCells)) {
        return -1;
    }
    mCellNum = builder.GetSize();
    return 0;
}

int DArrayTrie::Save(const std::string &path) const
{
    if (mCellNum == 0) {
        return -1;
    }
    ReplacingFile file(path);
    if (!file.Open()) {
        return -1;
    }
    uint32_t chunk[SAVE_CHUNK_CELLS];
    for (uint64_t first = 0; first < mCellNum; first += SAVE_CHUNK_CELLS) {
        const uint64_t count = std::min<uint64_t>(SAVE_CHUNK_CELLS, mCellNum - first);
        // Converts a copy, at most 64 KiB at a time, so the cells in memory stay in host order for
        // searches.
        std::copy(mCells.get() + first, mCells.get() + first + count, chunk);
        SwapToOrFromLittleEndian(chunk, count);
        if (!file.Write(chunk, count * CELL_BYTES)) {
            return -1;
        }
    }
    return file.Commit() ? 0 : -1;
}

void DArrayTrie::Clear()
{
    mCells.reset();
    mCellNum = 0;
}

bool DArrayTrie::IsArrayEmpty() const
{
    return mCells == nullptr;
}

bool DArrayTrie::CheckCells(uint64_t cellNum, const uint32_t *firstBlock) const
{
    if (firstBlock == nullptr) {
        return false;
    }
    const uint32_t root = firstBlock[0];
    const uint32_t rootOffset = DArrayCells::Offset(root);
    // A zero offset would let label 0 lead from the root back to itself.
    if ((root & ROOT_CHECKED_BITS) != 0 || rootOffset == 0 || rootOffset > MAX_ROOT_OFFSET) {
        return false;
    }
    // Only the first block is checked on load; Search checks each index it reaches. Value cells
    // are skipped, as their bits are a value and not an offset.
    for (uint64_t i = 1; i < BLOCK_CELLS; ++i) {
        const uint32_t cell = firstBlock[i];
        if ((cell & DArrayCells::VALUE_FLAG) == 0 && DArrayCells::Offset(cell) >= cellNum) {
            return false;
        }
    }
    return true;
}

uint32_t DArrayTrie::GetCellLabel(uint32_t cell) const
{
    return DArrayCells::Label(cell);
}

bool DArrayTrie::HasLeaf(uint32_t cell) const
{
    return DArrayCells::HasLeaf(cell);
}

uint32_t DArrayTrie::GetCellOffset(uint32_t cell) const
{
    return DArrayCells::Offset(cell);
}

int32_t DArrayTrie::GetCellValue(uint32_t cell) const
{
    return DArrayCells::Value(cell);
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
