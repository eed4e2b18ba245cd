/*
 * Fills the engine parameters from the parsed options, using one resource directory for each
 * read-only path, and converts the time-out.
 */
#include "demo_params.h"

#include "demo_audio.h"

namespace WakeupDemo {
namespace {
const char *const DEFAULT_PHRASE = "\xE9\x9D\x92\xE7\xA9\x97\xE9\x9D\x92\xE7\xA9\x97";
}  // namespace

AudioEngine::Wakeup::WakeupEngineParams BaseParams(const DemoOptions &options)
{
    AudioEngine::Wakeup::WakeupEngineParams params;
    const std::string &resources = options.resources;
    params.mPhrase = options.phrase.empty() ? DEFAULT_PHRASE : options.phrase;
    // Without the slash, "/a/res" would be cut to "/a".
    params.mResPath = resources + "/";  // Init cuts the path at its last "/"
    params.mCondictPath = resources;
    params.mDictPath = resources;
    params.mDspBaseModelDir = resources;
    params.mDspModelPath = resources;
    params.mVprModelPath = resources;
    params.mChannels = 1;
    params.mBitsPerSample = 16;
    params.mSampleRate = SAMPLE_RATE;
    params.mFrameBytes = WRITE_BYTES;
    return params;
}

std::chrono::milliseconds AnswerTimeout(const DemoOptions &options)
{
    // The cast drops fractions of a millisecond; the parser's minimum of 0.001 seconds still gives
    // 1 ms, not zero.
    return std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000.0));
}

}  // namespace WakeupDemo
