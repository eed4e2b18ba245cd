#ifndef WAKEUP_CONFIG_KWS2_INFO_H
#define WAKEUP_CONFIG_KWS2_INFO_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/multi_scene_type.h"
#include "wakeup_features.h"
#include "wakeup_word_info.h"

namespace AudioEngine {
namespace Wakeup {
// Sensitivity levels 1 to 3 own one element each.
constexpr size_t ASR_UNCONFIDENT_LEVEL_COUNT = 3;
// Pruning passes 0 to 3 of the enrolment.
constexpr size_t PRUNE_PASS_COUNT = 4;

constexpr int32_t PRUNE_TYPE_UNSET = -1;
constexpr int32_t NNET_TYPE_DEFAULT = 3;

// Keyword-spotting parameters of one engine, shared by pointer among its components.
// The defaults hold until the configuration is read; writers overwrite single fields.
struct Kws2Info {
    bool mSkipFrame = false;
    bool mHalfModel = false;
    bool mNoPrune = false;
    bool mKwsNodes600 = false;
    bool mAecSlide = false;
    bool mPcmEncrypt = false;
    bool mEngNasModel = false;
    bool mBinphoneModel = false;
    std::array<bool, FEATURE_COUNT> mFeatures {};
    std::vector<float> mE2ERecognition;
    std::array<int32_t, ASR_UNCONFIDENT_LEVEL_COUNT> mAsrUnconfidentPhonesNum {};
    float mEnrollSnrThrd = 0.0F;
    int32_t mScene = MULTI_SCENE_NORMAL;
    std::vector<std::string> mPhrases;
    bool mIsDefaultPhrase = false;
    std::array<WakeupWordInfo, MULTI_SCENE_COUNT> mWakeupWordInfos {};
    int32_t mLanguage = 0;
    std::vector<float> mEnrollLoudParams;
    int32_t mEnrollSilThrd = 0;
    bool mInsertSil = true;
    std::string mCmdList;
    bool mInsertSilForEnroll = true;
    bool mInsertSilForRecognize = false;
    std::string mLanguageDir = "DEFAULT";
    std::array<int32_t, PRUNE_PASS_COUNT> mPruneType {PRUNE_TYPE_UNSET, PRUNE_TYPE_UNSET, PRUNE_TYPE_UNSET,
        PRUNE_TYPE_UNSET};
    bool mGetSnrBeforeAsr = false;
    bool mAecGetSnrBeforeAsr = false;
    std::vector<std::vector<int32_t>> mAsrWhiteList;
    float mSnrThrdForAsr = 0.0F;
    float mAecSnrThrdForAsr = 0.0F;
    int32_t mEnrollFstIndex = -1;
    int32_t mNnetType = NNET_TYPE_DEFAULT;
    int32_t mNnet3Off = 1;
    std::string mUserWord;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
