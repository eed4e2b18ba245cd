#ifndef WAKEUP_ENGINE_PARAMS_H
#define WAKEUP_ENGINE_PARAMS_H

#include <cstdint>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
// Where an engine's models and resources lie and what audio it will be fed. The checks
// rewrite the paths in place to their resolved real paths (directories end in "/"), whether
// they pass or not.
class WAKEUP_EXPORT WakeupEngineParams {
public:
    WakeupEngineParams() = default;
    WakeupEngineParams(const WakeupEngineParams &other) = default;
    WakeupEngineParams &operator=(const WakeupEngineParams &other) = default;
    ~WakeupEngineParams() = default;

    // Check of the wake-up and whisper engines; with noVpr the voice-print paths may be empty.
    bool checkRecognitionParams(bool noVpr);
    // Check of the enrolment engine: every path must resolve.
    bool checkEnrollParams();

    std::string mPhrase;
    std::string mDspBaseModelDir;
    std::string mCondictPath;
    std::string mDspModelPath;
    std::string mResPath;
    std::string mDictPath;
    std::string mLexiconPath;
    std::string mVprModelPath;
    std::string mVprDataPath;
    std::string mEnrollBackupPath;
    std::string mWorkPath;
    int32_t mFrameBytes = 0;
    int32_t mChannels = 0;
    int32_t mBitsPerSample = 0;
    int32_t mSampleRate = 0;
    uint64_t mVprContext = 0;

private:
    bool IsAudioFormatValid() const;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
