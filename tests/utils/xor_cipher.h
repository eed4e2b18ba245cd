#ifndef WAKEUP_TEST_XOR_CIPHER_H
#define WAKEUP_TEST_XOR_CIPHER_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "key_store_utils.h"

namespace WakeupTest {

// A stateless test cipher. Its output is a header (the magic "XORC", the key byte and a check
// value of the plain bytes) followed by every plain byte flipped with the key; decryption
// refuses anything else, including output of another key. Counts its calls.
class XorCipher : public AudioEngine::Speech::Utils::IVlksListener {
public:
    static constexpr uint32_t HEADER_SIZE = 9;

    explicit XorCipher(char key = 0x5A) : mKey(key) {}

    int32_t Encrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override
    {
        ++mCalls;
        const std::string sealed = Encrypted(std::string(input.get(), inLen), mKey);
        output = std::shared_ptr<char>(new char[sealed.size()], std::default_delete<char[]>());
        std::memcpy(output.get(), sealed.data(), sealed.size());
        outLen = static_cast<uint32_t>(sealed.size());
        return 0;
    }

    int32_t Decrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override
    {
        ++mCalls;
        if (input == nullptr || inLen <= HEADER_SIZE) {
            return -1;
        }
        const std::string sealed(input.get(), inLen);
        const std::string plain = Flip(sealed.substr(HEADER_SIZE), mKey);
        if (sealed.compare(0, HEADER_SIZE, Header(plain, mKey)) != 0) {
            return -1;
        }
        output = std::shared_ptr<char>(new char[plain.size()], std::default_delete<char[]>());
        std::memcpy(output.get(), plain.data(), plain.size());
        outLen = static_cast<uint32_t>(plain.size());
        return 0;
    }

    // Exactly what Encrypt produces for the bytes.
    static std::string Encrypted(const std::string &plain, char key = 0x5A)
    {
        return Header(plain, key) + Flip(plain, key);
    }

    int Calls() const { return mCalls.load(); }

private:
    static std::string Flip(const std::string &in, char key)
    {
        std::string out(in);
        for (char &byte : out) {
            byte = static_cast<char>(byte ^ key);
        }
        return out;
    }

    // 32-bit FNV-1a of the plain bytes, little endian.
    static std::string Header(const std::string &plain, char key)
    {
        uint32_t check = 2166136261U;
        for (char byte : plain) {
            check = (check ^ static_cast<uint8_t>(byte)) * 16777619U;
        }
        std::string header = "XORC";
        header += key;
        for (int shift = 0; shift < 32; shift += 8) {
            header += static_cast<char>((check >> shift) & 0xFF);
        }
        return header;
    }

    const char mKey;
    std::atomic<int> mCalls{0};
};

}  // namespace WakeupTest

#endif
