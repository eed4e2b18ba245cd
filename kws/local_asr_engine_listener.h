#ifndef WAKEUP_LOCAL_ASR_ENGINE_LISTENER_H
#define WAKEUP_LOCAL_ASR_ENGINE_LISTENER_H

#include <cstdint>
#include <memory>
#include <string>

#include "local_asr_engine.h"
#include "message_queue.h"
#include "wakeup_engine_listener.h"

namespace AudioEngine {
namespace Wakeup {

// The keyword-spotting engine's callback object. Runs on the engine's threads: each
// notification becomes one message posted without blocking to the owning engine's queue.
class LocalAsrEngineListener : public Speech::Asr::AsrEngineListener {
public:
    LocalAsrEngineListener(std::shared_ptr<Speech::Utils::MessageQueue> queue, int source,
        std::shared_ptr<WakeupEngineListener> listener = nullptr);
    ~LocalAsrEngineListener() override;

    void Notify(int type, int first, int second, const std::string &text) override;
    // Passed straight to the host's listener, on the calling thread.
    void SetAcceleration(bool on) override;

private:
    int32_t mSource;
    std::shared_ptr<WakeupEngineListener> mListener;
    std::shared_ptr<Speech::Utils::MessageQueue> mMsgQueue;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
