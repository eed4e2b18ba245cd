#ifndef WAKEUP_FUZZ_PROGRAM_BYTES_H
#define WAKEUP_FUZZ_PROGRAM_BYTES_H

#include <cstddef>
#include <cstdint>

namespace WakeupFuzz {

// A fuzz input read as a program, one byte at a time; zeros once it is used up.
class ProgramBytes {
public:
    ProgramBytes(const uint8_t *data, size_t size) : mData(data), mSize(size) {}

    bool Done() const { return mAt >= mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    // One of count choices (count > 0).
    size_t Pick(size_t count) { return Byte() % count; }
    bool Flag() { return (Byte() & 1) != 0; }

private:
    const uint8_t *mData;
    size_t mSize;
    size_t mAt = 0;
};

}  // namespace WakeupFuzz

#endif
