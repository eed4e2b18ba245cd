/*
 * Builds the keyword lexicon of a scene by filling the shared Kws2Info record and handing it to
 * the adapter. A full update deletes old graph files, picks the build table for the language and
 * runs GenLexicon row by row until one fails. GenLexicon checks that the scene's command list
 * exists, gathers the phrases, sets the record's options and starts the build. mLexiconLock spans
 * that whole sequence, while mSettingsLock and mWordRowsLock are held just long enough to copy
 * pointers or word lists.
 */
#include <cstdio>
#include <map>
#include <stdexcept>

#include "auto_lock.h"
#include "config/constants/default_wakeup_word.h"
#include "config/constants/scene_model_file_list.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "utils/file_util.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
const char *const CONDICT_SUB_DIR = "/condict/";
const char *const NORMAL_CMD_LIST = "/kws2_domainDict_12.dat";
const char *const WAKEUP_SCENE_KEY = "wakeupScene";
const char *const CMD_WORD_LIST_KEY = "cmd_word_list";
constexpr int32_t NNET3_TYPE = 1;
constexpr int32_t NNET_DEFAULT_TYPE = 3;
constexpr int PUSH_WRONG_TYPE = -1;
constexpr int PUSH_NO_GROUP = -2;
constexpr int PUSH_EMPTY_PHRASE = -12;

// Scenes whose command list has a file of its own.
const std::map<int32_t, const char *> &SceneCmdLists()
{
    static const std::map<int32_t, const char *> lists = {
        {MULTI_SCENE_AEC, "/kws2_domainDict_13.dat"}, {MULTI_SCENE_NOISE, "/kws2_domainDict_13.dat"},
        {MULTI_SCENE_13, "/kws2_domainDict_13.dat"}, {MULTI_SCENE_14, "/kws2_domainDict_13.dat"},
        {MULTI_SCENE_APP, "/kws2_domainDict_14.dat"}, {MULTI_SCENE_8, "/kws2_domainDict_14.dat"},
        {MULTI_SCENE_9, "/kws2_domainDict_14.dat"}, {MULTI_SCENE_10, "/kws2_domainDict_14.dat"},
        {MULTI_SCENE_ENG_AEC, "/kws2_domainDict_15.dat"},
    };
    return lists;
}

bool IsObjectOrNull(const Json::Value &value)
{
    return value.isObject() || value.isNull();
}

// Relies on the numeric order of the enum: a scene inserted between the two bounds becomes indexed
// and then needs a case in GetEnrollFstIndex.
bool IsIndexedScene(MultiSceneType scene)
{
    return scene >= MULTI_SCENE_APP && scene <= MULTI_SCENE_16;
}
}  // namespace

// Old normal-scene graphs go first, because ReplaceEnrollModels takes the presence of a row's
// first file as the sign that the row was generated. Returns 0, or -1 as soon as one build fails.
int EnrollEngine::UpdateKws2Lexicon()
{
    LOGI("update wakeup scene lexicon enter");
    std::string fstDir = mParams->mWorkPath + ENROLL_FST_DIR;
    for (const std::string &name : SCENE_MODEL_FILE_LIST[MULTI_SCENE_NORMAL]) {
        std::string path = fstDir + name;
        if (FileUtil::FileExist(path.c_str())) {
            (void)std::remove(path.c_str());
        }
    }
    return GetFeatures().mLanguage != 0 ? UpdateLexiconForEng() : UpdateLexiconForChn();
}

// mKws2Info must be set before the call, since the table reads its silence flags directly. The
// normal scene uses the enrolment flag, the other two the recognition flag.
int EnrollEngine::UpdateLexiconForChn()
{
    const struct {
        MultiSceneType scene;
        bool insertSil;
        const char *failure;
    } builds[] = {
        {MULTI_SCENE_NORMAL, mKws2Info->mInsertSilForEnroll, "fail update lexicon for chn wakeup"},
        {MULTI_SCENE_AEC, mKws2Info->mInsertSilForRecognize, "fail update lexicon for chn aec"},
        {MULTI_SCENE_APP, mKws2Info->mInsertSilForRecognize, "fail update lexicon for boundary"},
    };
    for (const auto &build : builds) {
        if (!GenLexicon(build.scene, build.insertSil)) {
            LOGW("%{public}s", build.failure);
            return -1;
        }
    }
    return 0;
}

int EnrollEngine::UpdateLexiconForEng()
{
    // Either SNR flag is enough to ask for the noise scene. With both false its row is passed over
    // and three lexicons are built instead of four.
    bool noise = mKws2Info->mAecGetSnrBeforeAsr || mKws2Info->mGetSnrBeforeAsr;
    const struct {
        MultiSceneType scene;
        bool wanted;
        const char *failure;
    } builds[] = {
        {MULTI_SCENE_NORMAL, true, "fail update lexicon for eng wakeup"},
        {MULTI_SCENE_ENG_AEC, true, "fail update lexicon for eng aec"},
        {MULTI_SCENE_NOISE, noise, "fail update lexicon for eng noise"},
        {MULTI_SCENE_APP, true, "fail update lexicon for eng bondary"},
    };
    for (const auto &build : builds) {
        if (build.wanted && !GenLexicon(build.scene, mKws2Info->mInsertSilForRecognize)) {
            LOGW("%{public}s", build.failure);
            return -1;
        }
    }
    return 0;
}

bool EnrollEngine::GenLexicon(MultiSceneType scene)
{
    // The lock is released before the two-argument overload runs, because that one takes
    // mSettingsLock itself.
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
    {
        // The local shared pointers keep this record and adapter alive through the build, even if
        // the members are replaced after the lock is released.
        AutoLock lock(&mSettingsLock);
        info = mKws2Info;
        adapter = mKws2Adapter;
    }
    if (info == nullptr || adapter == nullptr) {
        return false;
    }
    // A scene without a command list file counts as success with nothing built, so the update
    // loops carry on to their next row.
    if (!NeedUpdateLexicon(scene)) {
        return true;
    }
    FeaturesController features = GetFeatures();
    FillKws2WakeupPhrases(scene);
    // These two scenes have word rows of their own, which replace the normal words just filled in.
    // The order matters: filling afterwards would overwrite them.
    if (scene == MULTI_SCENE_DRIVE_MODE || scene == MULTI_SCENE_PC_OFFICE) {
        AutoLock rowsLock(&mWordRowsLock);
        info->mPhrases = mWakeupWordInfos[scene].mWords;
    }
    // Enrolment is built as the normal scene, yet the command list below is still looked up with
    // the scene passed in.
    info->mScene = scene == MULTI_SCENE_ENROLL ? MULTI_SCENE_NORMAL : scene;
    info->mLanguage = features.mLanguage;
    info->mInsertSil = insertSil;
    info->mCmdList = GetCmdList(scene);
    bool nnet3 = features.GetFeature(FEATURE_NNET3_ENABLE);
    // The two fields must agree: with the feature on they are 1 and 0, with it off 3 and 1.
    info->mNnetType = nnet3 ? NNET3_TYPE : NNET_DEFAULT_TYPE;
    info->mNnet3Off = nnet3 ? 0 : 1;
    LOGI("get cmd list, sceneType:%{public}d, cmdList:%{public}s", static_cast<int>(scene), info->mCmdList.c_str());
    if (IsIndexedScene(scene)) {
        info->mEnrollFstIndex = GetEnrollFstIndex(scene);
    }
    if (!adapter->UpdateLexiconSync(info)) {
        LOGW("fail to gen lexicon:%{public}d", static_cast<int>(scene));
        return false;
    }
    return true;
}

// Tests for the command list file itself. For English, mResPath "/res", area "GB" and
// MULTI_SCENE_ENG_AEC give "/res/GB/condict//kws2_domainDict_15.dat"; the doubled slash does no
// harm in a POSIX path.
bool EnrollEngine::NeedUpdateLexicon(MultiSceneType scene)
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    FeaturesController features = GetFeatures();
    std::string dir = features.mLanguage == LANGUAGE_ENGLISH ?
        params->mResPath + "/" + features.mArea + CONDICT_SUB_DIR : params->mDictPath;
    std::string path = dir + GetCmdList(scene);
    return FileUtil::FileExist(path.c_str());
}

void EnrollEngine::FillKws2WakeupPhrases(MultiSceneType scene)
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    std::shared_ptr<Kws2Info> info = Kws2InfoRecord();
    std::vector<std::string> normalWords;
    {
        // Copied under the lock so that the file parsing below runs without holding it.
        AutoLock rowsLock(&mWordRowsLock);
        normalWords = mWakeupWordInfos[MULTI_SCENE_NORMAL].mWords;
    }
    if (scene == MULTI_SCENE_NORMAL && params->mPhrase == DEFAULT_WAKEUP_WORD) {
        info->mPhrases.clear();
        // A failure here is logged but not fatal. For a list "a", "b", "" the result is -12, yet
        // "a" and "b" stay in the record and the first normal word is added after them.
        int result = PushWakeupPhrasesFromFile();
        if (result != 0) {
            LOGE("push wakeup phrases failed, ret:%{public}d", result);
        }
        if (!normalWords.empty()) {
            info->mPhrases.push_back(normalWords.front());
        }
        return;
    }
    info->mPhrases = normalWords;
}

// Appends to mPhrases without clearing it; the caller does that. Entries before a bad one remain
// in the record.
int EnrollEngine::PushWakeupPhrasesFromFile()
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    std::shared_ptr<Kws2Info> info = Kws2InfoRecord();
    Json::Value root;
    if (!Speech::Utils::StringUtil::ParseJsonFile(params->mDictPath + WakeupConf::GetMultiCmdsConf(), root)) {
        return PUSH_NO_GROUP;
    }
    // A root or group that is neither an object nor null has the wrong type; a missing one is no group.
    const Json::Value &document = root;
    // The const reference makes a lookup of a missing key yield null instead of inserting it. The
    // root is tested first, because looking up a key in an array or a string is an error in
    // JsonCpp.
    if (!IsObjectOrNull(document) || !IsObjectOrNull(document[WAKEUP_SCENE_KEY])) {
        return PUSH_WRONG_TYPE;
    }
    const Json::Value &group = document[WAKEUP_SCENE_KEY];
    // A null group has no members and ends here with -2. A word list that is present but null
    // passes this test and fails the array test with -1.
    if (!group.isMember(CMD_WORD_LIST_KEY)) {
        return PUSH_NO_GROUP;
    }
    const Json::Value &phrases = group[CMD_WORD_LIST_KEY];
    if (!phrases.isArray()) {
        return PUSH_WRONG_TYPE;
    }
    for (const Json::Value &phrase : phrases) {
        if (!phrase.isString()) {
            return PUSH_WRONG_TYPE;
        }
        if (phrase.asString().empty()) {
            return PUSH_EMPTY_PHRASE;
        }
        info->mPhrases.push_back(phrase.asString());
    }
    return 0;
}

// For the normal scene a list in mDictPath wins over the configured name. Scenes missing from the
// table fall back to the configured normal list.
std::string EnrollEngine::GetCmdList(MultiSceneType scene)
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    if (scene == MULTI_SCENE_NORMAL) {
        std::string own = params->mDictPath + NORMAL_CMD_LIST;
        return FileUtil::FileExist(own.c_str()) ? NORMAL_CMD_LIST : WakeupConf::GetCmdListNormal();
    }
    if (scene == MULTI_SCENE_DRIVE_MODE || scene == MULTI_SCENE_PC_OFFICE) {
        return GetFeatures().mLanguage == 0 ? WakeupConf::GetCmdList() : WakeupConf::GetCmdListNormal();
    }
    auto it = SceneCmdLists().find(scene);
    return it != SceneCmdLists().end() ? it->second : WakeupConf::GetCmdListNormal();
}

// Scenes without a case get -1 and a warning; GenLexicon stores that value and still runs the
// build.
int EnrollEngine::GetEnrollFstIndex(MultiSceneType scene)
{
    switch (scene) {
        case MULTI_SCENE_APP:
            return 0;
        case MULTI_SCENE_ENG_AEC:
            return 3;
        case MULTI_SCENE_NOISE:
            return 6;
        default:
            LOGW("enroll scene failed %{public}d", static_cast<int>(scene));
            return -1;
    }
}

}  // namespace Enroll
}  // namespace AudioEngine
