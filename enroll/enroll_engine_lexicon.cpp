#include "auto_lock.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
}  // namespace

int EnrollEngine::UpdateKws2Lexicon()
{
    LOGI("update wakeup scene lexicon enter");
    std::shared_ptr<Kws2Info> info;
    {
        AutoLock lock(&mSettingsLock);
        info = mKws2Info;
    }
    if (info == nullptr || !GenLexicon(MULTI_SCENE_NORMAL, info->mInsertSilForEnroll)) {
        LOGW("fail update lexicon for chn wakeup");
        return -1;
    }
    return 0;
}

bool EnrollEngine::GenLexicon(MultiSceneType scene)
{
    std::shared_ptr<Kws2Info> info;
    {
        AutoLock lock(&mSettingsLock);
        info = mKws2Info;
    }
    return info != nullptr && GenLexicon(scene, info->mInsertSilForRecognize);
}

// Worker, pruner and host build through one record and adapter: one build at a time.
bool EnrollEngine::GenLexicon(MultiSceneType scene, bool insertSil)
{
    AutoLock lexiconLock(&mLexiconLock);
    std::shared_ptr<Kws2Info> info;
    std::shared_ptr<Kws2Adapter> adapter;
    int32_t language = 0;
    {
        AutoLock lock(&mSettingsLock);
        info = mKws2Info;
        adapter = mKws2Adapter;
        language = mFeatures.mLanguage;
    }
    if (info == nullptr || adapter == nullptr) {
        return false;
    }
    info->mPhrases = mWakeupWordInfos[scene == MULTI_SCENE_ENROLL ? MULTI_SCENE_NORMAL : scene].mWords;
    info->mScene = scene == MULTI_SCENE_ENROLL ? MULTI_SCENE_NORMAL : scene;
    info->mLanguage = language;
    info->mInsertSil = insertSil;
    info->mCmdList = WakeupConf::GetCmdListNormal();
    if (!adapter->UpdateLexiconSync(info)) {
        LOGW("fail to gen lexicon:%{public}d", static_cast<int>(scene));
        return false;
    }
    return true;
}

}  // namespace Enroll
}  // namespace AudioEngine
