#ifndef WAKEUP_UTILS_DICT_DARRAY_CELL_H
#define WAKEUP_UTILS_DICT_DARRAY_CELL_H

#include <cstdint>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// One 32-bit cell of the double array. Bit 31 set: a value cell holding a 31-bit value.
// Bit 31 clear: a node cell with the label (bits 0..7), has-leaf (bit 8), the offset scale
// (bit 9: the offset field counts units of 256) and the offset field (bits 10..30).
using DArrayCell = uint32_t;

namespace DArrayCells {
constexpr DArrayCell VALUE_FLAG = 0x80000000U;
constexpr DArrayCell VALUE_MASK = 0x7FFFFFFFU;
constexpr DArrayCell LABEL_MASK = 0x800000FFU;
constexpr DArrayCell LABEL_BITS = 0xFFU;
constexpr DArrayCell LEAF_FLAG = 0x100U;
constexpr DArrayCell SCALE_FLAG = 0x200U;
// Everything but the offset field and its scale.
constexpr DArrayCell KEPT_BY_OFFSET = 0x800001FFU;
constexpr uint32_t OFFSET_SHIFT = 10;
constexpr uint32_t SCALED_SHIFT = 2;
constexpr uint32_t SCALE_UNIT_BITS = 0xFFU;
constexpr uint32_t PLAIN_OFFSET_LIMIT = 1U << 21;
constexpr uint32_t OFFSET_LIMIT = 1U << 29;

// The value bit keeps a value cell from ever matching a key byte.
constexpr uint32_t Label(DArrayCell cell)
{
    return cell & LABEL_MASK;
}

constexpr bool HasLeaf(DArrayCell cell)
{
    return (cell & LEAF_FLAG) != 0;
}

constexpr uint32_t Offset(DArrayCell cell)
{
    return (cell & SCALE_FLAG) != 0 ? (cell >> OFFSET_SHIFT) << 8 : cell >> OFFSET_SHIFT;
}

constexpr int32_t Value(DArrayCell cell)
{
    return static_cast<int32_t>(cell & VALUE_MASK);
}

// False, cell unchanged, for an offset the field cannot hold: 2^29 or more, or 2^21 and more
// with low bits set.
constexpr bool SetOffset(DArrayCell &cell, uint32_t offset)
{
    if (offset < PLAIN_OFFSET_LIMIT) {
        cell = (cell & KEPT_BY_OFFSET) | (offset << OFFSET_SHIFT);
        return true;
    }
    if (offset >= OFFSET_LIMIT || (offset & SCALE_UNIT_BITS) != 0) {
        return false;
    }
    cell = (cell & KEPT_BY_OFFSET) | (offset << SCALED_SHIFT) | SCALE_FLAG;
    return true;
}

constexpr void SetLabel(DArrayCell &cell, uint8_t label)
{
    cell = (cell & ~LABEL_BITS) | label;
}

constexpr void SetHasLeaf(DArrayCell &cell)
{
    cell |= LEAF_FLAG;
}

constexpr DArrayCell MakeValueCell(int32_t value)
{
    return static_cast<DArrayCell>(value) | VALUE_FLAG;
}
}  // namespace DArrayCells

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
