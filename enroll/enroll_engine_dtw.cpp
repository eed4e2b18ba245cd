#include "config/vpr_info.h"
#include "enroll/dtw_computer.h"
#include "enroll_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
namespace {
constexpr uint32_t SAMPLES_PER_FRAME = 160;
}  // namespace

// Keeps the template of the accepted utterance with the lowest keyword score.
void EnrollEngine::UpdateDtwTemplate()
{
    if (!IsDtwEnable() || !(mAsrScore < mDtwTemplate.mScore)) {
        return;
    }
    int32_t begin = mVprInfo->mBeginFrame;
    int32_t end = mVprInfo->mEndFrame;
    const auto *pcm = reinterpret_cast<const int16_t *>(mWritePcmBuffer.get());
    DtwComputer computer;
    mDtwTemplate.mScore = mAsrScore;
    mDtwTemplate.mFeatures = computer.GetDtwTemplate(pcm + SAMPLES_PER_FRAME * static_cast<uint32_t>(begin),
        static_cast<uint32_t>(end - begin) * SAMPLES_PER_FRAME);
}

}  // namespace Enroll
}  // namespace AudioEngine
