#ifndef CRYPT_FILE_WRITER_H
#define CRYPT_FILE_WRITER_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "crypt_format.h"

// Writes a file that Crypt::Decrypt turns back into plain; false when it cannot be written.
inline bool WriteCryptFile(const std::string &path, const std::vector<uint8_t> &plain)
{
    const std::vector<uint8_t> file = CryptFormat::Encode(plain);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    return static_cast<bool>(out);
}

#endif
