/*
 * Judges from a smoothed far-end energy whether the reference is silent, with a counter that
 * delays the mute flag after activity. Initialisation leaves energy and counter alone, so the
 * state must be cleared beforehand.
 */
#include "signal/preproc/med_aec_dtd.h"

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/preproc/med_aec_af.h"

namespace {
constexpr int16_t ACTIVE_FRAMES_MAX = 5;
constexpr int16_t NEW_SHARE = 0x6000;  // 0.75
constexpr int16_t OLD_SHARE = 0x2000;  // 0.25
constexpr int NV_THRESHOLD = 3;
}  // namespace

void MedAecDtdInit(const int16_t *para, int32_t sampleRate, MedAecDtdState *dtd)
{
    (void)sampleRate;
    dtd->frameLen = MED_AEC_L;
    dtd->threshold = para[NV_THRESHOLD];
}

int16_t MedAecDtdMuteDetect(MedAecDtdState *dtd, const int16_t *far)
{
    int16_t mean = CodecOpVecMeanAbs(far, dtd->frameLen);
    dtd->energy = LAdd(LMpyLs(LMult0(mean, mean), NEW_SHARE), LMpyLs(dtd->energy, OLD_SHARE));
    if (dtd->energy >= dtd->threshold) {
        // After three active frames the counter is 3; quiet frames then bring it to 2, 1 and 0,
        // and the third reports mute.
        dtd->counter = dtd->counter < ACTIVE_FRAMES_MAX ? static_cast<int16_t>(dtd->counter + 1) : ACTIVE_FRAMES_MAX;
        dtd->flag = 0;
    } else if (--dtd->counter < 1) {
        dtd->counter = 0;
        dtd->flag = MED_AEC_DTD_MUTE;
    } else {
        dtd->flag = 0;
    }
    return dtd->flag;
}
