// Set-up, start, stop and the pass-through operations of the wake-up keyword manager.
#include "kws/wakeup_kws2_manager.h"

#include <utility>

#include "config/constants/default_wakeup_word.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "kws/local_asr_engine_listener.h"
#include "self_def_wakeup_word_util.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupKws2Manager";
constexpr int DECODER_TYPE_CONFORMER = 6;
constexpr int DECODER_TYPE_NNET3 = 1;
constexpr int DECODER_TYPE_DEFAULT = 0;
// Outside the scenes with their own sensitivity table the library gets this fixed count.
constexpr int FIXED_UNCONF_PHONES = 2;
constexpr int MIN_LEVEL = 1;
// Follows the size of the count table, so a level accepted by IsKnownLevel is a valid index once
// MIN_LEVEL is subtracted.
constexpr int MAX_LEVEL = static_cast<int>(ASR_UNCONFIDENT_LEVEL_COUNT);

using Speech::Utils::FileUtil;
using Speech::Utils::MSG_SOURCE_KWS2;
using Speech::Utils::MessageQueue;

bool UsesLevelTableAtStart(int scene)
{
    return scene == MULTI_SCENE_NORMAL || scene == MULTI_SCENE_HIGH_POWER || scene == MULTI_SCENE_APP;
}

// Start leaves the DB norm setting alone in these scenes and passes 0 to EnableDBNorm in the
// others.
bool KeepsDbNormAtStart(int scene)
{
    return scene == MULTI_SCENE_HEADSET || scene == MULTI_SCENE_4 || scene == MULTI_SCENE_HIGH_POWER ||
        scene == MULTI_SCENE_APP;
}
}  // namespace

WakeupKws2Manager::~WakeupKws2Manager()
{
    Release();
}

// True before Init has created all three objects and again after Release; methods that dereference
// more than the adapter test it first.
bool WakeupKws2Manager::ParamsError() const
{
    return mKws2Adapter == nullptr || mKws2Info == nullptr || mDspInfo == nullptr;
}

std::string WakeupKws2Manager::OneKeyText(const std::string &key, const Json::Value &value)
{
    Json::Value root;
    root[key] = value;
    return root.toStyledString();
}

// Does no range check or clamping itself: the level must have passed IsKnownLevel and mKws2Info
// must exist. Level 1 reads element 0 and level 3 reads element 2.
int WakeupKws2Manager::UnconfidentPhones(int level) const
{
    return mKws2Info->mAsrUnconfidentPhonesNum[level - MIN_LEVEL];
}

// A level indexes the three configured counts; any other level is refused.
bool WakeupKws2Manager::IsKnownLevel(int level)
{
    if (level >= MIN_LEVEL && level <= MAX_LEVEL) {
        return true;
    }
    LOGW("sensibility level %{public}d is out of range", level);
    return false;
}

// May be called repeatedly, as the destructor does after an explicit Release. The engine is
// destroyed before the info objects are let go.
void WakeupKws2Manager::Release()
{
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->DestroyEngine();
        mKws2Adapter = nullptr;
    }
    mKws2Info = nullptr;
    mDspInfo = nullptr;
}

bool WakeupKws2Manager::Init(const FeaturesController &features, std::shared_ptr<WakeupEngineParams> params)
{
    mFeatures = features;
    mKws2Info = MakeSharedNoThrow<Kws2Info>();
    mKws2Adapter = MakeSharedNoThrow<Kws2Adapter>();
    mDspInfo = MakeSharedNoThrow<DspInfo>();
    if (ParamsError()) {
        LOGE("init error");
        return false;
    }
    // The info object has to be filled before InitParams receives it.
    mKws2Info->mFeatures = features.mFeatures;
    mKws2Info->mScene = MULTI_SCENE_NORMAL;
    mKws2Info->mIsDefaultPhrase = features.mIsDefaultPhrase;
    mKws2Info->mLanguage = features.mLanguage;
    mKws2Info->mLanguageDir = features.mArea;
    if (!mKws2Adapter->InitParams(std::move(params), mKws2Info)) {
        LOGE("kws2 init params failed");
        return false;
    }
    SetFlag(KWS2_INFO_DEFAULT_LANGUAGE, features.mLanguage == 0);
    // Read after InitParams, which was handed the same info object, and not from the features.
    SetFlag(KWS2_INFO_PCM_ENCRYPT, mKws2Info->mPcmEncrypt);
    return true;
}

// The caller has already checked the state and the non-null params. The scene comes from SetScene,
// which therefore has to run before ProcessInit for its value to count.
Json::Value WakeupKws2Manager::BuildInitJson(const std::shared_ptr<WakeupEngineParams> &shared) const
{
    const WakeupEngineParams &params = *shared;
    Json::Value root;
    root[KWS_SCENARIO_TYPE] = mKws2Adapter->ConvertToAsrScene(mScene);
    // The default language uses the resource path unchanged; another one uses its own
    // subdirectory, so /res with area xx becomes /res/xx/. The acoustic model below is taken from
    // mResPath in both cases.
    root[KWS_RES_PATH] = Flag(KWS2_INFO_DEFAULT_LANGUAGE) ? params.mResPath :
        params.mResPath + "/" + mKws2Info->mLanguageDir + "/";
    root[KWS_LEXICON_PATH] = params.mLexiconPath;
    root[KWS_ACOUSTICS_MODEL] = params.mResPath + WakeupConf::GetApAcousticModelBin();
    root[KWS_DATA_PATH] = params.mWorkPath;
    root[KWS_CHANNEL_CNT] = params.mChannels;
    root[KWS_SUPPORT_DECODER_COMPOSITE] = Feature(FEATURE_LP_DNN_E2E) || Feature(FEATURE_AEC_DNN_E2E) ||
        Feature(FEATURE_DTW_ENABLE) || Feature(FEATURE_DRV_DNN_E2E) || mFeatures.Kws2SupportE2E();
    root[KWS_SUPPORT_E2E] = mFeatures.Kws2SupportE2E();
    root[KWS_PALTFORM_FEATURE] = Feature(FEATURE_THIRD_PLATFORM);
    root[KWS_DECODER_TYPE] = GetKws2DecoderType(shared);
    // Without the user configuration file the key is left out altogether, which is not the same as
    // sending false.
    if (FileUtil::FileExist((params.mResPath + WAKEUP_CONFIG_USER_FILE).c_str())) {
        root[KWS_USER_DEFINED] = params.mPhrase != DEFAULT_WAKEUP_WORD;
    }
    return root;
}

// Needs a successful Init. The queue and the host's listener are moved into the callback object
// that the engine is given, so the manager keeps no reference of its own.
bool WakeupKws2Manager::ProcessInit(const FeaturesController &features, std::shared_ptr<WakeupEngineParams> params,
    std::shared_ptr<MessageQueue> queue, std::shared_ptr<WakeupEngineListener> listener)
{
    if (ParamsError() || params == nullptr) {
        LOGE("process init fail, state error");
        return false;
    }
    // Must precede BuildInitJson, which reads the feature switches from this member.
    mFeatures = features;
    Json::Value root = BuildInitJson(params);
    auto asrListener = MakeSharedNoThrow<LocalAsrEngineListener>(std::move(queue), MSG_SOURCE_KWS2,
        std::move(listener));
    if (asrListener == nullptr) {
        return false;
    }
    return mKws2Adapter->InitEngine(root.toStyledString(), asrListener) == 0;
}

// The conformer feature wins over nnet3, but only for the default wake-up word. With a custom
// phrase or null params the nnet3 feature decides, and without it the default type is used.
int WakeupKws2Manager::GetKws2DecoderType(std::shared_ptr<WakeupEngineParams> params) const
{
    if (Feature(FEATURE_CONFORMER_ENABLE) && params != nullptr && params->mPhrase == DEFAULT_WAKEUP_WORD) {
        return DECODER_TYPE_CONFORMER;
    }
    return Feature(FEATURE_NNET3_ENABLE) ? DECODER_TYPE_NNET3 : DECODER_TYPE_DEFAULT;
}

bool WakeupKws2Manager::CheckPhrase()
{
    if (ParamsError()) {
        LOGE("check phrase fail, state error");
        return false;
    }
    return mKws2Adapter->CheckPhraseValid(mKws2Info) == 0;
}

// The level must be in range, because the table lookup does not check it.
Json::Value WakeupKws2Manager::BuildStartJson(int level) const
{
    Json::Value root;
    root[KWS_SCENARIO_TYPE] = mKws2Adapter->ConvertToAsrScene(mScene);
    root[KWS_HALF_MODEL] = mKws2Info->mHalfModel;
    root[KWS_LANGUAGE_TYPE] = mFeatures.mLanguage;
    if (UsesLevelTableAtStart(mScene)) {
        root[KWS_UNCONF_PHONE_NUM] = UnconfidentPhones(level);
    } else {
        root[KWS_UNCONF_PHONE_NUM] = FIXED_UNCONF_PHONES;
        root[KWS_UNCONF_PHONE_NUM_RELATIVE] = FIXED_UNCONF_PHONES;
    }
    root[KWS_NATIVE_BIND] = Feature(FEATURE_SCREENOFF) && Feature(FEATURE_NATIVE_BIND);
    return root;
}

// Clears what the last recognition left behind, then applies DB norm and skip mode before
// StartRecognize, so that the new recognition begins with them.
void WakeupKws2Manager::Start(const FeaturesController &features, int level)
{
    if (ParamsError()) {
        LOGE("start fail, state error");
        return;
    }
    mFeatures = features;
    mStreamBytes = 0;
    mBorderPassDone = false;
    mNeedBorderPass = false;
    // Clears just the flags of the decoder choice. The default-language and encryption flags are
    // set in Init and have to survive each Start.
    for (Kws2InfoType type : {KWS2_INFO_LP_NORMAL, KWS2_INFO_LP_AEC, KWS2_INFO_E2E, KWS2_INFO_COMPOSITE}) {
        SetFlag(type, false);
    }
    if (!KeepsDbNormAtStart(mScene)) {
        mKws2Adapter->EnableDBNorm(0);
    }
    // An unknown level keeps the previous one, which is 2 until a valid level arrives, so
    // BuildStartJson still gets a usable index.
    if (IsKnownLevel(level)) {
        mSensibility = level;
    }
    mKws2Adapter->EnableSkipFrameMode(mKws2Info->mSkipFrame);
    mKws2Adapter->StartRecognize(BuildStartJson(mSensibility).toStyledString());
}

void WakeupKws2Manager::Cancel()
{
    if (!ParamsError()) {
        mKws2Adapter->CancelRecognize();
    }
}

void WakeupKws2Manager::Stop()
{
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->StopRecognize();
    }
}

// A deferred value is only stored and takes effect when Start or HandleGetBorder next passes it
// on; otherwise the adapter is switched at once.
void WakeupKws2Manager::SetSkip(bool skip, bool deferred)
{
    if (ParamsError()) {
        return;
    }
    if (deferred) {
        mKws2Info->mSkipFrame = skip;
    } else {
        mKws2Adapter->EnableSkipFrameMode(skip);
    }
}

// Changes the adapter's setting without storing the level in mSensibility, so a later Start works
// from its own level.
void WakeupKws2Manager::SetAsrSensibility(int level)
{
    if (mKws2Info == nullptr || mKws2Adapter == nullptr || !IsKnownLevel(level)) {
        return;
    }
    // Narrower than the choice at start: the high-power scene reads the table in BuildStartJson
    // but gets the fixed count here.
    bool ownTable = mScene == MULTI_SCENE_NORMAL || mScene == MULTI_SCENE_APP;
    mKws2Adapter->SetSensibility(ownTable ? UnconfidentPhones(level) : FIXED_UNCONF_PHONES);
}

void WakeupKws2Manager::SetSupportUnconfWord(bool on)
{
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->SetDecoderExtInfo(OneKeyText(KWS_UNCONFIDENT_WORD, on));
    }
}

void WakeupKws2Manager::SetJsonParams(const std::string &json)
{
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->SetJsonParams(json);
    }
}

void WakeupKws2Manager::SetCloudSwitch(bool on)
{
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->SetCloudSwitch(OneKeyText(KWS_CLOUD_SWITCH, on));
    }
}

// Without an adapter the result is null and len is not written, so test the pointer before using
// the length.
std::shared_ptr<uint8_t> WakeupKws2Manager::GetCloudReportData(unsigned int decoderId, int channel, int &len)
{
    return mKws2Adapter == nullptr ? nullptr : mKws2Adapter->GetCloudReportData(decoderId, channel, len);
}

// Makes no state check of its own, since UpdateLexicon and GenLexicon refuse null params, info or
// adapter.
bool WakeupKws2Manager::UpdateKws2Lexicon(const std::string &word, std::shared_ptr<WakeupEngineParams> params)
{
    SelfDefWakeupWordUtil util;
    if (util.UpdateLexicon(mScene, word, mKws2Adapter, std::move(params), mKws2Info) != 0) {
        LOGE("update lexicon failed");
        return false;
    }
    return true;
}

bool WakeupKws2Manager::GetKws2Info(Kws2InfoType type) const
{
    // The enum's underlying type is int, so a caller may pass a value outside the named ones; both
    // bounds are tested before the array is indexed.
    return type >= 0 && static_cast<size_t>(type) < KWS2_INFO_COUNT && mKws2Flags[type];
}
} // namespace Wakeup
} // namespace AudioEngine
