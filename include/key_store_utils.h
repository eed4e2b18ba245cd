#ifndef WAKEUP_KEY_STORE_UTILS_H
#define WAKEUP_KEY_STORE_UTILS_H

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "wakeup_export.h"

namespace Quorla {
namespace Media {
namespace Utils {
class MediaMeta;
}  // namespace Utils
}  // namespace Media
}  // namespace Quorla

namespace AudioEngine {
namespace Speech {
namespace Utils {

// The host's cipher. Each call reads inLen bytes of a private input copy, leaves its result and
// its length in output and outLen (which start empty and 0) and returns 0 on success.
class WAKEUP_EXPORT IVlksListener {
public:
    virtual ~IVlksListener();
    virtual int32_t Encrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) = 0;
    virtual int32_t Decrypt(std::shared_ptr<char> input, uint32_t inLen, std::shared_ptr<char> &output,
        uint32_t &outLen) = 0;
};

// File encryption through the host's cipher. An encrypted file holds exactly the cipher's output.
class WAKEUP_EXPORT IKeyStore {
public:
    virtual ~IKeyStore();
    // 0 on success, -1 on failure.
    virtual int32_t Encrypt(const std::string inFile, const std::string outFile) = 0;
    virtual int32_t Encrypt(uint8_t *buf, int32_t len, const std::string outFile) = 0;
    // len gives the capacity of out on entry and the decrypted length on success; returns that
    // length, or -1 (also when the result would not fit in out).
    virtual int32_t Decrypt(const std::string inFile, uint8_t *out, uint32_t &len) = 0;
    // Does nothing and returns 0.
    virtual int32_t Decrypt(const std::string inFile, uint8_t *out, uint32_t &len,
        std::shared_ptr<Quorla::Media::Utils::MediaMeta> meta);
};

// The process's one key store, installed by the host and kept while any handle holds it.
class WAKEUP_EXPORT KeyStoreUtils {
public:
    KeyStoreUtils() = default;
    ~KeyStoreUtils() = default;

    // Creates the store on the first call (later listeners are ignored) and adds the handle; a
    // store that no handle holds, because adding it failed, is not kept.
    static void CreateInstance(uint64_t handle, std::shared_ptr<IVlksListener> listener);
    // Null when none is installed. The store lives at least as long as the pointer returned.
    static std::shared_ptr<IKeyStore> GetInstance();
    // Removes the handle; the store goes with the last one. An unknown handle changes nothing.
    static void ReleaseInstance(uint64_t handle);

private:
    static std::shared_ptr<IKeyStore> g_instance;
    static std::set<uint64_t> g_refHandles;
    static pthread_mutex_t g_instanceMutex;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
