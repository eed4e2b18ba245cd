#ifndef TESTS_ENROLL_HOLDING_ENROLL_LISTENER_H
#define TESTS_ENROLL_HOLDING_ENROLL_LISTENER_H

#include <future>

#include "enroll/enroll_engine_fixture.h"

namespace WakeupTest {

// Holds the worker inside the delivery of a pass event until let go, so a test can act while the
// worker is known to be busy.
class HoldingEnrollListener : public RecordingEnrollListener {
public:
    void OnEvent(int event, int param1, int param2, const char *text, float value) override
    {
        RecordingEnrollListener::OnEvent(event, param1, param2, text, value);
        if (event == AudioEngine::Wakeup::ENROLL_EVENT_KWS2_PASS_3) {
            mHeld.set_value();
            mRelease.get_future().wait();
        }
    }

    std::promise<void> mHeld;
    std::promise<void> mRelease;
};

}  // namespace WakeupTest

#endif  // TESTS_ENROLL_HOLDING_ENROLL_LISTENER_H
