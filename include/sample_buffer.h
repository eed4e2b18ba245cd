#ifndef WAKEUP_SAMPLE_BUFFER_H
#define WAKEUP_SAMPLE_BUFFER_H

#include <cstdint>
#include <memory>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// One block of storage with its capacity and the bytes its user filled.
struct WAKEUP_EXPORT SampleBuffer {
    std::shared_ptr<uint8_t> mData;
    uint32_t mCapacity = 0;
    uint32_t mUsed = 0;

    // Replaces the storage with size fresh bytes; false when none could be made.
    bool AllocBuffer(uint32_t size);
    uint32_t RemainSize();
    void ReleaseBuffer();
};

// An array of count records of bufSize bytes each, or empty when fewer than two got storage.
// On return count holds the number of records with storage (0 when empty was returned
// after allocating).
WAKEUP_EXPORT std::shared_ptr<SampleBuffer> AllocateSampleBufs(uint32_t bufSize, uint32_t &count);

// Drops the storage of the first count records; count must not exceed the array's length.
WAKEUP_EXPORT void ReleaseSampleBufs(std::shared_ptr<SampleBuffer> bufs, uint32_t count);

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
