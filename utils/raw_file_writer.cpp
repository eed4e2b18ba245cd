/*
 * Sends the bytes through a ReplacingFile in the order open, write, commit; a failed write skips
 * Commit, and the destructor then discards any temporary file.
 */
#include "utils/raw_file_writer.h"

#include "utils/replacing_file.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

RawWriteResult WriteRawFile(const std::string &path, const uint8_t *data, uint32_t length)
{
    ReplacingFile file(path);
    if (!file.Open()) {
        return RawWriteResult::OPEN_FAILED;
    }
    return file.Write(data, length) && file.Commit() ? RawWriteResult::OK : RawWriteResult::WRITE_FAILED;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
