/*
 * Produces the DSP wake-up model for the enrolled words and installs it together with the
 * generated graphs and the phrase file. PruneAcoustic runs first and leaves its model in the work
 * directory, with mAcWrapperInfo carrying the settings from one pruner pass to the next.
 * ReplaceEnrollModels then stages the new files beside their targets, recording them in
 * mStagedFiles, and swaps them in or puts them back. When pruning is turned off, the model can
 * instead be joined from ready-made files. Both routes collect section ids in mTailIds, which
 * FillModelTail writes at the end of a multi-command model.
 */
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "auto_lock.h"
#include "config/constants/scene_model_file_list.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "kws/kws2_adapter.h"
#include "utils/file_util.h"
#include "utils/no_throw_call.h"
#include "utils/replacing_file.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
using Speech::Utils::PruneType;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
const char *const BASE_DSP_MODEL = "/kws1_domainDict_20.dat";
const char *const AEC_E2E_DSP_MODEL = "/kws1_domainDict_26.dat";
const char *const DRV_E2E_DSP_MODEL = "/kws1_domainDict_27.dat";
const char *const CONDICT_SUB_DIR = "/condict/";
const char *const FALLBACK_MODEL_DIR = "GB";
constexpr int FIRST_SLOT_MULTI_CMDS = 0;
constexpr int NORMAL_SLOT = 3;
// Slots 0 to 2 are used for multi-command models alone; slot 3 is pruned with or without them. The
// type tables in GetPruneType have one entry per slot.
constexpr int SLOT_COUNT = 4;
constexpr int32_t MODEL_TAIL_MARK = static_cast<int32_t>(0xA5A55A5AU);
const char MODEL_TAIL_TAG[4] = {'<', 'Q', 'R', '>'};
constexpr int FST_SET_FILES = 5;
constexpr int ADDR_MAP_POSITION = 4;

// The E2E passes after the normal one: feature, pass index, model id in the tail.
const struct {
    int feature;
    int32_t index;
    // Continues after the slot numbers 0 to 3, so slots and E2E passes share one id range in the
    // tail without clashing.
    int32_t modelId;
} NORMAL_E2E_PASSES[] = {
    {FEATURE_AEC_DNN_E2E, 0, 4},
    {FEATURE_DRV_DNN_E2E, 1, 5},
    {FEATURE_PC_DNN_E2E, 2, 6},
};

void RemoveIfExists(const std::string &path)
{
    if (FileUtil::FileExist(path.c_str())) {
        (void)std::remove(path.c_str());
    }
}

// Writes the lowest byte first whatever the byte order of the host: 4 becomes 04 00 00 00. The
// unsigned copy keeps the shifts free of sign bits.
bool WriteInt32(FILE *file, int32_t value)
{
    uint8_t bytes[4];
    auto raw = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
    }
    return std::fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
}
}  // namespace

// Asked both when pruning and when installing, so the pruner setting and the template rewrite
// follow the same condition.
bool EnrollEngine::IsDtwEnable()
{
    FeaturesController features = GetFeatures();
    return features.GetFeature(FEATURE_DTW_ENABLE) && !features.mIsDefaultPhrase && features.mLanguage == 0;
}

bool EnrollEngine::IsSupportTokenOptimization() const
{
    FeaturesController features = GetFeatures();
    return features.GetFeature(FEATURE_KWS_NODES_900) && features.GetFeature(FEATURE_TOKEN_OPTIMIZATION) &&
        features.mIsDefaultPhrase;
}

// Pruner thread. Every run starts from an empty DSP configuration and an unset result.
bool EnrollEngine::PruneAcoustic()
{
    LOGI("prune Acoustic enter");
    mPruneOk = false;
    std::shared_ptr<WakeupEngineParams> params = Params();
    std::shared_ptr<Kws2Info> info = Kws2InfoRecord();
    if (params == nullptr || info == nullptr) {
        return false;
    }
    // A leftover must not outlive this run, because ReplaceKws1Models would install it as the new
    // model. FillModelTail also opens this path for appending.
    RemoveIfExists(params->mWorkPath + ENROLL_DSP_CONFIG_FILE);
    mTailIds.clear();
    // Success without a model: ReplaceKws1Models can build one from ready-made files instead.
    if (info->mNoPrune) {
        return true;
    }
    FeaturesController features = GetFeatures();
    mAcWrapperInfo.mTokenOptimization = features.GetFeature(FEATURE_TOKEN_OPTIMIZATION);
    mAcWrapperInfo.mAecSlide = info->mAecSlide;
    mAcWrapperInfo.mBinphoneModel = info->mBinphoneModel;
    mAcWrapperInfo.mDrvOptimization = features.GetFeature(FEATURE_DRV_OPTIMIZATION);
    mAcWrapperInfo.mUnencrypted = features.GetFeature(FEATURE_UNENCRYPTED);
    mAcWrapperInfo.mThirdPlatform = features.GetFeature(FEATURE_THIRD_PLATFORM);
    mAcWrapperInfo.mDtwEnable = IsDtwEnable();
    mAcWrapperInfo.mPruneFull = features.GetFeature(FEATURE_PRUNE_FULL);
    bool multiCmds = features.GetFeature(FEATURE_MULTI_CMDS);
    // Without multi-command support the loop covers slot 3 alone; with it, slots 0 to 3 in rising
    // order.
    for (int slot = multiCmds ? FIRST_SLOT_MULTI_CMDS : NORMAL_SLOT; slot < SLOT_COUNT; ++slot) {
        int type = GetPruneType(slot);
        if (type == Speech::Utils::PRUNE_SKIP) {
            continue;
        }
        mAcWrapperInfo.mPruneType = type;
        mAcWrapperInfo.mIndex = slot;
        GetAcousitcPrunerPath(GetKws1ModelPath(static_cast<PruneType>(type), slot), slot);
        // The slot number doubles as the word row, except that slot 3 and the no-hotword case use
        // the normal scene's row.
        UpdatePruneParam(features.GetFeature(FEATURE_NO_HOTWORD) || slot == NORMAL_SLOT ? MULTI_SCENE_NORMAL : slot);
        if (!mAcPruner.Prune(mAcWrapperInfo)) {
            LOGE("prune Acoustic failed");
            return false;
        }
        // Recorded after the pruner succeeds, so the tail lists no section that failed. Slots 0 to
        // 3 plus the AEC and PC passes give 0, 1, 2, 3, 4, 6.
        mTailIds.push_back(slot);
        // The E2E passes overwrite mPruneType and mIndex, which is harmless because slot 3 is the
        // last round. Their failure costs a warning and the model is kept without them.
        if (slot == NORMAL_SLOT && !GetNormalE2EModel()) {
            LOGW("fail to get soc e2e");
        }
    }
    // Single-command models carry no tail.
    return multiCmds ? FillModelTail(params->mWorkPath + ENROLL_DSP_CONFIG_FILE) : true;
}

// Takes the type from the table for the language unless the configuration supplies one, then
// adjusts slot 3 for low-power E2E. A slot outside 0 to 3 is skipped. By default English skips
// slots 1 and 2, so a multi-command model holds slots 0 and 3.
int EnrollEngine::GetPruneType(int slot)
{
    if (slot < 0 || slot >= SLOT_COUNT) {
        return Speech::Utils::PRUNE_SKIP;
    }
    FeaturesController features = GetFeatures();
    bool lowPowerE2E = features.GetFeature(FEATURE_LP_DNN_E2E);
    bool english = features.mLanguage == LANGUAGE_ENGLISH;
    int32_t chinese[SLOT_COUNT] = {Speech::Utils::PRUNE_CMD_WORDS, Speech::Utils::PRUNE_CMD_WORDS,
        Speech::Utils::PRUNE_CMD_WORDS, lowPowerE2E ? Speech::Utils::PRUNE_LP_E2E : Speech::Utils::PRUNE_NORMAL};
    int32_t englishTypes[SLOT_COUNT] = {Speech::Utils::PRUNE_ENGLISH, Speech::Utils::PRUNE_SKIP,
        Speech::Utils::PRUNE_SKIP, Speech::Utils::PRUNE_ENGLISH};
    int32_t *types = english ? englishTypes : chinese;
    std::shared_ptr<Kws2Info> info = Kws2InfoRecord();
    // Entry 0 alone decides whether the configured list is in use; once it is set, the other
    // entries are taken from there too.
    if (info != nullptr && info->mPruneType[0] != PRUNE_TYPE_UNSET) {
        types = info->mPruneType.data();
        LOGI("get prune type, use conf,%{public}d,%{public}d", types[0], types[1]);
    }
    if (lowPowerE2E && english) {
        types[NORMAL_SLOT] = Speech::Utils::PRUNE_ENGLISH_LP_E2E;
    }
    // Can apply to a configured type only, since the built-in Chinese table picks the low-power
    // type just when the feature is on.
    if (slot == NORMAL_SLOT && types[slot] == Speech::Utils::PRUNE_LP_E2E && !lowPowerE2E) {
        return Speech::Utils::PRUNE_NORMAL;
    }
    return types[slot];
}

std::string EnrollEngine::GetKws1ModelPath(PruneType type, int slot)
{
    bool e2e = type == Speech::Utils::PRUNE_E2E;
    // Tested before the E2E type, so English slot 0 gets an acoustic model whatever its prune
    // type.
    if (slot == 0 && GetFeatures().mLanguage == LANGUAGE_ENGLISH) {
        return GetFeature(FEATURE_INDEPENDENT_AEC) ? WakeupConf::GetAllAcousticModelTxt() :
            WakeupConf::GetAcousticModelTxt();
    }
    if (e2e) {
        return WakeupConf::GetE2EModel();
    }
    return slot == NORMAL_SLOT ? WakeupConf::GetAcousticModelTxt() : WakeupConf::GetAllAcousticModelTxt();
}

// Sets both the pruner's resource directory and the model path. Language 0 uses the paths as
// configured; other languages insert an area directory.
void EnrollEngine::GetAcousitcPrunerPath(const std::string &modelName, int slot)
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    FeaturesController features = GetFeatures();
    if (features.mLanguage == 0) {
        mAcWrapperInfo.mPrunerPath = params->mCondictPath;
        mAcWrapperInfo.mKws1ModelPath = params->mDspBaseModelDir + modelName;
        return;
    }
    mAcWrapperInfo.mPrunerPath = FileUtil::GetParentDirName(params->mCondictPath) + "/" + features.mArea +
        CONDICT_SUB_DIR;
    std::vector<std::string> modelMap;
    {
        AutoLock lock(&mSettingsLock);
        if (mKws2Adapter != nullptr) {
            modelMap = mKws2Adapter->GetModelMap();
        }
    }
    // The adapter's map supplies the directory for ordinary slots first and the one for
    // independent AEC second. A missing entry is replaced by the area name.
    std::string first = modelMap.size() > 0 ? modelMap[0] : features.mArea;
    std::string second = modelMap.size() > 1 ? modelMap[1] : features.mArea;
    bool independentAec = slot == 0 && features.GetFeature(FEATURE_INDEPENDENT_AEC);
    mAcWrapperInfo.mKws1ModelPath = params->mDspBaseModelDir + (independentAec ? second : first) + modelName;
    // If the path does not resolve, the model comes from the fallback directory: with an empty map
    // and area "FR", "FR" plus the model name is tried, then "GB" plus the same name.
    if (FileUtil::GetRealPath(mAcWrapperInfo.mKws1ModelPath).empty()) {
        mAcWrapperInfo.mKws1ModelPath = params->mDspBaseModelDir + FALLBACK_MODEL_DIR + modelName;
    }
}

void EnrollEngine::UpdatePruneParam(int row)
{
    FeaturesController features = GetFeatures();
    std::shared_ptr<WakeupEngineParams> params = Params();
    // A row outside the table falls back to row 0 instead of indexing past it.
    int used = features.GetFeature(FEATURE_NO_HOTWORD) || row < 0 || row >= WAKEUP_WORD_ROWS ? 0 : row;
    mAcWrapperInfo.mIsDefaultPhrase = features.mIsDefaultPhrase;
    mAcWrapperInfo.mWorkPath = params->mWorkPath;
    mAcWrapperInfo.mIsEnglish = features.mLanguage == LANGUAGE_ENGLISH;
    // Held to the end of the function, so words, pinyins and phones are copied from one state of
    // the row.
    AutoLock rowsLock(&mWordRowsLock);
    mAcWrapperInfo.mWords = mWakeupWordInfos[used].mWords;
    mAcWrapperInfo.mPinyins = mWakeupWordInfos[used].mPinyins;
    mAcWrapperInfo.mPhones = mWakeupWordInfos[used].mPhones;
}

// Must follow the pass for slot 3, whose words and model path are still in mAcWrapperInfo and are
// reused here. The first failure ends the run but keeps the ids already added: if AEC succeeds and
// DRV fails, the tail gets 4 and PC is not tried.
bool EnrollEngine::GetNormalE2EModel()
{
    mAcWrapperInfo.mPruneType = Speech::Utils::PRUNE_E2E;
    for (const auto &pass : NORMAL_E2E_PASSES) {
        if (!GetFeature(pass.feature)) {
            continue;
        }
        mAcWrapperInfo.mIndex = pass.index;
        if (!mAcPruner.Prune(mAcWrapperInfo)) {
            LOGE("prune aec e2e for %{public}d fail", static_cast<int>(pass.index));
            return false;
        }
        mTailIds.push_back(pass.modelId);
    }
    return true;
}

// The tail names only the sections the file holds, in their order.
bool EnrollEngine::FillModelTail(const std::string &path)
{
    // Append mode puts the tail behind the sections already in the file.
    FILE *file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        LOGE("open DSP file failed");
        return false;
    }
    bool written = true;
    // Layout: the ids, their count, the mark and the four tag characters. For ids 0, 3 and 4 that
    // is 12 + 4 + 4 + 4 = 24 bytes. After one failed write the remaining ones are skipped.
    for (int32_t id : mTailIds) {
        written = written && WriteInt32(file, id);
    }
    written = written && WriteInt32(file, static_cast<int32_t>(mTailIds.size())) && WriteInt32(file, MODEL_TAIL_MARK) &&
        std::fwrite(MODEL_TAIL_TAG, 1, sizeof(MODEL_TAIL_TAG), file) == sizeof(MODEL_TAIL_TAG);
    // Buffered bytes may fail to reach the file only at closing, so that result counts too.
    // Closing stands first in the condition so that it also happens after a failed write.
    if (std::fclose(file) != 0 || !written) {
        LOGE("write DSP file failed");
        return false;
    }
    return true;
}

// All or nothing: every new file is placed beside its target first, the phrase file written
// beside the backed-up one; only when all are placed do they replace the installed set.
bool EnrollEngine::ReplaceEnrollModels()
{
    LOGI("replace Enroll Models enter, generated fst size:%{public}d", static_cast<int>(SCENE_MODEL_FILE_LIST.size()));
    mStagedFiles.clear();
    Speech::Utils::ReplacingFile phrase(mParams->mEnrollBackupPath + ENROLL_PHRASE_FILE);
    // Memory running out while staging must still put back what was moved.
    bool staged = CallNoThrow(LOG_TAG, "stage enroll models", false, [&]() -> bool {
        std::string fstDir = mParams->mWorkPath + ENROLL_FST_DIR;
        bool placed = true;
        for (size_t row = 0; row < SCENE_MODEL_FILE_LIST.size() && placed; ++row) {
            // The first file of a row stands for the whole set: if it is absent, the scene was not
            // generated and its installed files stay as they are.
            std::string graph = fstDir + SCENE_MODEL_FILE_LIST[row][0];
            if (FileUtil::FileExist(graph.c_str())) {
                placed = MoveTmpFst2Ap(static_cast<int>(row));
            }
        }
        return placed && ReplaceKws1Models() && BackupEnrollPcm(phrase);
    });
    // The phrase file goes in first: its last bytes reach the disk only now.
    if (staged && !phrase.Commit()) {
        LOGW("mv tmp enroll phrase to enrollAudioBackup fail");
        staged = false;
    }
    // No model or graph target has been replaced yet, so putting the moved files back restores the
    // work directory.
    if (!staged) {
        DiscardStaged();
        return false;
    }
    bool installed = true;
    // One failed replacement does not stop the loop: the other files are still installed and the
    // result is false.
    for (const StagedFile &file : mStagedFiles) {
        if (!Speech::Utils::ReplaceWithFile(file.temporary, file.target)) {
            LOGE("install %{public}s failed", file.target.c_str());
            RemoveIfExists(file.temporary);
            installed = false;
        }
    }
    mStagedFiles.clear();
    RemoveIfExists(mParams->mWorkPath + ENROLL_PHRASE_FILE);
    return installed;
}

// Moves origin beside target under a name of its own, where the installation finds it.
bool EnrollEngine::StageFile(const std::string &origin, const std::string &target)
{
    std::string temporary;
    // The temporary name is reserved before the move, so an existing file beside the target is not
    // overwritten.
    if (!Speech::Utils::ReserveBeside(target, temporary)) {
        return false;
    }
    // Listed before the move, so an exception after it still finds the file to put back.
    mStagedFiles.push_back({origin, temporary, target});
    if (!FileUtil::MoveFile(origin.c_str(), temporary.c_str())) {
        // After a failed move the entry has to go, or DiscardStaged would move the reserved file
        // over the origin.
        mStagedFiles.pop_back();
        RemoveIfExists(temporary);
        return false;
    }
    return true;
}

// A failed installation puts every moved file back and removes the ones it made.
void EnrollEngine::DiscardStaged()
{
    for (const StagedFile &file : mStagedFiles) {
        // An empty origin marks a file made during staging, which has nowhere to return to and is
        // deleted. A file that cannot be moved back is deleted as well.
        if (!file.origin.empty() && FileUtil::MoveFile(file.temporary.c_str(), file.origin.c_str())) {
            continue;
        }
        RemoveIfExists(file.temporary);
    }
    mStagedFiles.clear();
}

// Places one scene's set beside the installed one.
bool EnrollEngine::MoveTmpFst2Ap(int scene)
{
    if (scene < 0 || static_cast<size_t>(scene) >= SCENE_MODEL_FILE_LIST.size()) {
        return false;
    }
    const std::vector<std::string> &names = SCENE_MODEL_FILE_LIST[static_cast<size_t>(scene)];
    std::string fstDir = mParams->mWorkPath + ENROLL_FST_DIR;
    // Takes at most five names, fewer if the row is shorter. One missing file fails the scene and
    // with it the whole installation.
    for (int position = 0; position < FST_SET_FILES && position < static_cast<int>(names.size()); ++position) {
        const std::string &name = names[static_cast<size_t>(position)];
        if (!StageFile(fstDir + name, mParams->mLexiconPath + name)) {
            if (position == ADDR_MAP_POSITION) {
                LOGE("mv addr map fail");
            } else {
                LOGE("mv file %{public}d, %{public}d fail", scene, position);
            }
            return false;
        }
    }
    return true;
}

// Stages one DSP model, either joined from ready-made files or taken from the pruner's output in
// the work directory.
bool EnrollEngine::ReplaceKws1Models()
{
    if (mKws2Info->mNoPrune && mWakeupWordManager != nullptr) {
        if (!Speech::Utils::ReserveBeside(mParams->mDspModelPath, mStagedDspModel)) {
            LOGE("reserve staged dsp model failed");
            return false;
        }
        // Listed first, so a failed join removes the staged file with the rest.
        mStagedFiles.push_back({"", mStagedDspModel, mParams->mDspModelPath});
        return ConcatenateDspModels();
    }
    // A template written only in part would install a broken model.
    if (IsDtwEnable() && !WakeupUtils::ReWriteKws1Model(mParams->mWorkPath, mDtwTemplate)) {
        LOGE("rewrite kws1 model fail");
        return false;
    }
    // Comes after the template rewrite, which works on the model in the work directory; the move
    // takes that file away.
    if (!StageFile(mParams->mWorkPath + ENROLL_DSP_CONFIG_FILE, mParams->mDspModelPath)) {
        LOGE("mv dsp model fail");
        return false;
    }
    return true;
}

// Ready-made model files joined into the staged DSP model: base, codec, E2E models, tail.
bool EnrollEngine::ConcatenateDspModels()
{
    std::string base = mParams->mDspBaseModelDir + BASE_DSP_MODEL;
    std::string codec;
    GetCodecModelFile(codec);
    const std::string &staged = mStagedDspModel;
    // With a single command the codec model is the whole DSP model, without base or tail.
    if (!GetFeature(FEATURE_MULTI_CMDS)) {
        if (!FileUtil::CopyFile(codec.c_str(), staged.c_str())) {
            LOGW("Concatenate dsp model, copy codec only fail");
            return false;
        }
        return true;
    }
    // The copy has to come first, as it lays down the file the later models are joined to.
    if (!FileUtil::CopyFile(base.c_str(), staged.c_str())) {
        LOGW("Concatenate dsp model, get base file error");
        return false;
    }
    // Discards ids left by an earlier run and starts with the slots in use. English by default,
    // with AEC E2E on, ends with 0, 3, 4.
    mTailIds.clear();
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (GetPruneType(slot) != Speech::Utils::PRUNE_SKIP) {
            mTailIds.push_back(slot);
        }
    }
    // The order of these calls sets the order of the ids in the tail, so files and ids must change
    // together.
    if (!AppendCodecDspModel(codec) || !AppendE2EDspModel(FEATURE_AEC_DNN_E2E) ||
        !AppendE2EDspModel(FEATURE_DRV_DNN_E2E)) {
        return false;
    }
    return FillModelTail(staged);
}

// The first matching feature decides the file. Token optimization is tested before the 900-node
// feature because it requires that feature too; in the reverse order its file could not be chosen.
void EnrollEngine::GetCodecModelFile(std::string &out)
{
    const char *name = "/kws1_domainDict_24.dat";
    if (GetFeature(FEATURE_LP_DNN_E2E)) {
        name = "/kws1_domainDict_21.dat";
    } else if (IsSupportTokenOptimization()) {
        name = "/kws1_domainDict_25.dat";
    } else if (GetFeature(FEATURE_KWS_NODES_900)) {
        name = "/kws1_domainDict_22.dat";
    } else if (mKws2Info->mKwsNodes600) {
        name = "/kws1_domainDict_23.dat";
    }
    out = mParams->mDspBaseModelDir + name;
}

bool EnrollEngine::AppendCodecDspModel(std::string codec)
{
    if (!WakeupUtils::GenerateDspConfigFile(codec, mStagedDspModel)) {
        LOGW("Concatenate codec dsp model fail");
        return false;
    }
    return true;
}

// A feature that is turned off counts as success with nothing added, while one without a model
// file here is an error.
bool EnrollEngine::AppendE2EDspModel(int feature)
{
    const char *model = feature == FEATURE_AEC_DNN_E2E ? AEC_E2E_DSP_MODEL :
        feature == FEATURE_DRV_DNN_E2E ? DRV_E2E_DSP_MODEL : nullptr;
    if (model == nullptr) {
        return false;
    }
    if (!GetFeature(feature)) {
        return true;
    }
    if (!WakeupUtils::GenerateDspConfigFile(mParams->mDspBaseModelDir + model, mStagedDspModel)) {
        return false;
    }
    // The ids must match those in NORMAL_E2E_PASSES, so that pruned and joined models name their
    // sections alike.
    mTailIds.push_back(feature == FEATURE_AEC_DNN_E2E ? 4 : 5);
    return true;
}

// Removes what an enrolment left in the work directory; installed files are not touched.
void EnrollEngine::ClearModels()
{
    std::shared_ptr<WakeupEngineParams> params = Params();
    if (params == nullptr) {
        return;
    }
    const std::string &work = params->mWorkPath;
    (void)FileUtil::DeleteDir((work + ENROLL_FST_DIR).c_str(), 0);
    for (const char *name : {"addr_map.txt", "one.dat", ENROLL_PHRASE_FILE, ENROLL_DSP_CONFIG_FILE,
             ENROLL_DEBUG_PCM_FILE}) {
        RemoveIfExists(work + name);
    }
    // Backups are numbered from 1: a count of 3 removes numbers 1, 2 and 3. The count must not be
    // reset before this call, or those files stay behind.
    for (int32_t n = 1; n <= mAcceptedCount; ++n) {
        RemoveIfExists(work + ENROLL_BACKUP_PREFIX + std::to_string(n) + ENROLL_BACKUP_SUFFIX);
    }
}

}  // namespace Enroll
}  // namespace AudioEngine
