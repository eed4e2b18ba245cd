#ifndef WAKEUP_UTILS_DICT_SAM_NODE_H
#define WAKEUP_UTILS_DICT_SAM_NODE_H

#include <cstdint>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// A state of the automaton while its keys are still being inserted. A terminal (label 0) holds
// the key's value where other nodes hold their most recent child.
class SamNode {
public:
    uint32_t GetChild() const { return mChild; }
    void SetChild(uint32_t child) { mChild = child; }
    uint32_t GetBrother() const { return mBrother; }
    void SetBrother(uint32_t brother) { mBrother = brother; }
    uint8_t GetLabel() const { return mLabel; }
    void SetLabel(uint8_t label) { mLabel = label; }
    bool IsState() const { return mIsState; }
    void SetIsState(bool isState) { mIsState = isState; }
    bool HasBrother() const { return mHasBrother; }
    void SetHasBrother(bool hasBrother) { mHasBrother = hasBrother; }

    void Reset() { *this = SamNode(); }

    // The stored form: child, is-state and has-brother bits, or for a terminal value and
    // has-brother bit.
    uint32_t GetCell() const
    {
        if (mLabel == 0) {
            return (mChild << 1) | static_cast<uint32_t>(mHasBrother);
        }
        return (mChild << 2) | (static_cast<uint32_t>(mIsState) << 1) | static_cast<uint32_t>(mHasBrother);
    }

private:
    uint32_t mChild = 0;
    uint32_t mBrother = 0;
    uint8_t mLabel = 0;
    bool mIsState = false;
    bool mHasBrother = false;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
