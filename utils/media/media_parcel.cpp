/*
 * Stores values in two separate sequences: a byte buffer of fixed capacity for numbers and raw
 * bytes, and a list of strings. Each has its own read position and neither records types, so a
 * reader must ask for the same kinds and sizes in the order they were written. GetData and
 * GetStrings copy the two parts out whole; SetData and SetStrings load them into a parcel and
 * start its reading from the front.
 */
#include "media_parcel.h"

#include <cstring>
#include <new>

#include "bounds_check.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace Quorla {
namespace Media {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "MediaParcel";
constexpr uint64_t PARCEL_ALIGNMENT = 4;

// Rounds up to a multiple of 4: 5 becomes (5 + 3) / 4 * 4 = 8, and 4 stays 4. The sum is taken in
// 64 bits, so the largest int does not overflow.
uint64_t PaddedLength(int length)
{
    return (static_cast<uint64_t>(length) + PARCEL_ALIGNMENT - 1) / PARCEL_ALIGNMENT * PARCEL_ALIGNMENT;
}
}  // namespace

std::shared_ptr<MediaParcel> MediaParcel::Create()
{
    std::shared_ptr<MediaParcel> parcel = MakeSharedNoThrow<MediaParcel>();
    // The constructor uses a non-throwing new, so a failed buffer allocation shows up only as a
    // null mData.
    if (parcel == nullptr || parcel->mData == nullptr) {
        return nullptr;
    }
    return parcel;
}

MediaParcel::MediaParcel() : mData(new (std::nothrow) uint8_t[MEDIA_PARCEL_CAPACITY])
{
}

MediaParcel::~MediaParcel() = default;

uint64_t MediaParcel::Capacity() const
{
    return mData == nullptr ? 0 : MEDIA_PARCEL_CAPACITY;
}

template <typename T>
int MediaParcel::WriteFixed(T value)
{
    // Writes stop at the capacity, so mWritePos stays at or below it and this unsigned difference
    // cannot wrap. An int32 followed by an int64 moves mWritePos from 0 to 4 to 12.
    if (sizeof(T) > Capacity() - mWritePos) {
        LOGE("write failed, no memory\n");
        return PARCEL_NO_MEMORY;
    }
    // 8-byte values need not be 8-byte aligned here, so never through a typed pointer.
    std::memcpy(mData.get() + mWritePos, &value, sizeof(T));
    mWritePos += sizeof(T);
    return PARCEL_OK;
}

int MediaParcel::WriteInt32(int32_t value)
{
    return WriteFixed(value);
}

int MediaParcel::WriteInt64(int64_t value)
{
    return WriteFixed(value);
}

int MediaParcel::WriteFloat(float value)
{
    return WriteFixed(value);
}

int MediaParcel::WriteDouble(double value)
{
    return WriteFixed(value);
}

int MediaParcel::WriteCString(const char *text)
{
    if (text == nullptr) {
        return PARCEL_INVALID_PARAM;
    }
    try {
        // The text is copied and takes no room in the byte buffer, so the capacity does not limit
        // it.
        mStrings.emplace_back(text);
    } catch (const std::bad_alloc &) {
        LOGE("write failed, no memory\n");
        return PARCEL_NO_MEMORY;
    }
    return PARCEL_OK;
}

// The length is not stored, so the reader has to pass the same one to ReadByteBuffer.
int MediaParcel::WriteByteBuffer(const unsigned char *bytes, int length)
{
    if (bytes == nullptr || length < 1) {
        LOGE("invalid params");
        return PARCEL_INVALID_PARAM;
    }
    const uint64_t padded = PaddedLength(length);
    if (padded > Capacity() - mWritePos) {
        LOGE("write failed, no memory\n");
        return PARCEL_NO_MEMORY;
    }
    if (memcpy_s(mData.get() + mWritePos, MEDIA_PARCEL_CAPACITY - mWritePos, bytes, static_cast<size_t>(length)) !=
        SEC_OK) {
        LOGE("write byte buffer, memcpy data failed");
        return PARCEL_COPY_FAILED;
    }
    // The buffer starts uninitialised, so the padding is zeroed to keep stray bytes out of what
    // GetData returns.
    std::memset(mData.get() + mWritePos + length, 0, padded - static_cast<uint64_t>(length));
    mWritePos += padded;
    return PARCEL_OK;
}

// mReadPos moves only on success: an 8-byte read with 4 bytes left fails, and a 4-byte read can
// still take them.
template <typename T>
bool MediaParcel::TryReadFixed(T &value) const
{
    if (mWritePos <= mReadPos) {
        LOGE("read failed, no more data, readPos:%{public}d, writePos:%{public}d", static_cast<int>(mReadPos),
            static_cast<int>(mWritePos));
        return false;
    }
    if (mWritePos - mReadPos < sizeof(T)) {
        LOGE("read fixed data failed, buffer overflow");
        return false;
    }
    std::memcpy(&value, mData.get() + mReadPos, sizeof(T));
    mReadPos += sizeof(T);
    return true;
}

// The record reads through these directly to see failed reads.
template bool MediaParcel::TryReadFixed(int32_t &) const;
template bool MediaParcel::TryReadFixed(int64_t &) const;
template bool MediaParcel::TryReadFixed(float &) const;
template bool MediaParcel::TryReadFixed(double &) const;

// A failed read gives 0, which looks the same as a stored 0; TryReadFixed tells them apart.
template <typename T>
T MediaParcel::ReadFixed() const
{
    T value = 0;
    return TryReadFixed(value) ? value : 0;
}

int32_t MediaParcel::ReadInt32() const
{
    return ReadFixed<int32_t>();
}

int64_t MediaParcel::ReadInt64() const
{
    return ReadFixed<int64_t>();
}

float MediaParcel::ReadFloat() const
{
    return ReadFixed<float>();
}

double MediaParcel::ReadDouble() const
{
    return ReadFixed<double>();
}

bool MediaParcel::TryReadCString(std::string &text) const
{
    if (mStringReadPos >= mStrings.size()) {
        LOGE("read c string failed, no more data\n");
        return false;
    }
    try {
        text = mStrings[mStringReadPos];
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++mStringReadPos;
    return true;
}

// An empty result means either a stored empty string or a failed read.
std::string MediaParcel::ReadCString() const
{
    std::string text;
    return TryReadCString(text) ? text : std::string();
}

// Returns a pointer into the parcel's own buffer, not a copy, so it lasts only as long as the
// parcel and its bytes change on SetData. A length of 5 moves mReadPos by 8, past the padding that
// WriteByteBuffer added.
const unsigned char *MediaParcel::ReadByteBuffer(int length) const
{
    if (mWritePos <= mReadPos) {
        LOGE("read byte buffer failed, no more data");
        return nullptr;
    }
    const uint64_t padded = PaddedLength(length);
    // The length needs its own test because the sum in PaddedLength wraps for -1 and gives 0,
    // which would pass the size test.
    if (length < 1 || padded > mWritePos - mReadPos) {
        LOGE("read byte buffer failed, invalid size %{public}d", length);
        return nullptr;
    }
    const unsigned char *bytes = mData.get() + mReadPos;
    mReadPos += padded;
    return bytes;
}

int MediaParcel::SetData(const std::vector<uint8_t> &bytes)
{
    if (bytes.empty()) {
        LOGE("empty data");
        return PARCEL_INVALID_PARAM;
    }
    // Capacity is 0 without a buffer, so this also turns data away when there is nowhere to put
    // it.
    if (bytes.size() > Capacity()) {
        LOGE("set failed, data size larger than limit");
        return PARCEL_NO_MEMORY;
    }
    // The old bytes are given up before the copy, so a failed copy leaves nothing to read. The
    // string list is not touched.
    mWritePos = 0;
    mReadPos = 0;
    if (memcpy_s(mData.get(), MEDIA_PARCEL_CAPACITY, bytes.data(), bytes.size()) != SEC_OK) {
        LOGE("set data, memcpy data failed");
        return PARCEL_COPY_FAILED;
    }
    mWritePos = bytes.size();
    return PARCEL_OK;
}

// Copies all written bytes from the start, whether or not they have been read.
int MediaParcel::GetData(std::vector<uint8_t> &out) const
{
    if (mWritePos == 0) {
        LOGE("get failed, empty data");
        return PARCEL_EMPTY;
    }
    int copyResult = SEC_EINVAL;
    try {
        out.resize(mWritePos);
        copyResult = memcpy_s(out.data(), out.size(), mData.get(), mWritePos);
    } catch (const std::bad_alloc &) {
        // An output that cannot grow to the content is a refused copy as well.
    }
    if (copyResult != SEC_OK) {
        LOGE("get data, memcpy data failed");
        return PARCEL_COPY_FAILED;
    }
    return PARCEL_OK;
}

int MediaParcel::SetStrings(const std::vector<std::string> &strings)
{
    if (strings.empty()) {
        LOGE("empty strings");
        return PARCEL_INVALID_PARAM;
    }
    try {
        // Copying first and swapping afterwards keeps the old list if memory runs out.
        std::vector<std::string> copy(strings);
        mStrings.swap(copy);
    } catch (const std::bad_alloc &) {
        LOGE("write failed, no memory\n");
        return PARCEL_NO_MEMORY;
    }
    mStringReadPos = 0;
    return PARCEL_OK;
}

// A parcel that holds only numbers gives PARCEL_EMPTY here.
int MediaParcel::GetStrings(std::vector<std::string> &out) const
{
    if (mStrings.empty()) {
        LOGE("get failed, empty strings");
        return PARCEL_EMPTY;
    }
    try {
        out = mStrings;
    } catch (const std::bad_alloc &) {
        LOGE("write failed, no memory\n");
        return PARCEL_NO_MEMORY;
    }
    return PARCEL_OK;
}

}  // namespace Utils
}  // namespace Media
}  // namespace Quorla
