/*
 * Packs bits into 32-bit words and keeps for each word the count of ones in the words before it,
 * so a rank takes one table read and one popcount. Append must have made a bit before SetBit or
 * operator[] reaches it, as neither checks the index, and a change after Build is not in the ranks
 * until the next Build.
 */
#include "utils/dict/bit_set.h"

#include <cstddef>

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr uint64_t WORD_BITS = 32;
constexpr uint32_t LAST_BIT = 31;
}  // namespace

void BitSet::Append()
{
    if (mSize % WORD_BITS == 0) {
        mWords.push_back(0);
    }
    ++mSize;
}

void BitSet::SetBit(uint64_t index, bool bit)
{
    const uint32_t mask = 1U << (index % WORD_BITS);
    if (bit) {
        mWords[index / WORD_BITS] |= mask;
    } else {
        mWords[index / WORD_BITS] &= ~mask;
    }
}

bool BitSet::operator[](uint64_t index) const
{
    return ((mWords[index / WORD_BITS] >> (index % WORD_BITS)) & 1U) != 0;
}

void BitSet::Build()
{
    mRanks.assign(mWords.size(), 0);
    uint64_t ones = 0;
    for (size_t i = 0; i < mWords.size(); ++i) {
        mRanks[i] = static_cast<uint32_t>(ones);
        ones += OneCountInCell(mWords[i]);
    }
    mOnesNum = ones;
}

uint64_t BitSet::GetLevel(uint64_t index) const
{
    // Index 34 is bit 2 of word 1, so the shift by 29 leaves the mask 7, bits 0..2.
    const uint32_t upToIndex = ~0U >> (LAST_BIT - index % WORD_BITS);
    return mRanks[index / WORD_BITS] + OneCountInCell(mWords[index / WORD_BITS] & upToIndex);
}

void BitSet::Clear()
{
    mWords.clear();
    mRanks.clear();
    mOnesNum = 0;
    mSize = 0;
}

uint32_t BitSet::OneCountInCell(uint32_t word)
{
    return static_cast<uint32_t>(__builtin_popcount(word));
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
