#ifndef WAKEUP_FUZZ_FILE_H
#define WAKEUP_FUZZ_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace WakeupFuzz {

// One temporary directory for the whole run, removed at exit.
inline const WakeupTest::TempDir &FuzzDir()
{
    static const WakeupTest::TempDir dir;
    return dir;
}

// Writes the bytes to name inside the directory and gives its path.
inline std::string WriteFuzzFile(const std::string &name, const uint8_t *data, size_t size)
{
    return FuzzDir().Write(name, std::string(reinterpret_cast<const char *>(data), size));
}

}  // namespace WakeupFuzz

#endif
