/*
 * Tracks the one verification that may be in flight with two flags and a kept buffer. Request
 * claims the slot or parks its buffer, TakeAnswer frees the slot or passes it to the parked
 * request, and EndRecognition disowns the pending answer.
 */
#include "engine/wakeup_engine_vpr_gate.h"

#include <utility>

namespace AudioEngine {
namespace Wakeup {

bool VprVerifyGate::Request(std::shared_ptr<Vpr::VprPcmBuffer> buffer)
{
    if (mAnswerOwed) {
        mKept = std::move(buffer);
        return false;
    }
    mAnswerOwed = true;
    mOwedToCurrent = true;
    return true;
}

VprVerifyGate::Answer VprVerifyGate::TakeAnswer(std::shared_ptr<Vpr::VprPcmBuffer> &release)
{
    release = nullptr;
    if (!mAnswerOwed) {
        return Answer::UNEXPECTED;
    }
    const Answer owner = mOwedToCurrent ? Answer::CURRENT : Answer::EARLIER;
    mAnswerOwed = false;
    mOwedToCurrent = false;
    if (mKept != nullptr) {
        release = std::move(mKept);
        mKept = nullptr;
        mAnswerOwed = true;
        mOwedToCurrent = true;
    }
    return owner;
}

void VprVerifyGate::EndRecognition()
{
    // mAnswerOwed stays set, so the late answer is still consumed, as EARLIER.
    mOwedToCurrent = false;
    mKept = nullptr;
}

}  // namespace Wakeup
}  // namespace AudioEngine
