/*
 * Forwards the public engine calls to a LocalAsrEngineCore that the constructor creates and the
 * engine holds through a shared pointer. No locking or checking happens at this level, so return
 * values, changes to a LexiconInfo and the report length come straight from the core.
 */
#include "local_asr_engine.h"

#include <utility>

#include "local_asr_engine_core.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

LocalAsrEngine::LocalAsrEngine() : mCore(std::make_shared<LocalAsrEngineCore>()) {}

LocalAsrEngine::~LocalAsrEngine() = default;

void LocalAsrEngine::SetListener(std::shared_ptr<AsrEngineListener> listener)
{
    mCore->SetListener(std::move(listener));
}

int LocalAsrEngine::Init(std::string json) { return mCore->Init(json); }
int LocalAsrEngine::SetParameter(std::string json) { return mCore->SetParameter(json); }
int LocalAsrEngine::StartRecognize(std::string json) { return mCore->StartRecognize(json); }

// The range is passed on unchecked because the core records even a refused write with the
// arguments it was given.
int LocalAsrEngine::WriteAudio(const uint8_t *data, int length, int offset, int count)
{
    return mCore->WriteAudio(data, length, offset, count);
}

void LocalAsrEngine::StopRecognize() { mCore->StopRecognize(); }
void LocalAsrEngine::CancelRecognize() { mCore->CancelRecognize(); }
void LocalAsrEngine::DestroyEngine() { mCore->DestroyEngine(); }
int LocalAsrEngine::CheckPhraseValid(LexiconInfo &info) { return mCore->CheckPhraseValid(info); }
bool LocalAsrEngine::UpdateLexiconSync(LexiconInfo &info) { return mCore->UpdateLexiconSync(info); }
void LocalAsrEngine::CancelUpdateLexicon() { mCore->CancelUpdateLexicon(); }

std::shared_ptr<uint8_t> LocalAsrEngine::GetCloudReportData(uint32_t decoderId, int channel, int &length)
{
    return mCore->GetCloudReportData(decoderId, channel, length);
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
