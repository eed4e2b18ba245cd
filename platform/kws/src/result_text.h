#ifndef KWS_RESULT_TEXT_H
#define KWS_RESULT_TEXT_H

#include <string>

#include "voice_activity_detector.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// The result JSON of a recognition: "wakeup" with the phrase, a score rising with the
// segment's signal-to-noise ratio and its borders, or "no_speech".
std::string MakeResultText(const SpeechSegment &segment, const std::string &phrase);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
