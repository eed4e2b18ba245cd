#include <cstdio>
#include <string>

#include "auto_lock.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";

void RemoveIfExists(const std::string &path)
{
    if (FileUtil::FileExist(path.c_str())) {
        (void)std::remove(path.c_str());
    }
}
}  // namespace

bool EnrollEngine::PruneAcoustic()
{
    LOGI("prune Acoustic enter");
    std::shared_ptr<WakeupEngineParams> params;
    {
        AutoLock lock(&mSettingsLock);
        params = mParams;
    }
    if (params == nullptr) {
        return false;
    }
    mAcWrapperInfo.mIndex = 3;
    mAcWrapperInfo.mWorkPath = params->mWorkPath;
    mAcWrapperInfo.mWords = mWakeupWordInfos[0].mWords;
    mAcWrapperInfo.mPinyins = mWakeupWordInfos[0].mPinyins;
    mAcWrapperInfo.mPhones = mWakeupWordInfos[0].mPhones;
    if (!mAcPruner.Prune(mAcWrapperInfo)) {
        LOGE("prune Acoustic failed");
        return false;
    }
    return true;
}

bool EnrollEngine::ReplaceEnrollModels()
{
    return true;
}

void EnrollEngine::ClearModels()
{
    if (mParams == nullptr) {
        return;
    }
    const std::string &work = mParams->mWorkPath;
    (void)FileUtil::DeleteDir((work + ENROLL_FST_DIR).c_str(), 0);
    for (const char *name : {"addr_map.txt", "one.dat", ENROLL_PHRASE_FILE, ENROLL_DSP_CONFIG_FILE,
             ENROLL_DEBUG_PCM_FILE}) {
        RemoveIfExists(work + name);
    }
    for (int32_t n = 1; n <= mAcceptedCount; ++n) {
        RemoveIfExists(work + ENROLL_BACKUP_PREFIX + std::to_string(n) + ENROLL_BACKUP_SUFFIX);
    }
}

}  // namespace Enroll
}  // namespace AudioEngine
