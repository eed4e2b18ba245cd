#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_float.h"
#include "signal/preproc/med_aec_af.h"
#include "utils/wakeup_log.h"

// Decides between the foreground and the adaptive filter from the difference of their error
// energies, smoothed at two rates, against its variance; products and variances are
// pseudo-floats.
namespace {
constexpr const char *LOG_TAG = "med_aec_af";
// Pseudo-float words: exponent in the high half, mantissa in the low half.
constexpr int32_t FLOAT_0_36 = static_cast<int32_t>(0xFFF12E14U);    // 11796 x 2^-15
constexpr int32_t FLOAT_0_7225 = static_cast<int32_t>(0xFFF15C7BU);  // 23675 x 2^-15
constexpr int32_t FLOAT_HALF = static_cast<int32_t>(0xFFF14000U);    // 16384 x 2^-15
constexpr int32_t FLOAT_QUARTER = static_cast<int32_t>(0xFFF04000U); // 16384 x 2^-16
constexpr int32_t FLOAT_FOUR = static_cast<int32_t>(0xFFF44000U);    // 16384 x 2^-12

// x * |x| as a pseudo-float, keeping the sign of x.
int32_t SignedSquare(int32_t x)
{
    return CodecOpFloatAMul32U(x, LAbs(x));
}

bool Exceeds(int32_t value, int32_t limit)
{
    return CodecOpFloatLt(limit, value) != 0;
}
}  // namespace

int16_t MedAecAfCmpTwoFilter(MedAecAfState *af, int32_t dbf)
{
    if (af == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "param fail in MedAecAfCmpTwoFilter");
        return 0;
    }
    int32_t diff = LSub(af->sff, af->see);
    af->davg1 = LAdd(LMpyLs(af->davg1, 19661), LMpyLs(diff, 13107));  // 0.6, 0.4
    af->davg2 = LAdd(LMpyLs(af->davg2, 27853), LMpyLs(diff, 4915));   // 0.85, 0.15
    af->dvar1 = CodecOpFloatAdd(CodecOpFloatMul(FLOAT_0_36, af->dvar1),
        CodecOpFloatAMul32U(LMpyLs(af->sff, 5243), dbf));              // 0.16
    af->dvar2 = CodecOpFloatAdd(CodecOpFloatMul(FLOAT_0_7225, af->dvar2),
        CodecOpFloatAMul32U(LMpyLs(af->sff, 737), dbf));               // 0.0225
    int32_t sffDbf = CodecOpFloatAMul32U(af->sff, dbf);
    int16_t decision = 0;
    if (Exceeds(SignedSquare(diff), sffDbf) || Exceeds(SignedSquare(af->davg1), CodecOpFloatMul(af->dvar1, FLOAT_HALF)) ||
        Exceeds(SignedSquare(af->davg2), CodecOpFloatMul(af->dvar2, FLOAT_QUARTER))) {
        decision = 1;
    } else if (Exceeds(SignedSquare(LNegate(diff)), CodecOpFloatAmult(FLOAT_FOUR, sffDbf)) ||
        Exceeds(SignedSquare(LNegate(af->davg1)), CodecOpFloatAmult(FLOAT_FOUR, af->dvar1)) ||
        Exceeds(SignedSquare(LNegate(af->davg2)), CodecOpFloatAmult(FLOAT_FOUR, af->dvar2))) {
        decision = -1;
    }
    if (decision != 0) {
        af->davg1 = 0;
        af->davg2 = 0;
        af->dvar1 = 0;
        af->dvar2 = 0;
    }
    return decision;
}
