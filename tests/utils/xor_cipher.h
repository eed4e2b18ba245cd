#ifndef WAKEUP_TEST_XOR_CIPHER_H
#define WAKEUP_TEST_XOR_CIPHER_H

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "key_store_utils.h"

namespace WakeupTest {

// A stateless test cipher: encryption flips every byte with the key and appends the key byte,
// decryption checks and drops it. Counts its calls.
class XorCipher : public AudioEngine::Speech::Utils::IVlksListener {
public:
    explicit XorCipher(char key = 0x5A) : mKey(key) {}

    int32_t Encrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override
    {
        ++mCalls;
        output = std::shared_ptr<char>(new char[inLen + 1], std::default_delete<char[]>());
        Flip(input.get(), output.get(), inLen);
        output.get()[inLen] = mKey;
        outLen = inLen + 1;
        return 0;
    }

    int32_t Decrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override
    {
        ++mCalls;
        if (inLen < 2 || input.get()[inLen - 1] != mKey) {
            return -1;
        }
        output = std::shared_ptr<char>(new char[inLen - 1], std::default_delete<char[]>());
        Flip(input.get(), output.get(), inLen - 1);
        outLen = inLen - 1;
        return 0;
    }

    static std::string Encrypted(const std::string &plain, char key = 0x5A)
    {
        std::string out(plain.size(), '\0');
        for (size_t i = 0; i < plain.size(); ++i) {
            out[i] = static_cast<char>(plain[i] ^ key);
        }
        return out + key;
    }

    int Calls() const { return mCalls.load(); }

private:
    void Flip(const char *in, char *out, uint32_t length) const
    {
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = static_cast<char>(in[i] ^ mKey);
        }
    }

    const char mKey;
    std::atomic<int> mCalls{0};
};

}  // namespace WakeupTest

#endif
