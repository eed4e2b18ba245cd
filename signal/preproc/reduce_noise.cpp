/*
 * Denoises a buffer in place by pushing it through the signal chain one frame at a time under the
 * chain's process-wide lock. The order is fixed: lock, claim, load the table, run the frames,
 * release, with the lock dropped last on return.
 */
#include "signal/preproc/reduce_noise.h"

#include <algorithm>

#include "anr_aec_nv.h"
#include "auto_lock.h"
#include "signal/fixed/signal_lock.h"
#include "signal/preproc/pre_proc.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace SpeechUtils {
namespace {
constexpr const char *LOG_TAG = "TRY_CATCH_UTILS";
}  // namespace

void ReduceNoise(std::shared_ptr<short> pcm, unsigned samples)
{
    if (pcm == nullptr || samples == 0) {
        LOGE("buffer is nullptr or size is zero");
        return;
    }
    Speech::Utils::AutoLock lock(SignalChainLock());
    int16_t claimed = PreProcInit();
    // Result 1 means another owner holds the chain, so leaving without PreProcDestroy keeps that
    // owner's objects alive. The other failures do release the chain.
    if (claimed == 1) {
        return;
    }
    if (claimed != 0 || PreProcSetPara(g_anrAecNv) != 0) {
        (void)PreProcDestroy();
        return;
    }
    // The chain sums the references into the first one; copies keep that sum off the microphone.
    int16_t reference1[PRE_PROC_FRAME_LEN];
    int16_t reference2[PRE_PROC_FRAME_LEN];
    int16_t *frame = pcm.get();
    for (unsigned n = samples / PRE_PROC_FRAME_LEN; n > 0; --n, frame += PRE_PROC_FRAME_LEN) {
        std::copy(frame, frame + PRE_PROC_FRAME_LEN, reference1);
        std::copy(frame, frame + PRE_PROC_FRAME_LEN, reference2);
        int16_t *const mics[PRE_PROC_MIC_NUM] = {frame, frame, frame, frame};
        (void)PreProcMain(mics, reference1, reference2, frame, 0);
    }
    (void)PreProcDestroy();
}

}  // namespace SpeechUtils
}  // namespace AudioEngine
