/*
 * Checks a parameter set before recognition or enrolment uses it. Both checks first overwrite the
 * path members with their resolved form and then test them for emptiness, so the object stays
 * changed even when the answer is false. The audio format passes with 1 to 6 channels of 16-bit
 * samples at 16000 Hz and a positive frame size.
 */
#include "wakeup_engine_params.h"

#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX Params";

constexpr int32_t MIN_CHANNELS = 1;
constexpr int32_t MAX_CHANNELS = 6;
constexpr int32_t BITS_PER_SAMPLE = 16;
constexpr int32_t SAMPLE_RATE = 16000;

using AudioEngine::Speech::Utils::FileUtil;

void Resolve(std::string &path)
{
    path = FileUtil::GetRealPath(path);
}

// Hands the verdict back so that a check can log and return in one step; the message is the same
// whichever test failed.
bool Report(bool valid)
{
    if (!valid) {
        LOGE("invalid params!");
    }
    return valid;
}
} // namespace

bool WakeupEngineParams::IsAudioFormatValid() const
{
    return mChannels >= MIN_CHANNELS && mChannels <= MAX_CHANNELS && mBitsPerSample == BITS_PER_SAMPLE &&
        mSampleRate == SAMPLE_RATE && mFrameBytes > 0;
}

bool WakeupEngineParams::checkRecognitionParams(bool noVpr)
{
    // The voice-print paths are resolved even when they are not required.
    Resolve(mVprModelPath);
    Resolve(mVprDataPath);
    Resolve(mResPath);
    Resolve(mLexiconPath);

    bool pathsValid = !mPhrase.empty() && !mResPath.empty() && !mLexiconPath.empty();
    // With noVpr set, empty voice-print paths are accepted.
    bool vprValid = noVpr || (!mVprModelPath.empty() && !mVprDataPath.empty());
    return Report(pathsValid && vprValid && IsAudioFormatValid());
}

bool WakeupEngineParams::checkEnrollParams()
{
    Resolve(mDspBaseModelDir);
    Resolve(mCondictPath);
    // The DSP model is the file enrolment is about to write: a missing one keeps its path.
    if (FileUtil::FileExist(mDspModelPath.c_str())) {
        Resolve(mDspModelPath);
    }
    for (std::string *path : {&mResPath, &mDictPath, &mLexiconPath, &mVprModelPath, &mVprDataPath,
             &mEnrollBackupPath, &mWorkPath}) {
        Resolve(*path);
    }

    bool pathsValid = true;
    // mPhrase joins the emptiness test but is not resolved above, since it holds a phrase and not
    // a path.
    for (const std::string *path : {&mPhrase, &mDspBaseModelDir, &mCondictPath, &mDspModelPath, &mResPath,
             &mDictPath, &mLexiconPath, &mVprModelPath, &mVprDataPath, &mEnrollBackupPath, &mWorkPath}) {
        pathsValid = pathsValid && !path->empty();
    }
    return Report(pathsValid && IsAudioFormatValid());
}
} // namespace Wakeup
} // namespace AudioEngine
