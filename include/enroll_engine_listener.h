#ifndef WAKEUP_ENROLL_ENGINE_LISTENER_H
#define WAKEUP_ENROLL_ENGINE_LISTENER_H

namespace AudioEngine {
namespace Enroll {

// Implemented by the host. Called from the enrolment worker without the engine lock, except
// the report-directory event, which comes with the lock held: do not call back into the engine
// from that one.
class EnrollEngineListener {
public:
    // Numbered events (EnrollListenerEvent); text is never null (empty when there is none).
    virtual void OnEvent(int event, int param1, int param2, const char *text, float value) = 0;
    // Declared last so that OnEvent keeps the first slot.
    virtual ~EnrollEngineListener() = default;
};

}  // namespace Enroll
}  // namespace AudioEngine

#endif
