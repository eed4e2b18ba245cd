/*
 * Masks and marks data in Encrypt and undoes both in Decrypt. The result is the four MARK bytes
 * followed by the masked input, so it is four bytes longer. Both methods return 0 on success and
 * -1 on refusal or when the buffer cannot be allocated.
 */
#include "demo_key_store.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace WakeupDemo {
namespace {
constexpr char MARK[4] = {'D', 'E', 'M', 'O'};
constexpr uint8_t MASK = 0xA5;

// The array deleter is needed because shared_ptr<char> would otherwise use plain delete.
std::shared_ptr<char> NewBuffer(uint32_t size)
{
    return std::shared_ptr<char>(new (std::nothrow) char[size], std::default_delete<char[]>());
}

// Its own inverse: 0x41 becomes 0xE4, and 0xE4 becomes 0x41 again.
void Mask(const char *in, char *out, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>(static_cast<uint8_t>(in[i]) ^ MASK);
    }
}
}  // namespace

int32_t DemoKeyStoreListener::Encrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
    uint32_t &outLen)
{
    // The upper bound keeps inLen plus the mark within 32 bits.
    if (input == nullptr || inLen == 0 || inLen > UINT32_MAX - sizeof(MARK)) {
        return -1;
    }
    output = NewBuffer(inLen + sizeof(MARK));
    if (output == nullptr) {
        return -1;
    }
    std::memcpy(output.get(), MARK, sizeof(MARK));
    Mask(input.get(), output.get() + sizeof(MARK), inLen);
    outLen = inLen + sizeof(MARK);
    return 0;
}

int32_t DemoKeyStoreListener::Decrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
    uint32_t &outLen)
{
    // The length is tested before the mark is compared, so that memcmp has four bytes to read; a
    // mark with nothing behind it is refused, as Encrypt never makes one.
    if (input == nullptr || inLen <= sizeof(MARK) || std::memcmp(input.get(), MARK, sizeof(MARK)) != 0) {
        return -1;
    }
    output = NewBuffer(inLen - sizeof(MARK));
    if (output == nullptr) {
        return -1;
    }
    Mask(input.get() + sizeof(MARK), output.get(), inLen - sizeof(MARK));
    outLen = inLen - sizeof(MARK);
    return 0;
}

}  // namespace WakeupDemo
