/*
 * Keeps the most recent fixed-size audio blocks in a ring and copies them out oldest first, as raw
 * bytes or as floats. mPushCount counts the blocks pushed since the last Clear; its remainder by
 * mBlockNum picks the slot to overwrite, and its size tells how many slots hold data. Both write
 * methods leave the ring unchanged, so the same blocks can be read again.
 */
#include "silence_buf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bounds_check.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "SilenceBuf";
constexpr uint64_t MAX_RING_BYTES = 1280000;
constexpr uint32_t BYTES_PER_SAMPLE = 2;

float LittleEndianSample(const uint8_t *bytes)
{
    // The low byte comes first, and the cast through int16_t restores the sign: 0x34 0x12 gives
    // 4660, and 0xFF 0xFF gives -1. The value is not scaled to the range -1 to 1.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))));
}
}  // namespace

SilenceBuf::SilenceBuf(uint32_t blockNum, uint32_t blockSize)
{
    // Multiplied in 64 bits, so two large arguments cannot wrap to a small total that would pass
    // the limit.
    const uint64_t total = static_cast<uint64_t>(blockNum) * blockSize;
    if (total == 0 || total > MAX_RING_BYTES) {
        LOGE("buf size error, block num is %{public}u, block size is %{public}u", blockNum, blockSize);
        return;
    }
    mBuf.reset(new (std::nothrow) uint8_t[total]);
    if (mBuf == nullptr) {
        LOGE("silence buf is null");
        return;
    }
    mBlockNum = blockNum;
    mBlockSize = blockSize;
    mPushCount = 0;
    LOGI("create silence buff, %{public}u, %{public}u", blockSize, blockNum);
}

bool SilenceBuf::PushBuf(uint8_t *data, uint32_t length)
{
    if (data == nullptr || length != mBlockSize) {
        LOGI("push buffer, invalid params, %{public}u, %{public}u", length, mBlockSize);
        return false;
    }
    // A ring without storage has no slot: the copy then refuses the empty destination.
    uint8_t *slot = mBuf == nullptr ? nullptr : mBuf.get() + static_cast<uint64_t>(mPushCount % mBlockNum) * mBlockSize;
    if (memcpy_s(slot, mBlockSize, data, length) != SEC_OK) {
        LOGE("push buffer, memcpy_s error");
        return false;
    }
    // Counted only after the copy succeeded, so a failed push does not make a slot look filled.
    ++mPushCount;
    return true;
}

bool SilenceBuf::PushBuf(const SampleBuffer *buf)
{
    if (buf == nullptr) {
        LOGI("buf is null");
        return false;
    }
    // Only a completely filled sample buffer is taken; the overload it is passed to then also
    // requires its length to equal the block size.
    if (buf->mUsed != buf->mCapacity) {
        LOGI("push sample buffer, invalid params, %{public}u, %{public}u", buf->mUsed, buf->mCapacity);
        return false;
    }
    return PushBuf(buf->mData.get(), buf->mUsed);
}

uint32_t SilenceBuf::WriteSilenceBuf(uint8_t *out, uint32_t outLen) const
{
    if (out == nullptr || mPushCount == 0) {
        LOGI("write slience buf, invalid params");
        return 0;
    }
    // The output must have room for the full ring even when fewer blocks are kept, so a sufficient
    // size does not depend on how much was pushed.
    if (outLen < RingBytes()) {
        return 0;
    }
    uint32_t written = 0;
    ForEachKeptBlock([&](const uint8_t *block) {
        std::memcpy(out + written, block, mBlockSize);
        written += mBlockSize;
    });
    return written;
}

uint32_t SilenceBuf::WriteChunkBuf(float *out, uint32_t outLen) const
{
    if (out == nullptr || mPushCount == 0) {
        LOGI("write chunk buf, invalid params");
        return 0;
    }
    // Here outLen counts floats, not bytes: a ring of 4 blocks of 320 bytes needs 1280 / 2 = 640
    // elements.
    if (outLen < RingBytes() / BYTES_PER_SAMPLE) {
        return 0;
    }
    const uint32_t samplesPerBlock = mBlockSize / BYTES_PER_SAMPLE;
    uint32_t written = 0;
    ForEachKeptBlock([&](const uint8_t *block) {
        for (uint32_t i = 0; i < samplesPerBlock; ++i) {
            out[written++] = LittleEndianSample(block + i * BYTES_PER_SAMPLE);
        }
    });
    return written;
}

// Resetting the count is enough: the storage stays allocated, and its old bytes are no longer
// visited because no block counts as kept.
void SilenceBuf::Clear()
{
    mPushCount = 0;
}

uint64_t SilenceBuf::RingBytes() const
{
    return static_cast<uint64_t>(mBlockNum) * mBlockSize;
}

template <typename Visitor>
void SilenceBuf::ForEachKeptBlock(Visitor visit) const
{
    // Before the ring has filled, only the pushed blocks are visited. With 4 slots and 6 pushes,
    // kept is 4 and the numbers run from 2 to 5, which are slots 2, 3, 0 and 1, hence oldest to
    // newest.
    const uint64_t kept = std::min<uint64_t>(mPushCount, mBlockNum);
    for (uint64_t number = mPushCount - kept; number < mPushCount; ++number) {
        visit(mBuf.get() + (number % mBlockNum) * mBlockSize);
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
