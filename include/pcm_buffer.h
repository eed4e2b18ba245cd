#ifndef WAKEUP_PCM_BUFFER_H
#define WAKEUP_PCM_BUFFER_H

#include <cstdint>
#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Append-only byte buffer of fixed capacity for the raw audio of one recording.
class WAKEUP_EXPORT PcmBuffer {
public:
    explicit PcmBuffer(uint32_t capacity);
    ~PcmBuffer();

    bool WriteBuf(const char *source, uint32_t length);
    // Writes the bytes written so far as the whole file.
    bool SaveBuf(const std::string path) const;
    // Shares the storage (empty when there is none).
    std::shared_ptr<uint8_t> GetBuf();
    uint32_t GetBufSize() const;

private:
    uint32_t mCapacity;
    uint32_t mUsed;
    std::shared_ptr<uint8_t> mData;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
