/*
 * Translates wake-up settings and lexicon requests into the JSON texts and LexiconInfo records
 * that a LocalAsrEngine takes. Parameter setters go through SendText, most of them by way of
 * SendOneKey, while audio and recognition control are forwarded directly. InitEngine supplies
 * mEngine and InitParams supplies mParams; the phrase and lexicon calls need both.
 * CheckPhraseValid may rewrite the phrase in the shared parameter record, and a later
 * UpdateLexiconSync builds from that rewritten phrase.
 */
#include "kws/kws2_adapter.h"

#include <utility>

#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "phone_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX Kws2Adapter";
constexpr int ASR_SCENE_OFFSET = 401;
constexpr int ERR_CREATE_ENGINE = -3;
constexpr int ERR_PHRASE = -1;
constexpr size_t MAX_PHRASE_BYTES = 300;
constexpr int32_t LANGUAGE_WITH_OWN_DIR = 1;
const std::string CONDICT_SUB_DIR = "/condict/";
}  // namespace

using Speech::Asr::LexiconInfo;
using Speech::Asr::LocalAsrEngine;
using Speech::Utils::PhoneUtil;

int Kws2Adapter::InitEngine(std::string json, std::shared_ptr<Speech::Asr::AsrEngineListener> listener)
{
    // The assignment drops the adapter's reference to a previous engine, so if creation fails the
    // adapter is left without one and its calls do nothing.
    mEngine = MakeSharedNoThrow<LocalAsrEngine>();
    if (mEngine == nullptr) {
        LOGE("Create asr engine failed, no memory");
        return ERR_CREATE_ENGINE;
    }
    // The listener is registered before Init so that a notification raised by initialisation
    // already has a receiver.
    mEngine->SetListener(std::move(listener));
    if (mEngine->Init(json) != 0) {
        LOGE("Asr init failed");
        return ERR_CREATE_ENGINE;
    }
    return 0;
}

void Kws2Adapter::SendText(const std::string &text) const
{
    // The engine's answer is discarded, so callers of the setters learn neither of a refused text
    // nor of a missing engine.
    if (mEngine != nullptr) {
        (void)mEngine->SetParameter(text);
    }
}

void Kws2Adapter::SendOneKey(const std::string &key, const Json::Value &value) const
{
    Json::Value root;
    root[key] = value;
    SendText(root.toStyledString());
}

void Kws2Adapter::EnableDBNorm(unsigned short value)
{
    SendOneKey(KWS_ENABLE_DBNORM, Json::Value(static_cast<int>(value)));
}

void Kws2Adapter::EnableSkipFrameMode(bool on)
{
    SendOneKey(KWS_SKIP_FRAME, Json::Value(on));
}

void Kws2Adapter::SetScoreJudgeParams(std::vector<float> &values)
{
    Json::Value root;
    for (float value : values) {
        // The first append turns the null member into an array, and the values keep their order.
        // Widening to double keeps the exact float value, so 0.1f is sent as about 0.100000001.
        root[KWS_SCORE_JUDGE_PARAMS].append(static_cast<double>(value));
    }
    SendText(root.toStyledString());
}

void Kws2Adapter::ReloadFst()
{
    SendOneKey(KWS_RELOAD_LEXICON, Json::Value(true));
}

void Kws2Adapter::UpdateRunParams(const Json::Value &value) const
{
    SendOneKey(KWS_UPDATE_RUN_PARAMS, value);
}

void Kws2Adapter::SetDecoderMode(int mode)
{
    SendOneKey(KWS_DECODER_MODE, Json::Value(mode));
}

void Kws2Adapter::SetSensibility(int count)
{
    SendOneKey(KWS_UNCONF_PHONE_NUM, Json::Value(count));
}

void Kws2Adapter::SetDecoderExtInfo(std::string json)
{
    SendText(json);
}

void Kws2Adapter::SetJsonParams(const std::string &json)
{
    SendText(json);
}

void Kws2Adapter::SetCloudSwitch(const std::string &json)
{
    SendText(json);
}

void Kws2Adapter::StartRecognize(std::string json)
{
    if (mEngine != nullptr) {
        (void)mEngine->StartRecognize(std::move(json));
    }
}

int Kws2Adapter::WriteAudio(unsigned char *data, int len, int offset, int count)
{
    return mEngine == nullptr ? 0 : mEngine->WriteAudio(data, len, offset, count);
}

void Kws2Adapter::SetBufferEnd()
{
    // A write with count 0 marks the end. The byte only provides a valid pointer and a length of
    // 1; it lies outside the empty range and is not audio.
    unsigned char endMark[1] = {0};
    (void)WriteAudio(endMark, 1, 0, 0);
}

void Kws2Adapter::CancelRecognize()
{
    if (mEngine != nullptr) {
        mEngine->CancelRecognize();
    }
}

void Kws2Adapter::StopRecognize()
{
    if (mEngine != nullptr) {
        mEngine->StopRecognize();
    }
}

void Kws2Adapter::CancelUpdateLexicon()
{
    if (mEngine != nullptr) {
        mEngine->CancelUpdateLexicon();
    }
}

void Kws2Adapter::DestroyEngine()
{
    if (mEngine != nullptr) {
        // The pointer is kept, so later calls still go to this same engine object until InitEngine
        // replaces it.
        mEngine->DestroyEngine();
    }
}

// The fields both the phrase check and the lexicon build fill alike.
LexiconInfo Kws2Adapter::MakeLexiconInfo(const Kws2Info &info) const
{
    bool confUpgrade = info.mFeatures[FEATURE_CONF_UPGRADE];
    bool unencrypted = info.mFeatures[FEATURE_UNENCRYPTED];
    LexiconInfo lexicon;
    // mParams is used without a test here; both callers check it for null first.
    lexicon.mAcousticModel = mParams->mResPath + WakeupConf::GetApAcousticModelBin();
    lexicon.mFstDir = mParams->mWorkPath + AP_FST_DIR;
    lexicon.mUserDataDir = mParams->mWorkPath;
    lexicon.mPhrase = mParams->mPhrase;
    lexicon.mEnabled = true;
    lexicon.mConfUpgrade = confUpgrade;
    lexicon.mKwsNodes900 = info.mFeatures[FEATURE_KWS_NODES_900];
    // False only when the conf-upgrade feature is on and the unencrypted feature is off; the other
    // three combinations give true.
    lexicon.mPlainModel = unencrypted || !confUpgrade;
    return lexicon;
}

int Kws2Adapter::CheckPhraseValid(std::shared_ptr<Kws2Info> info)
{
    if (mParams == nullptr || info == nullptr) {
        LOGE("invalid params");
        return ERR_PHRASE;
    }
    // Returns before the phrase is measured or rewritten, so a default phrase stays exactly as it
    // was given.
    if (info->mIsDefaultPhrase) {
        return 0;
    }
    // The limit applies to the bytes of the phrase as received, before the rewriting below can
    // change its length.
    if (mParams->mPhrase.size() > MAX_PHRASE_BYTES) {
        LOGE("wakeup phrase size %{public}u, not support", static_cast<unsigned int>(mParams->mPhrase.size()));
        return ERR_PHRASE;
    }
    // The shared record itself is changed, and before MakeLexiconInfo copies the phrase, so the
    // engine checks the rewritten text. The engine test comes later, so the phrase is rewritten
    // even when the call then fails for want of an engine.
    PhoneUtil::MapLetterOrDigit2Chn(mParams->mPhrase);
    PhoneUtil::TrimNonChn(mParams->mPhrase);
    LexiconInfo lexicon = MakeLexiconInfo(*info);
    lexicon.mResPath = mParams->mDictPath;
    lexicon.mCmdList = info->mFeatures[FEATURE_MULTI_CMDS] ? WakeupConf::GetCmdListNormal() : WakeupConf::GetCmdList();
    if (mEngine == nullptr) {
        return ERR_PHRASE;
    }
    int result = mEngine->CheckPhraseValid(lexicon);
    // The engine may shorten the phrase in the record it was handed; a different size is taken as
    // the sign of that. An empty phrase is ignored so that it cannot wipe the stored one. The cut
    // does not alter the returned result.
    if (!lexicon.mPhrase.empty() && lexicon.mPhrase.size() != mParams->mPhrase.size()) {
        LOGW("too many phones, wake up words are cut");
        mParams->mPhrase = lexicon.mPhrase;
    }
    return result;
}

bool Kws2Adapter::UpdateLexiconSync(std::shared_ptr<Kws2Info> info)
{
    if (mParams == nullptr || info == nullptr) {
        return false;
    }
    LexiconInfo lexicon = MakeLexiconInfo(*info);
    lexicon.mResPath = GetResPath(info);
    // Replaces the directory that MakeLexiconInfo has set, so it has to come after that call.
    if (info->mScene == MULTI_SCENE_HIGH_POWER) {
        lexicon.mFstDir = mParams->mLexiconPath;
    }
    lexicon.mCmdList = info->mCmdList;
    lexicon.mPhrases = info->mPhrases;
    lexicon.mAsrScene = ConvertToAsrScene(info->mScene);
    lexicon.mLanguage = info->mLanguage;
    lexicon.mInsertSil = info->mInsertSil;
    lexicon.mLanguageDir = info->mLanguageDir;
    lexicon.mUnencrypted = info->mFeatures[FEATURE_UNENCRYPTED];
    lexicon.mEnrollFstIndex = info->mEnrollFstIndex;
    lexicon.mNnetType = info->mNnetType;
    lexicon.mNnet3Off = info->mNnet3Off;
    lexicon.mUserWord = info->mUserWord;
    return mEngine != nullptr && mEngine->UpdateLexiconSync(lexicon);
}

std::string Kws2Adapter::GetResPath(std::shared_ptr<Kws2Info> info)
{
    if (mParams == nullptr || info == nullptr) {
        return "";
    }
    if (info->mLanguage == LANGUAGE_WITH_OWN_DIR) {
        // The subdirectory constant carries its own slashes: a resource path "/res" and a language
        // directory "xx" give "/res/xx/condict/".
        return mParams->mResPath + "/" + info->mLanguageDir + CONDICT_SUB_DIR;
    }
    return mParams->mDictPath;
}

int Kws2Adapter::ConvertToAsrScene(int scene) const
{
    // High power, scene 6, becomes 6 + 401 = 407.
    return scene + ASR_SCENE_OFFSET;
}

std::shared_ptr<uint8_t> Kws2Adapter::GetCloudReportData(unsigned int decoderId, int channel, int &len)
{
    return mEngine == nullptr ? nullptr : mEngine->GetCloudReportData(decoderId, channel, len);
}

}  // namespace Wakeup
}  // namespace AudioEngine
