#ifndef WAKEUP_SILENCE_BUF_H
#define WAKEUP_SILENCE_BUF_H

#include <cstdint>
#include <memory>

#include "sample_buffer.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Ring of equal-sized blocks keeping the most recent ones, replayed oldest first.
class WAKEUP_EXPORT SilenceBuf {
public:
    SilenceBuf(uint32_t blockNum, uint32_t blockSize);
    ~SilenceBuf() = default;
    SilenceBuf(const SilenceBuf &) = delete;
    SilenceBuf &operator=(const SilenceBuf &) = delete;

    bool PushBuf(uint8_t *data, uint32_t length);
    // Takes a full record only.
    bool PushBuf(const SampleBuffer *buf);
    // Bytes copied; 0 when out cannot hold the whole ring.
    uint32_t WriteSilenceBuf(uint8_t *out, uint32_t outLen) const;
    // The same blocks as float samples; outLen and the result count floats.
    uint32_t WriteChunkBuf(float *out, uint32_t outLen) const;
    void Clear();

private:
    uint64_t RingBytes() const;
    // Slot numbers of the kept blocks, oldest first, passed to the visitor one by one.
    template <typename Visitor>
    void ForEachKeptBlock(Visitor visit) const;

    std::unique_ptr<uint8_t[]> mBuf;
    uint32_t mBlockNum = 0;
    // 64 bits so the slot order survives any number of pushes.
    uint64_t mPushCount = 0;
    uint32_t mBlockSize = 0;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
