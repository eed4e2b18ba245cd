#ifndef WAKEUP_REDUCE_NOISE_H
#define WAKEUP_REDUCE_NOISE_H

#include <memory>

namespace AudioEngine {
namespace SpeechUtils {

// Noise reduction in place over every whole 320-sample frame of 16 kHz PCM, with the parameters
// of g_anrAecNv; the last samples % 320 samples are left as they are.
// The output lags its input by one frame: the first frame comes out near silence and the input
// of the last whole frame never reaches the output.
// The one frame is passed as microphone and as echo reference, so a table with echo mode 1 or 3
// makes the echo canceller remove the speech itself. Each reference is a copy of the frame, so
// the reference selector (g_anrAecNv[1], 3 summing both references) never alters the microphone
// and, with the echo canceller off, never changes the output.
// Serialised with every other user of the signal chain; safe to call from any thread.
void ReduceNoise(std::shared_ptr<short> pcm, unsigned samples);

}  // namespace SpeechUtils
}  // namespace AudioEngine

#endif
