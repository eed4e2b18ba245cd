#ifndef WAKEUP_FUZZ_WAKEUP_PARAMS_H
#define WAKEUP_FUZZ_WAKEUP_PARAMS_H

#include <cstdint>
#include <string>

#include "wakeup_engine_params.h"

namespace WakeupFuzz {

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
