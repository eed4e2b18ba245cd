/*
 * Builds the enrolment parameters with each path derived from one root, so a test can keep them
 * inside its own directory; it only composes strings and creates nothing on disk.
 */
#ifndef WAKEUP_TEST_ENROLMENT_PARAMS_H
#define WAKEUP_TEST_ENROLMENT_PARAMS_H

#include <cstdint>
#include <string>

#include "wakeup_engine_params.h"

namespace WakeupTest {

// The host's record of an enrolment whose folders lie below root: mono 16 kHz audio in writes of
// frameBytes.
inline AudioEngine::Wakeup::WakeupEngineParams EnrolmentParamsBelow(const std::string &root,
    const std::string &phrase, uint32_t frameBytes)
{
    AudioEngine::Wakeup::WakeupEngineParams params;
    params.mPhrase = phrase;
    params.mDspBaseModelDir = root + "/dsp_base";
    params.mCondictPath = root + "/condict";
    params.mDspModelPath = root + "/dsp_model.bin";
    params.mResPath = root + "/res/";
    params.mDictPath = root + "/dict";
    params.mLexiconPath = root + "/lexicon";
    params.mVprModelPath = root + "/vpr_model";
    params.mVprDataPath = root + "/vpr_data";
    params.mEnrollBackupPath = root + "/backup";
    params.mWorkPath = root + "/work";
    // The value must fit int32_t. With the format below, a second of audio is 1 * 2 * 16000 =
    // 32000 bytes, so 640 bytes hold 20 ms.
    params.mFrameBytes = static_cast<int32_t>(frameBytes);
    params.mChannels = 1;
    params.mBitsPerSample = 16;
    params.mSampleRate = 16000;
    return params;
}

}  // namespace WakeupTest

#endif
