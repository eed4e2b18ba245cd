#ifndef WAKEUP_FUZZ_WAKEUP_PARAMS_H
#define WAKEUP_FUZZ_WAKEUP_PARAMS_H

#include <array>
#include <cstdint>
#include <string>

#include "wakeup_engine_params.h"

namespace WakeupFuzz {

// The wakeup_config.json the wake-up targets run with; GRADE_THRESHOLDS is its first threshold
// row, the borders of the voice-print confidence grades.
constexpr const char *WAKEUP_CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [3, 2, 1]},
    "SnrThrdForAsr": 8.0,
    "ConfidenceThres": [{"Text": "青穗青穗", "Threshold": [[0.1, 0.3, 0.5, 0.7], [0.2, 0.4, 0.6, 0.8]]}]
})";
constexpr std::array<float, 4> GRADE_THRESHOLDS {0.1f, 0.3f, 0.5f, 0.7f};

// The host's record of a wake-up engine whose folders are pathOf("res"), pathOf("lexicon"), ...:
// 16 kHz, 16-bit audio of the given channels in writes of frameBytes.
template <typename PathOf>
AudioEngine::Wakeup::WakeupEngineParams WakeupParamsIn(PathOf pathOf, const std::string &phrase, int32_t channels,
    int32_t frameBytes)
{
    AudioEngine::Wakeup::WakeupEngineParams params;
    params.mPhrase = phrase;
    params.mResPath = pathOf("res") + "/x";
    params.mLexiconPath = pathOf("lexicon");
    params.mVprModelPath = pathOf("vpr_model");
    params.mVprDataPath = pathOf("vpr_data");
    params.mWorkPath = pathOf("work") + "/";
    params.mEnrollBackupPath = pathOf("backup") + "/";
    params.mChannels = channels;
    params.mBitsPerSample = 16;
    params.mSampleRate = 16000;
    params.mFrameBytes = frameBytes;
    return params;
}

}  // namespace WakeupFuzz

#endif
