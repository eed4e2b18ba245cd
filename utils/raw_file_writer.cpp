#include "utils/raw_file_writer.h"

#include <cstdio>

namespace AudioEngine {
namespace Speech {
namespace Utils {

RawWriteResult WriteRawFile(const std::string &path, const uint8_t *data, uint32_t length)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return RawWriteResult::OPEN_FAILED;
    }
    const bool written = std::fwrite(data, 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
        return RawWriteResult::OK;
    }
    (void)std::remove(path.c_str());
    return RawWriteResult::WRITE_FAILED;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
