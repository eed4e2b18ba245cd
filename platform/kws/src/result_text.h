#ifndef KWS_RESULT_TEXT_H
#define KWS_RESULT_TEXT_H

#include <string>

#include "voice_activity_detector.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// The result JSON of a recognition: "wakeup" with the phrase, a score rising with the
// segment's signal-to-noise ratio and its borders, or "no_speech". An enrolment's result also
// carries a pinyin, phone ids derived from the phrase (two or more) and a score list.
std::string MakeResultText(const SpeechSegment &segment, const std::string &phrase, bool enrolment);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
