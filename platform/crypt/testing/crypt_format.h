#ifndef CRYPT_FORMAT_H
#define CRYPT_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// File format of the legacy decryption stand-in: a 12-byte head (magic "LCR1", the plain
// length and a check value of the plain bytes, both little-endian 32-bit) and the body, each
// byte masked with a fixed pseudo-random sequence. The mask only makes the stored bytes differ
// from the audio; it is no protection.
namespace CryptFormat {

constexpr uint8_t MAGIC[4] = {'L', 'C', 'R', '1'};
constexpr size_t HEAD_SIZE = 12;

// FNV-1a over the plain bytes.
inline uint32_t CheckValue(const uint8_t *data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

// Masking twice gives the input back.
inline void Mask(uint8_t *data, size_t size)
{
    uint32_t state = 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data[i] ^= static_cast<uint8_t>(state);
    }
}

inline void PutLe32(uint8_t *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t GetLe32(const uint8_t *in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

inline std::vector<uint8_t> Encode(const std::vector<uint8_t> &plain)
{
    std::vector<uint8_t> file(HEAD_SIZE + plain.size());
    for (size_t i = 0; i < sizeof(MAGIC); ++i) {
        file[i] = MAGIC[i];
    }
    PutLe32(&file[4], static_cast<uint32_t>(plain.size()));
    PutLe32(&file[8], CheckValue(plain.data(), plain.size()));
    for (size_t i = 0; i < plain.size(); ++i) {
        file[HEAD_SIZE + i] = plain[i];
    }
    Mask(file.data() + HEAD_SIZE, plain.size());
    return file;
}

}  // namespace CryptFormat

#endif
