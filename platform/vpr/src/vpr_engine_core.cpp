#include "vpr_engine_core.h"

#include <utility>

#include "wakeup_engine_types.h"

namespace AudioEngine {
namespace Vpr {

using namespace AudioEngine::Wakeup;

VprEngineCore::VprEngineCore(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source)
    : mDispatcher(std::move(queue), source)
{
}

int VprEngineCore::Init(const VprInitInfo &) { return 0; }
int VprEngineCore::SetParameter(const std::string &) { return 0; }

std::string VprEngineCore::GetParameter(const std::string &key) const noexcept
{
    return key == "alg_type" ? "Xvector" : "";
}

int VprEngineCore::Train(const VprPcmBufferList &buffers)
{
    if (!buffers.empty()) {
        mDispatcher.Post({VPR_NOTIFY_ENROLL_COMPLETE, 0, ""}, std::chrono::milliseconds(0), false);
    }
    return 0;
}

int VprEngineCore::Commit(const std::string &)
{
    mDispatcher.Post({VPR_NOTIFY_COMMIT_COMPLETE, 0, ""}, std::chrono::milliseconds(0), false);
    return 0;
}

int VprEngineCore::Prepare() { return 0; }

int VprEngineCore::Verify(const VprPcmBufferList &buffers)
{
    if (!buffers.empty()) {
        mDispatcher.Post({VPR_NOTIFY_VERIFY_RESULT, 0,
            "{\"IsConfidenceScoreValid\": false, \"ConfidenceScore\": 0}"}, std::chrono::milliseconds(0), false);
    }
    return 0;
}

int VprEngineCore::Learn(const std::string &)
{
    mDispatcher.Post({VPR_NOTIFY_FINAL_RESULT, 0, ""}, std::chrono::milliseconds(0), false);
    return 0;
}

int VprEngineCore::Cancel()
{
    mDispatcher.Cancel();
    return 0;
}

}  // namespace Vpr
}  // namespace AudioEngine
