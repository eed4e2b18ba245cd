#ifndef LEGACY_CRYPT_H
#define LEGACY_CRYPT_H

#include <cstdint>
#include <string>

// Decrypts audio files written by older releases.
class Crypt {
public:
    Crypt();
    ~Crypt();

    // Fills buffer with the plain content of the file at path and length with its byte count,
    // never more than capacity. Anything it cannot decrypt leaves length 0 and returns false.
    bool Decrypt(const std::string &path, uint8_t *buffer, uint32_t capacity, uint32_t &length);

    Crypt(const Crypt &) = delete;
    Crypt &operator=(const Crypt &) = delete;
};

#endif
