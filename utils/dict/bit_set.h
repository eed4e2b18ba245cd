#ifndef WAKEUP_UTILS_DICT_BIT_SET_H
#define WAKEUP_UTILS_DICT_BIT_SET_H

#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// A growing bit vector with rank support: after Build, GetLevel counts set bits in constant time.
// Growth may throw std::bad_alloc; its owner catches it.
class BitSet {
public:
    void Append();
    void SetBit(uint64_t index, bool bit);
    bool operator[](uint64_t index) const;
    void Build();
    // Set bits at positions 0..index inclusive; valid after Build.
    uint64_t GetLevel(uint64_t index) const;
    uint64_t GetOnesNum() const { return mOnesNum; }
    uint64_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mSize == 0; }
    void Clear();
    static uint32_t OneCountInCell(uint32_t word);

private:
    std::vector<uint32_t> mWords;
    std::vector<uint32_t> mRanks;
    uint64_t mOnesNum = 0;
    uint64_t mSize = 0;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
