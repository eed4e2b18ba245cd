#include "vpr_engine.h"

#include <fstream>
#include <utility>

#include "vpr_engine_core.h"

namespace AudioEngine {
namespace Vpr {

VprEngine::VprEngine(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source, uint64_t)
    : mCore(std::make_shared<VprEngineCore>(std::move(queue), source))
{
}

VprEngine::~VprEngine() = default;

int VprEngine::Init(const VprInitInfo &info) { return mCore->Init(info); }
int VprEngine::SetParameter(const std::string &json) { return mCore->SetParameter(json); }
std::string VprEngine::GetParameter(const std::string &key) const noexcept { return mCore->GetParameter(key); }
int VprEngine::Train(const VprPcmBufferList &buffers) { return mCore->Train(buffers); }
int VprEngine::Commit(const std::string &text) { return mCore->Commit(text); }
int VprEngine::Prepare() { return mCore->Prepare(); }
int VprEngine::Verify(const VprPcmBufferList &buffers) { return mCore->Verify(buffers); }
int VprEngine::Learn(const std::string &json) { return mCore->Learn(json); }
int VprEngine::Cancel() { return mCore->Cancel(); }

std::string VprEngine::GetDefaultVersion(const std::string &)
{
    return "";
}

}  // namespace Vpr
}  // namespace AudioEngine
