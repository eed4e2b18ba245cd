#include <cstdio>
#include <fstream>
#include <locale>
#include <string>

#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
const char *const ENCRYPT_MARK = "encrypted_vlks";
constexpr size_t MIN_BACKED_UP_PHONES = 2;

std::string BackupName(int32_t number)
{
    return ENROLL_BACKUP_PREFIX + std::to_string(number) + ENROLL_BACKUP_SUFFIX;
}
}  // namespace

void EnrollEngine::MoveEnrollBackup()
{
    std::string target = mParams->mWorkPath + BackupName(mAcceptedCount);
    if (mKws2Info->mPcmEncrypt) {
        // The encrypted backup comes from the utterance buffer; the plain dump goes at once.
        if (!WakeupUtils::KeyStoreEncrypt(mWritePcmBuffer.get(), static_cast<int32_t>(mWritePcmLen), target)) {
            LOGE("encrypt enroll backup pcm failed");
        }
        RemovePlainDebugPcm();
        return;
    }
    if (!mWakeupDebug.IsDebugPcmOk()) {
        return;
    }
    mWakeupDebug.CloseDebugPcm();
    if (!FileUtil::MoveFile((mParams->mWorkPath + ENROLL_DEBUG_PCM_FILE).c_str(), target.c_str())) {
        LOGW("mv tmp pcm fail");
    }
}

// In encrypted mode no plain recording of an utterance stays on disk.
void EnrollEngine::RemovePlainDebugPcm()
{
    if (mKws2Info == nullptr || !mKws2Info->mPcmEncrypt || mParams == nullptr) {
        return;
    }
    mWakeupDebug.CloseDebugPcm();
    std::string plain = mParams->mWorkPath + ENROLL_DEBUG_PCM_FILE;
    if (FileUtil::FileExist(plain.c_str()) && std::remove(plain.c_str()) != 0) {
        LOGW("remove tmp pcm fail");
    }
}

void EnrollEngine::BackupEnrollPcm()
{
    const std::string &work = mParams->mWorkPath;
    const std::string &backup = mParams->mEnrollBackupPath;
    for (int32_t n = 1; n <= mAcceptedCount; ++n) {
        if (!FileUtil::MoveFile((work + BackupName(n)).c_str(), (backup + BackupName(n)).c_str())) {
            LOGW("mv tmp pcm to enroll Audio Backup fail");
        }
    }
    std::ofstream phrase(work + ENROLL_PHRASE_FILE, std::ios::out | std::ios::app);
    phrase.imbue(std::locale::classic());
    phrase << "\n" << ENCRYPT_MARK << "\n" << "phones:";
    const std::vector<std::vector<int32_t>> &phones = mWakeupWordInfos[MULTI_SCENE_NORMAL].mPhones;
    if (!phones.empty() && phones.front().size() >= MIN_BACKED_UP_PHONES) {
        for (size_t i = 0; i < phones.front().size(); ++i) {
            phrase << (i == 0 ? "" : ",") << phones.front()[i];
        }
    }
    // The line ends even without ids, so that the next key starts a line of its own.
    phrase << "\n";
    BackupCloneInfo(phrase);
    BackupFilterInfo(phrase);
    phrase.close();
    if (phrase.fail()) {
        // A half-written phrase file must not replace the backed-up one.
        LOGW("write enroll phrase failed");
        if (std::remove((work + ENROLL_PHRASE_FILE).c_str()) != 0) {
            LOGW("remove tmp enroll phrase fail");
        }
        return;
    }
    if (!FileUtil::MoveFile((work + ENROLL_PHRASE_FILE).c_str(), (backup + ENROLL_PHRASE_FILE).c_str())) {
        LOGW("mv tmp enroll phrase to enrollAudioBackup fail");
    }
}

void EnrollEngine::BackupCloneInfo(std::ofstream &out)
{
    FeaturesController features = GetFeatures();
    if (features.mLanguage != 0) {
        return;
    }
    const std::vector<std::string> &pinyins = mWakeupWordInfos[MULTI_SCENE_NORMAL].mPinyins;
    if (!pinyins.empty()) {
        out << "pinyin:" << pinyins.front() << "\n";
    }
    out << "clone:" << (IsReEnrollWithCloneInfo() ? "1" : "0") << "\n";
    const std::string *provenance[4] = {};
    if (features.mClone) {
        provenance[0] = &features.mSourceDevice;
        provenance[1] = &features.mSourceVersion;
        provenance[2] = &features.mDestinationDevice;
        provenance[3] = &features.mDestinationVersion;
    } else if (features.mReEnroll && mEnrollInfo.mClone) {
        provenance[0] = &mEnrollInfo.mSourceDevice;
        provenance[1] = &mEnrollInfo.mSourceVersion;
        provenance[2] = &mEnrollInfo.mDestinationDevice;
        provenance[3] = &mEnrollInfo.mDestinationVersion;
    } else {
        return;
    }
    const char *const keys[4] = {"source_device=", "source_version=", "destination_device=", "destination_version="};
    for (int i = 0; i < 4; ++i) {
        out << keys[i] << *provenance[i] << "\n";
    }
}

void EnrollEngine::BackupFilterInfo(std::ofstream &out)
{
    bool enable = false;
    float cutoff = 0.0f;
    if (IsReEnrollWithCloneInfo()) {
        enable = mEnrollInfo.mFilterEnable;
        cutoff = mEnrollInfo.mFilterCutoffFreq;
    } else if (mVprEngine != nullptr) {
        WakeupUtils::GetFilterCfgInfo(mVprEngine->GetParameter("filter_info"), enable, cutoff);
    }
    out << "filter_enable" << ":" << (enable ? "true" : "false") << "\n";
    out << "filter_cutoff_freq" << ":" << cutoff << "\n";
}

}  // namespace Enroll
}  // namespace AudioEngine
