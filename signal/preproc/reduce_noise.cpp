#include "signal/preproc/reduce_noise.h"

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
    if (claimed == 1) {
        return;
    }
    if (claimed != 0 || PreProcSetPara(g_anrAecNv) != 0) {
        (void)PreProcDestroy();
        return;
    }
    int16_t *frame = pcm.get();
    for (unsigned n = samples / PRE_PROC_FRAME_LEN; n > 0; --n, frame += PRE_PROC_FRAME_LEN) {
        int16_t *const mics[PRE_PROC_MIC_NUM] = {frame, frame, frame, frame};
        (void)PreProcMain(mics, frame, frame, frame, 0);
    }
    (void)PreProcDestroy();
}

}  // namespace SpeechUtils
}  // namespace AudioEngine
