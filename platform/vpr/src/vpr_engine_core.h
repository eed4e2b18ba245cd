#ifndef VPR_ENGINE_CORE_H
#define VPR_ENGINE_CORE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "answer_dispatcher.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Vpr {

// State and behaviour of one engine. Operations may come from any thread.
class VprEngineCore {
public:
    VprEngineCore(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source);

    int Init(const VprInitInfo &info);
    int SetParameter(const std::string &json);
    std::string GetParameter(const std::string &key) const noexcept;
    int Train(const VprPcmBufferList &buffers);
    int Commit(const std::string &text);
    int Prepare();
    int Verify(const VprPcmBufferList &buffers);
    int Learn(const std::string &json);
    int Cancel();

    VprEngineCore(const VprEngineCore &) = delete;
    VprEngineCore &operator=(const VprEngineCore &) = delete;

private:
    AnswerDispatcher mDispatcher;
};

}  // namespace Vpr
}  // namespace AudioEngine

#endif
