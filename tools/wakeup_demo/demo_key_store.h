#ifndef WAKEUP_DEMO_KEY_STORE_H
#define WAKEUP_DEMO_KEY_STORE_H

#include <cstdint>
#include <memory>

#include "key_store_utils.h"

namespace WakeupDemo {

// Stands in for the device's key store, which a real host takes from its platform: it only
// masks the bytes (no protection) and marks them, so that it refuses data it did not write.
class DemoKeyStoreListener : public AudioEngine::Speech::Utils::IVlksListener {
public:
    int32_t Encrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override;
    int32_t Decrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) override;
};

}  // namespace WakeupDemo

#endif
