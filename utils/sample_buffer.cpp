/*
 * Manages the storage of sample buffers, either one at a time through AllocBuffer or as a shared
 * array through AllocateSampleBufs. The array call may deliver fewer buffers than requested and
 * reports the real number through count, which the caller must then use for access and for
 * ReleaseSampleBufs. Each buffer starts with mUsed at zero.
 */
#include "sample_buffer.h"

#include <limits>

#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "SampleBuffer";
constexpr uint64_t STORAGE_ALIGNMENT = 4;
constexpr uint32_t MIN_USABLE_BUFFERS = 2;

// Storage of size bytes rounded up to the alignment; empty when that is no valid array count.
std::shared_ptr<uint8_t> MakeAlignedStorage(uint32_t size)
{
    // The sum is made in 64 bits so a size near the 32-bit limit cannot wrap to a tiny one. A size
    // of 5 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8.
    const uint64_t rounded = (static_cast<uint64_t>(size) + STORAGE_ALIGNMENT - 1) / STORAGE_ALIGNMENT *
        STORAGE_ALIGNMENT;
    if (rounded > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return nullptr;
    }
    return MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(rounded));
}
}  // namespace

bool SampleBuffer::AllocBuffer(uint32_t size)
{
    // The old block is let go first, so this object does not hold both at once; its content is
    // lost even if the new allocation fails.
    mData.reset();
    mData = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(size));
    if (mData == nullptr) {
        LOGE("make shared buffer array failed");
        mCapacity = 0;
    } else {
        mCapacity = size;
    }
    mUsed = 0;
    return mData != nullptr;
}

// Relies on mUsed staying at or below mCapacity, as the unsigned difference would wrap otherwise.
uint32_t SampleBuffer::RemainSize()
{
    return mCapacity - mUsed;
}

void SampleBuffer::ReleaseBuffer()
{
    mData.reset();
    mCapacity = 0;
    mUsed = 0;
}

std::shared_ptr<SampleBuffer> AllocateSampleBufs(uint32_t bufSize, uint32_t &count)
{
    if (bufSize == 0 || count == 0) {
        LOGE("invalid params");
        return nullptr;
    }
    std::shared_ptr<SampleBuffer> bufs = MakeSharedArrayNoThrow<SampleBuffer>(static_cast<int32_t>(count));
    if (bufs == nullptr) {
        LOGE("make shared sample buffer array failed");
        return nullptr;
    }
    uint32_t made = 0;
    for (; made < count; ++made) {
        SampleBuffer &buf = bufs.get()[made];
        buf.mData = MakeAlignedStorage(bufSize);
        if (buf.mData == nullptr) {
            LOGW("make shared sample buffer[%{public}d] failed", static_cast<int32_t>(made));
            break;
        }
        // The capacity is the requested size, not the rounded one, so the padding bytes are not
        // offered to users.
        buf.mCapacity = bufSize;
        buf.mUsed = 0;
    }
    // A partial result is accepted from two buffers up: 8 requested and 5 made returns the array
    // with count 5, while 1 made is released and gives null with count 0.
    if (made < MIN_USABLE_BUFFERS) {
        if (made > 0) {
            ReleaseSampleBufs(bufs, made);
        }
        count = 0;
        return nullptr;
    }
    count = made;
    return bufs;
}

void ReleaseSampleBufs(std::shared_ptr<SampleBuffer> bufs, uint32_t count)
{
    if (count == 0 || bufs == nullptr) {
        LOGE("invalid params");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bufs.get()[i].mData.reset();
    }
    bufs.reset();
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
