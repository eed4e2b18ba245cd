#ifndef WAKEUP_VLKS_IMPL_H
#define WAKEUP_VLKS_IMPL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "key_store_utils.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// The key store over the host's cipher. Every operation holds the store's mutex from start to
// end, so the cipher is never entered twice at once.
class WAKEUP_EXPORT VlksImpl : public IKeyStore {
public:
    explicit VlksImpl(std::shared_ptr<IVlksListener> listener);
    ~VlksImpl() override;

    int32_t Encrypt(const std::string inFile, const std::string outFile) override;
    int32_t Encrypt(uint8_t *buf, int32_t len, const std::string outFile) override;
    int32_t Decrypt(const std::string inFile, uint8_t *out, uint32_t &len) override;
    using IKeyStore::Decrypt;

    // The whole file (1 byte to 100 MiB) into a new array.
    int32_t ReadFromFile(const std::string path, std::shared_ptr<char> &buf, uint32_t &len);
    // The bytes as the whole file; after a failed write or close a previous file stays as it was.
    int32_t WriteToFile(const std::shared_ptr<char> &buf, uint32_t len, const std::string path);

private:
    bool ReadInput(const std::string &inFile, std::shared_ptr<char> &input, uint32_t &inLen);
    int32_t EncryptToFile(std::shared_ptr<char> input, uint32_t inLen, const std::string &outFile);

    std::mutex mMutex;
    std::shared_ptr<IVlksListener> mListener;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
