#include "legacy_crypt.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "crypt_format.h"

namespace {

// Reads the head, then a body of exactly the length it names when that fits capacity; the
// body is allocated only after that check, so a forged length cannot make it large.
bool ReadFile(std::FILE *file, uint32_t capacity, uint8_t (&head)[CryptFormat::HEAD_SIZE],
    std::vector<uint8_t> &body)
{
    if (std::fread(head, 1, sizeof(head), file) != sizeof(head) ||
        std::memcmp(head, CryptFormat::MAGIC, sizeof(CryptFormat::MAGIC)) != 0) {
        return false;
    }
    const uint32_t plainSize = CryptFormat::GetLe32(&head[4]);
    if (plainSize > capacity) {
        return false;
    }
    try {
        body.resize(static_cast<size_t>(plainSize) + 1);  // one more byte finds a longer file
    } catch (const std::bad_alloc &) {
        return false;
    }
    const size_t got = std::fread(body.data(), 1, body.size(), file);
    if (std::ferror(file) != 0 || got != plainSize) {
        return false;
    }
    body.resize(plainSize);
    return true;
}

}  // namespace

Crypt::Crypt() = default;
Crypt::~Crypt() = default;

bool Crypt::Decrypt(const std::string &path, uint8_t *buffer, uint32_t capacity, uint32_t &length)
{
    length = 0;
    if (buffer == nullptr) {
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t head[CryptFormat::HEAD_SIZE] = {};
    std::vector<uint8_t> body;
    const bool read = ReadFile(file, capacity, head, body);
    if (std::fclose(file) != 0 || !read) {
        return false;
    }
    CryptFormat::Mask(body.data(), body.size());
    if (CryptFormat::CheckValue(body.data(), body.size()) != CryptFormat::GetLe32(&head[8])) {
        return false;
    }
    if (!body.empty()) {
        std::memcpy(buffer, body.data(), body.size());
    }
    length = static_cast<uint32_t>(body.size());
    return true;
}
