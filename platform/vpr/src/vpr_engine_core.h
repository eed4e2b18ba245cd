#ifndef VPR_ENGINE_CORE_H
#define VPR_ENGINE_CORE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "answer_dispatcher.h"
#include "default_voice_print.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Vpr {

// State and behaviour of one engine. Operations may come from any thread and never throw;
// answers leave from the dispatcher's thread, never from the caller's.
class VprEngineCore {
public:
    VprEngineCore(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source);
    ~VprEngineCore();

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
    void Answer(uint32_t what, int32_t arg1, const std::string &text = "");
    // answerArg and answerText: the answer queued for the call, when it has one.
    void RecordText(const char *operation, const std::string &text, int32_t answerArg = 0) const;
    void RecordBuffers(const char *operation, const VprPcmBufferList &buffers, int32_t answerArg = 0,
        const std::string &answerText = "") const;
    std::string DefaultParameter(const std::string &key) const;

    std::shared_ptr<AnswerDispatcher> mDispatcher;
    int32_t mSource;
    uint32_t mSerial;
    mutable std::mutex mLock;  // guards mVoicePrint
    DefaultVoicePrint mVoicePrint;
};

}  // namespace Vpr
}  // namespace AudioEngine

#endif
