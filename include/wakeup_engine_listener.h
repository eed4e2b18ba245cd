#ifndef WAKEUP_ENGINE_LISTENER_H
#define WAKEUP_ENGINE_LISTENER_H

#include <memory>
#include <string>

namespace AudioEngine {
namespace Wakeup {

// What accompanies a continuous-report PCM handed to the host.
struct ReportPcmInfo {
    std::string mScore;
    std::string mReportType;
};

// Implemented by the host. Called from several library threads; see each operation.
class WakeupEngineListener {
public:
    // Numbered events (WakeupListenerEvent); text is null when there is none.
    virtual void OnEvent(int event, int param1, int param2, const char *text, float value) = 0;
    // Called on the keyword-spotting library's own thread, without any engine lock.
    virtual void SetAcceleration(bool on) = 0;
    // Kept for the host interface's layout; the library never calls these two.
    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    // Continuous-report PCM, called with the engine's lock held: do not call back into it.
    virtual void OnReportPcm(int type, const std::string &path, std::shared_ptr<unsigned char> data, int length,
        const ReportPcmInfo &info) = 0;
    // Declared last so the operations keep their slot order.
    virtual ~WakeupEngineListener() = default;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
