#include "utils/raw_file_writer.h"

#include <cstdio>

#include "utils/replacing_file.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

RawWriteResult WriteRawFile(const std::string &path, const uint8_t *data, uint32_t length)
{
    ReplacingFile file;
    FILE *stream = file.Open(path);
    if (stream == nullptr) {
        return RawWriteResult::OPEN_FAILED;
    }
    const bool written = std::fwrite(data, 1, length, stream) == length;
    return written && file.Commit() ? RawWriteResult::OK : RawWriteResult::WRITE_FAILED;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
