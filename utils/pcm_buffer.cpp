/*
 * Collects PCM bytes in one fixed block allocated at construction, each write landing directly
 * behind the one before. WriteBuf advances mUsed only after a successful copy, so SaveBuf and
 * GetBufSize cover just the bytes that were really written. A write that does not fit is refused
 * whole and leaves the content unchanged.
 */
#include "pcm_buffer.h"

#include <cstring>

#include "bounds_check.h"
#include "utils/make_shared_no_throw.h"
#include "utils/raw_file_writer.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "SampleBuffer";
}  // namespace

PcmBuffer::PcmBuffer(uint32_t capacity) : mCapacity(capacity), mUsed(0)
{
    mData = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(capacity));
    if (mData == nullptr) {
        LOGE("pcm buffer alloc failed");
        // With no block the capacity drops to zero too, so the object stays usable but refuses
        // writes and saves.
        mCapacity = 0;
        return;
    }
    std::memset(mData.get(), 0, mCapacity);
}

PcmBuffer::~PcmBuffer()
{
    mData.reset();
    mCapacity = 0;
}

bool PcmBuffer::WriteBuf(const char *source, uint32_t length)
{
    if (length == 0 || source == nullptr || mData == nullptr || length > mCapacity) {
        LOGE("param is invalid, %{public}d, %{public}d", static_cast<int32_t>(length),
            static_cast<int32_t>(mCapacity));
        return false;
    }
    // mUsed never exceeds mCapacity, so this subtraction cannot wrap. With capacity 100 and 80
    // used, 20 bytes still fit and 21 are refused.
    if (length > mCapacity - mUsed) {
        LOGE("write buffer is too large");
        return false;
    }
    if (memcpy_s(mData.get() + mUsed, mCapacity - mUsed, source, length) != SEC_OK) {
        LOGE("write pcm buf failed");
        return false;
    }
    mUsed += length;
    return true;
}

bool PcmBuffer::SaveBuf(const std::string path) const
{
    if (mData == nullptr || mUsed == 0 || mCapacity == 0) {
        LOGE("buffer is empty or buffer size is zero");
        return false;
    }
    switch (WriteRawFile(path, mData.get(), mUsed)) {
        case RawWriteResult::OK:
            return true;
        case RawWriteResult::OPEN_FAILED:
            LOGE("file open failed");
            return false;
        default:
            LOGE("file write failed");
            return false;
    }
}

// The caller shares ownership, so the block outlives this object while the pointer is held, and
// later writes show through it.
std::shared_ptr<uint8_t> PcmBuffer::GetBuf()
{
    return mData;
}

uint32_t PcmBuffer::GetBufSize() const
{
    return mUsed;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
