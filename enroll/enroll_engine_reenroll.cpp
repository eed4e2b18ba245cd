#include <fstream>
#include <string>

#include "enroll/enroll_constants.h"
#include "auto_lock.h"
#include "enroll_engine.h"
#include "key_store_utils.h"
#include "kws/kws2_adapter.h"
#include "legacy_crypt.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
// A backup may carry a header of up to this many bytes beyond the buffer's capacity.
constexpr uint64_t BACKUP_SIZE_SLACK = 64;
}  // namespace

// Utterances of a re-enrolment come from the earlier enrolment's encrypted backups, not from
// the host. Whatever is read, the utterance's audio is then marked as ended, so that a backup
// that cannot be used is rejected instead of left waiting.
void EnrollEngine::HandleStartEnrollForEncryped()
{
    if (!IsReEnrollEncrypted()) {
        return;
    }
    std::string path = mParams->mEnrollBackupPath + ENROLL_BACKUP_PREFIX + std::to_string(mAcceptedCount + 1) +
        ENROLL_BACKUP_SUFFIX;
    uint64_t size = FileUtil::GetFileSize(path.c_str());
    mWritePcmLen = 0;
    if (size == 0 || size > mWritePcmBufferSize + BACKUP_SIZE_SLACK) {
        LOGW("ori size error");
    } else {
        int32_t encryptType = ENROLL_ENCRYPT_KEYSTORE;
        {
            Speech::Utils::AutoLock lock(&mSettingsLock);
            encryptType = mEnrollInfo.mEncryptType;
        }
        (void)ReadBackupPcm(path, encryptType);
    }
    if (mWritePcmLen > 0) {
        mKws2Adapter->WriteAudio(mWritePcmBuffer.get(), static_cast<int>(mWritePcmLen), 0,
            static_cast<int>(mWritePcmLen));
    }
    mKws2Adapter->SetBufferEnd();
}

// Fills the utterance buffer (at most its capacity) from one backup; false when nothing usable
// was read.
bool EnrollEngine::ReadBackupPcm(const std::string &path, int32_t encryptType)
{
    std::ifstream backup(path, std::ios::binary);
    if (!backup.is_open()) {
        LOGE("fail to oriStream");
        return false;
    }
    if (encryptType == ENROLL_ENCRYPT_KEYSTORE || encryptType == ENROLL_ENCRYPT_VLKS) {
        std::shared_ptr<Speech::Utils::IKeyStore> keyStore = Speech::Utils::KeyStoreUtils::GetInstance();
        if (keyStore == nullptr) {
            LOGE("key store utils is null");
            return false;
        }
        uint32_t length = mWritePcmBufferSize;
        if (keyStore->Decrypt(path, mWritePcmBuffer.get(), length) > 0 && length <= mWritePcmBufferSize) {
            mWritePcmLen = length;
            return true;
        }
        LOGI("decrypt enroll backup pcm failed, handle as plain");
        backup.read(reinterpret_cast<char *>(mWritePcmBuffer.get()), mWritePcmBufferSize);
        mWritePcmLen = static_cast<uint32_t>(backup.gcount());
        if (backup.bad()) {
            LOGE("read enroll backup pcm failed");
            mWritePcmLen = 0;
        }
        return mWritePcmLen > 0;
    }
    if (encryptType == ENROLL_ENCRYPT_LEGACY) {
        LOGI("compatible process for tiny aes encrypted pcms");
        Crypt crypt;
        uint32_t length = 0;
        (void)crypt.Decrypt(path, mWritePcmBuffer.get(), mWritePcmBufferSize, length);
        mWritePcmLen = length <= mWritePcmBufferSize ? length : 0;
        return mWritePcmLen > 0;
    }
    return false;
}

}  // namespace Enroll
}  // namespace AudioEngine
