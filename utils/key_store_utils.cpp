#include "key_store_utils.h"

#include <new>

#include "auto_lock.h"
#include "utils/make_shared_no_throw.h"
#include "vlks_impl.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "KeyStoreUtils";
}  // namespace

std::shared_ptr<IKeyStore> KeyStoreUtils::g_instance;
std::set<uint64_t> KeyStoreUtils::g_refHandles;
pthread_mutex_t KeyStoreUtils::g_instanceMutex = PTHREAD_MUTEX_INITIALIZER;

IVlksListener::~IVlksListener() = default;

IKeyStore::~IKeyStore() = default;

int32_t IKeyStore::Decrypt(const std::string inFile, uint8_t *out, uint32_t &len,
    std::shared_ptr<Quorla::Media::Utils::MediaMeta> meta)
{
    (void)inFile;
    (void)out;
    (void)len;
    (void)meta;
    return 0;
}

void KeyStoreUtils::CreateInstance(uint64_t handle, std::shared_ptr<IVlksListener> listener)
{
    // A store no handle holds could only be destroyed by a stranger's release; it is dropped
    // outside the lock.
    std::shared_ptr<IKeyStore> unheld;
    AutoLock lock(&g_instanceMutex);
    if (g_instance == nullptr) {
        g_instance = MakeSharedNoThrow<VlksImpl>(listener);
        LOGI("create key store instance:%{private}p", static_cast<void *>(g_instance.get()));
    }
    try {
        g_refHandles.insert(handle);
    } catch (const std::bad_alloc &) {
        LOGE("add key store handle failed");
        if (g_refHandles.empty()) {
            unheld.swap(g_instance);
        }
    }
}

std::shared_ptr<IKeyStore> KeyStoreUtils::GetInstance()
{
    AutoLock lock(&g_instanceMutex);
    LOGI("get key store instance");
    return g_instance;
}

void KeyStoreUtils::ReleaseInstance(uint64_t handle)
{
    // Users still holding the store keep it alive; it is destroyed outside the lock.
    std::shared_ptr<IKeyStore> released;
    AutoLock lock(&g_instanceMutex);
    if (g_refHandles.erase(handle) == 0) {
        return;  // not a holder: nothing changes
    }
    if (g_refHandles.empty() && g_instance != nullptr) {
        LOGI("release key store utils instance");
        released.swap(g_instance);
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
