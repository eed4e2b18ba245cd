#ifndef WAKEUP_RAW_FILE_WRITER_H
#define WAKEUP_RAW_FILE_WRITER_H

#include <cstdint>
#include <string>

namespace AudioEngine {
namespace Speech {
namespace Utils {

enum class RawWriteResult {
    OK,
    OPEN_FAILED,
    WRITE_FAILED,  // the write or the close failed; a previous file stays as it was
};

// Makes exactly the bytes the whole content of the file (created or replaced).
RawWriteResult WriteRawFile(const std::string &path, const uint8_t *data, uint32_t length);

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
