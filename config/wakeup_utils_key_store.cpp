/*
 * Passes encryption of a file or a memory buffer, and decryption of a file, to the shared key
 * store object and reduces its numeric results to true or false. The store is fetched anew for
 * each call; when there is none, the call logs this and returns false.
 */
#include "config/wakeup_utils.h"
#include "key_store_utils.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";

using Speech::Utils::IKeyStore;
using Speech::Utils::KeyStoreUtils;

std::shared_ptr<IKeyStore> EncryptionStore()
{
    std::shared_ptr<IKeyStore> store = KeyStoreUtils::GetInstance();
    if (store == nullptr) {
        LOGE("encrypt enroll pcm failed, key store utils is null");
    }
    return store;
}
}  // namespace

bool WakeupUtils::KeyStoreEncrypt(const std::string &inFile, const std::string &outFile)
{
    std::shared_ptr<IKeyStore> store = EncryptionStore();
    // The null test comes first, so Encrypt is called only on a real store.
    return store != nullptr && store->Encrypt(inFile, outFile) == 0;
}

bool WakeupUtils::KeyStoreEncrypt(uint8_t *buf, int32_t len, const std::string &outFile)
{
    std::shared_ptr<IKeyStore> store = EncryptionStore();
    return store != nullptr && store->Encrypt(buf, len, outFile) == 0;
}

bool WakeupUtils::KeyStoreDeCrypt(const std::string &inFile, uint8_t *out, uint32_t &len)
{
    std::shared_ptr<IKeyStore> store = KeyStoreUtils::GetInstance();
    if (store == nullptr) {
        LOGE("decrypt file failed, key store utils is null");
        return false;
    }
    // Success is a positive result here, whereas Encrypt reports it with 0; the two tests can't be
    // swapped.
    return store->Decrypt(inFile, out, len) > 0;
}

}  // namespace Wakeup
}  // namespace AudioEngine
