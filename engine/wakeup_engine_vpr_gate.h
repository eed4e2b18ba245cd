#ifndef WAKEUP_ENGINE_VPR_GATE_H
#define WAKEUP_ENGINE_VPR_GATE_H

#include <memory>

namespace AudioEngine {
namespace Vpr {
struct VprPcmBuffer;
}  // namespace Vpr

namespace Wakeup {
// Which recognition a voice-print verification answer belongs to. The library answers every
// Verify exactly once and its answer names no request; nothing promises that answers keep the
// order of the calls or that Cancel withdraws one. So at most one Verify is in flight: an answer
// always belongs to the one outstanding Verify, and a recognition that wants to verify while an
// earlier recognition's answer is still owed keeps its request until that answer came.
//
// Rules:
//  - Request: nothing owed -> send now, the answer is owed to the running recognition;
//    an answer owed -> the request is kept (a second request replaces the first).
//  - TakeAnswer: nothing owed -> UNEXPECTED. Otherwise the answer is CURRENT when it is owed to
//    the running recognition, EARLIER when that recognition has ended; a kept request is then
//    handed out to be sent and its answer becomes owed to the running recognition.
//  - EndRecognition (cancel, reset, the start of the next recognition): an answer still owed
//    belongs to no running recognition any more, and a kept request is dropped unsent.
// A lost answer keeps the gate waiting: a later verification is then held, never misattributed.
class VprVerifyGate {
public:
    enum class Answer { CURRENT, EARLIER, UNEXPECTED };

    // True when buffer is to be sent now; false when it was kept.
    bool Request(std::shared_ptr<Vpr::VprPcmBuffer> buffer);
    // Whose answer arrived; release receives the kept request to send now, or null.
    Answer TakeAnswer(std::shared_ptr<Vpr::VprPcmBuffer> &release);
    void EndRecognition();

    bool AnswerOwed() const { return mAnswerOwed; }
    bool HasKeptRequest() const { return mKept != nullptr; }

private:
    bool mAnswerOwed = false;
    bool mOwedToCurrent = false;
    std::shared_ptr<Vpr::VprPcmBuffer> mKept;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
