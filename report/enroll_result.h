#ifndef WAKEUP_REPORT_ENROLL_RESULT_H
#define WAKEUP_REPORT_ENROLL_RESULT_H

#include <json/json.h>

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// One enrolment step as the enrolment report records it.
struct EnrollResult {
    bool mAsrResult = false;     // the keyword step passed
    bool mVprOk = false;         // the voice print's code of the step was 0
    int32_t mAcceptedCount = 0;  // accepted utterances so far
    int32_t mFailedCount = 0;    // rejected utterances so far
    Json::Value mSnr;            // the utterance's signal-to-noise text
    bool mEncrypt = false;       // the PCM is stored through the key store
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
