/*
 * Runs the voice pre-processing chain on one frame: reference and microphone selection, delay
 * alignment, echo cancellation, then noise reduction in the frequency domain. One global record
 * holds the selections and the claimed instances. PreProcInit claims them, PreProcSetPara
 * configures them from a parameter table, PreProcMain processes a frame and PreProcDestroy
 * releases them, in that order. The entry points that need a claimed chain return 1 without one.
 */
#include "signal/preproc/pre_proc.h"

#include <memory>
#include <new>

#include "anr_aec_nv.h"
#include "bounds_check.h"
#include "signal/fixed/basic_op.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/med_aec_main.h"
#include "signal/preproc/med_anr_1mic.h"
#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "med_pp_main";
constexpr int FRAME_BYTES = PRE_PROC_FRAME_LEN * static_cast<int>(sizeof(int16_t));
constexpr int WORK_FRAME_SAMPLES = 1280;  // 2560 bytes
constexpr int16_t NV_MIC_SELECT = 0;
constexpr int16_t NV_REF_SELECT = 1;
constexpr int NV_AEC_OFFSET = 2;
constexpr int NV_ANR_OFFSET = 43;
constexpr int16_t REF_FIRST = 1;
constexpr int16_t REF_SECOND = 2;
constexpr int16_t REF_SUM = 3;
constexpr int16_t MIC_ALIGN_DELAY = 60;  // delays up to this one move the microphone instead

// The selections count from 1, and the values below apply until PreProcSetPara replaces them. The
// three pointers are null until PreProcInit.
struct PreProcSettings {
    int16_t frameLen;
    int16_t micSelect;
    int16_t refSelect;
    MedAecState *aec;
    MedAnr1MicState *anrCommon;
    MedAnr1MicState *anrShake;
};
PreProcSettings g_preProc = {PRE_PROC_FRAME_LEN, 1, 1, nullptr, nullptr, nullptr};

// A partly claimed chain also counts as in use, which is why PreProcSetPara and PreProcMain test
// the three pointers as well.
bool ChainInUse()
{
    return MedAecInUse() || MedAnr1MicFirstInUse();
}

bool CopyFrame(int16_t *dst, const int16_t *src)
{
    // Lets callers process in place, with out and the microphone being the same buffer.
    if (dst == src) {
        return true;
    }
    if (memmove_s(dst, FRAME_BYTES, src, FRAME_BYTES) != SEC_OK) {
        SIGNAL_LOGE(LOG_TAG, "memmove_s fail in frame copy");
        return false;
    }
    return true;
}

// An instance whose set-up failed has no gains array, so both conditions are needed before AnrMain
// may run.
bool NoiseReducerReady(const MedAnr1MicState *state)
{
    return state->enable != 0 && state->gains != nullptr;
}

// Gains applied to the spectrum's value pairs; pair 0 is the DC and the Nyquist value.
void ApplyGains(int16_t *spectrum, const float *gains, int16_t freqLen)
{
    // Pair 0 takes gains[0] for both of its values, so the gain of the Nyquist bin is not used.
    // Gains above 1 could push a product beyond 16 bits; the cast cuts fractions towards zero.
    for (int k = 0; k < freqLen / 2; ++k) {
        spectrum[2 * k] = static_cast<int16_t>(static_cast<float>(spectrum[2 * k]) * gains[k]);
        spectrum[2 * k + 1] = static_cast<int16_t>(static_cast<float>(spectrum[2 * k + 1]) * gains[k]);
    }
}

void DataProcess(int16_t *frame, int16_t *anrInput, int16_t flag)
{
    MedAecState *aec = g_preProc.aec;
    int16_t spectrum[MED_AEC_MAX_FFT_LEN];
    int16_t shift = 0;
    MedAecTime2Freq(&aec->trans, frame, spectrum, &shift);
    if (aec->freqLen > MED_AEC_MAX_FFT_LEN) {
        SIGNAL_LOGE(LOG_TAG, "freqLen overflow in data process");
        return;
    }
    // Unless both instances are ready the spectrum goes back to the time domain unscaled.
    if (NoiseReducerReady(g_preProc.anrCommon) && NoiseReducerReady(g_preProc.anrShake)) {
        float gains[ANR_BIN_LEN];
        CopyFrame(anrInput, frame);
        AnrMain(g_preProc.anrCommon, g_preProc.anrShake, anrInput, gains, flag);
        ApplyGains(spectrum, gains, aec->freqLen);
    }
    // Needs the shift that MedAecTime2Freq reported for this same frame.
    MedAecFreq2Time(&aec->trans, spectrum, shift, frame);
}

// Frames to feed the canceller. One of the two pointers leads into the delay line, and delay is
// the distance applied there, not the canceller's own delay setting.
struct AlignedFrames {
    int16_t *ref;
    const int16_t *mic;
    int16_t delay;
};

// Delays the reference (delay above 60) or the microphone (60 - delay) through the delay line.
AlignedFrames AlignDelay(MedAecState *aec, const int16_t *mic)
{
    int16_t *line = aec->delayLine;
    // Writing a frame at line + d and reading from line delays it by d samples. A delay of 100
    // shifts the reference by 100; a delay of 20 shifts the microphone by 40 instead; at 60 the
    // microphone passes through unshifted.
    if (aec->delay > MIC_ALIGN_DELAY) {
        int16_t d = aec->delay;
        if (d + PRE_PROC_FRAME_LEN <= MED_AEC_DELAY_LINE_LEN) {
            CopyFrame(line + d, aec->af.far);
        }
        return {line, mic, d};
    }
    int16_t d = AbsS(static_cast<int16_t>(aec->delay - MIC_ALIGN_DELAY));
    if (d + PRE_PROC_FRAME_LEN <= MED_AEC_DELAY_LINE_LEN) {
        CopyFrame(line + d, mic);
    }
    return {aec->af.far, line, d};
}

void AgeDelayLine(MedAecState *aec, int16_t d)
{
    if (d == 0 || d + PRE_PROC_FRAME_LEN > MED_AEC_DELAY_LINE_LEN) {
        return;
    }
    // Moves the last d samples of the frame just written to the front, where they open the next
    // delayed frame. This may happen only after the canceller has read the line, since the aligned
    // pointer leads into it.
    if (memmove_s(aec->delayLine, sizeof(aec->delayLine), aec->delayLine + PRE_PROC_FRAME_LEN,
        d * sizeof(int16_t)) != SEC_OK) {
        SIGNAL_LOGE(LOG_TAG, "memmove_s fail in delay line");
    }
}

int16_t Med1MicAecAnrMain(const int16_t *mic, int16_t *out, int16_t flag)
{
    MedAecState *aec = g_preProc.aec;
    // With both stages off the microphone is passed through, and neither the alignment nor the
    // delay line is touched.
    if (g_preProc.anrCommon->enable == 0 && aec->mode == MED_AEC_MODE_OFF) {
        CopyFrame(out, mic);
        return 0;
    }
    std::unique_ptr<int16_t[]> echoFree(new (std::nothrow) int16_t[WORK_FRAME_SAMPLES]);
    std::unique_ptr<int16_t[]> anrInput(new (std::nothrow) int16_t[WORK_FRAME_SAMPLES]);
    // Checked before the delay line is written, so a failed allocation leaves the line and out
    // unchanged.
    if (echoFree == nullptr || anrInput == nullptr) {
        return 2;
    }
    AlignedFrames aligned = AlignDelay(aec, mic);
    DoubleAecProcess(aligned.ref, aligned.mic, aec, echoFree.get());
    DataProcess(echoFree.get(), anrInput.get(), flag);
    AgeDelayLine(aec, aligned.delay);
    CopyFrame(out, echoFree.get());
    return 0;
}

const int16_t *SelectReference(int16_t *ecRef1, const int16_t *ecRef2)
{
    switch (g_preProc.refSelect) {
        case REF_FIRST:
            return ecRef1;
        case REF_SECOND:
            return ecRef2;
        case REF_SUM:
            if (ecRef1 == nullptr || ecRef2 == nullptr) {
                SIGNAL_LOGE(LOG_TAG, "PreProcMain exit, select Ref is NULL, ecRef1: %{private}p, ecRef2: %{private}p",
                    ecRef1, ecRef2);
                return nullptr;
            }
            // The sum is written into ecRef1, so the caller's first reference buffer is changed by
            // this mode.
            for (int i = 0; i < PRE_PROC_FRAME_LEN; ++i) {
                ecRef1[i] = Add(ecRef1[i], ecRef2[i]);
            }
            return ecRef1;
        default:
            return nullptr;
    }
}

const int16_t *SelectMicrophone(int16_t *const mics[PRE_PROC_MIC_NUM])
{
    int16_t select = g_preProc.micSelect;
    if (mics == nullptr || select < 1 || select > PRE_PROC_MIC_NUM) {
        return nullptr;
    }
    // Setting 1 means mics[0]. The entry itself may be null, which PreProcMain checks.
    return mics[select - 1];
}
}  // namespace

int16_t PreProcInit()
{
    if (ChainInUse()) {
        SIGNAL_LOGE(LOG_TAG, "PreProcInit reentry.");
        return 1;
    }
    MedFftInitAllObjs();
    g_preProc.aec = MedAecCreate();
    g_preProc.anrCommon = MedAnr1MicCreate();
    g_preProc.anrShake = MedAnr1MicCreate();
    // When one claim fails, the others stay claimed, and a further PreProcInit is refused while
    // ChainInUse holds.
    bool complete = g_preProc.aec != nullptr && g_preProc.anrCommon != nullptr && g_preProc.anrShake != nullptr;
    return complete ? 0 : 2;
}

int16_t PreProcSetPara(int16_t *table)
{
    if (!ChainInUse()) {
        SIGNAL_LOGE(LOG_TAG, "check used fail in PreProcSetPara.");
        return 1;
    }
    SIGNAL_LOG(VEX_LOG_INFO, LOG_TAG, "PreProcSetPara");
    if (g_preProc.aec == nullptr || g_preProc.anrCommon == nullptr || g_preProc.anrShake == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "PreProcSetPara exit, NULL pointer, aec: %{private}p, anrCommon: %{private}p, "
            "anrShake: %{private}p", g_preProc.aec, g_preProc.anrCommon, g_preProc.anrShake);
        return 2;
    }
    if (table == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "nv NULL");
        return 2;
    }
    g_preProc.frameLen = PRE_PROC_FRAME_LEN;
    g_preProc.micSelect = table[NV_MIC_SELECT];
    g_preProc.refSelect = table[NV_REF_SELECT];
    int16_t result = MedAecSetPara(g_preProc.aec, table + NV_AEC_OFFSET, MED_AEC_NV_LEN, MED_AEC_SAMPLE_RATE);
    SIGNAL_LOG(VEX_LOG_INFO, LOG_TAG, "MedAecSetPara %{public}d", result);
    // Both instances read the same eleven values, table entries 43 to 53, so the table needs at
    // least 54 entries. A level limited by the first call is written back and reaches the second
    // already limited.
    result += MedAnr1MicSetPara(g_preProc.anrCommon, table + NV_ANR_OFFSET, ANR_NV_LEN, MED_AEC_SAMPLE_RATE);
    result += MedAnr1MicSetPara(g_preProc.anrShake, table + NV_ANR_OFFSET, ANR_NV_LEN, MED_AEC_SAMPLE_RATE);
    // The codes of the three stages are added up, so the sum does not tell which stage reported.
    return result;
}

int16_t PreProcMain(int16_t *const mics[PRE_PROC_MIC_NUM], int16_t *ecRef1, const int16_t *ecRef2, int16_t *out,
    int16_t flag)
{
    if (!ChainInUse()) {
        SIGNAL_LOGE(LOG_TAG, "check used fail in PreProcMain.");
        return 1;
    }
    // The unsigned cast rejects negative flags together with those above 1.
    if (g_preProc.aec == nullptr || g_preProc.anrCommon == nullptr || g_preProc.anrShake == nullptr ||
        static_cast<uint16_t>(flag) > 1 || out == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "PreProcMain exit, NULL pointer");
        return 2;
    }
    const int16_t *reference = SelectReference(ecRef1, ecRef2);
    if (reference == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "PreProcMain exit, select Ref is NULL");
        return 2;
    }
    (void)MedAecUpdateRx(g_preProc.aec, reference);
    // The reference has already gone to the canceller at this point, so a missing microphone still
    // leaves the far end updated for this frame.
    const int16_t *mic = SelectMicrophone(mics);
    if (mic == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "PreProcMain exit, select Mic is NULL");
        return 2;
    }
    return Med1MicAecAnrMain(mic, out, flag);
}

int16_t PreProcDestroy()
{
    if (!ChainInUse()) {
        SIGNAL_LOGE(LOG_TAG, "check used fail in PreProcDestroy.");
        return 1;
    }
    int16_t result = MedAecDestroy(&g_preProc.aec);
    // Each stage is released even when an earlier one reports an error; a null instance adds 2 to
    // the sum.
    result += MedAnr1MicDestroy(&g_preProc.anrCommon);
    result += MedAnr1MicDestroy(&g_preProc.anrShake);
    return result;
}

// Gives read access to the canceller; the result is null before PreProcInit and must not be kept
// across PreProcDestroy.
const MedAecState *PreProcEchoCanceller()
{
    return g_preProc.aec;
}
