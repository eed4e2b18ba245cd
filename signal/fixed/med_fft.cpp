/*
 * Builds the constant tables behind twelve real-FFT objects and runs a transform by object index.
 * MedFftInitAllObjs must come first: it computes twiddles, unite factors and input permutations
 * for six lengths, then points a forward and an inverse object at slices of those shared arrays.
 * Until then the static objects are zero and their table pointers null. The transform entry points
 * pick the vector or scalar implementation at build time, while the ...Scalar ones run the scalar
 * code in either build. All four pass the same g_work, so two transforms must not overlap in time.
 */
#include "signal/fixed/med_fft.h"

#include <cassert>
#include <cmath>
#include <initializer_list>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/med_fft_scalar.h"
#include "signal/fixed/med_fft_simd.h"

namespace {
constexpr int32_t LENGTH_NUM = MED_FFT_INVERSE_OFFSET;
constexpr int32_t POINTS_TOTAL = 64 + 128 + 160 + 256 + 320 + 512;

// stages holds stageCount (radix, span) pairs. The radices multiply to points, and each span is
// the product of the radices after it, so 160 = 4 x 4 x 2 x 5 has spans 40, 10, 5 and 1.
struct LengthPlan {
    int16_t points;
    int16_t stageCount;
    int16_t stages[2 * MED_FFT_MAX_STAGES];
};

// Stage lists (radix, span) in table order, innermost span last.
constexpr LengthPlan PLANS[LENGTH_NUM] = {
    {64, 3, {4, 16, 4, 4, 4, 1}},
    {128, 4, {4, 32, 4, 8, 4, 2, 2, 1}},
    {160, 4, {4, 40, 4, 10, 2, 5, 5, 1}},
    {256, 4, {4, 64, 4, 16, 4, 4, 4, 1}},
    {320, 4, {4, 80, 4, 20, 4, 5, 5, 1}},
    {512, 5, {4, 128, 4, 32, 4, 8, 4, 2, 2, 1}},
};

MedFftObj g_objs[MED_FFT_OBJ_NUM];
// The six lengths lie end to end, starting at 0, 64, 192, 352, 608 and 928; a new length must also
// be added to POINTS_TOTAL.
int32_t g_twiddles[2][POINTS_TOTAL];
int32_t g_uniteFactors[2][POINTS_TOTAL];
int16_t g_permutations[POINTS_TOTAL];

// The one work array of every transform; callers serialise through SignalChainLock().
Cpx16 g_work[MED_FFT_MAX_POINTS];

// round(32768 x) with +-1 held at +-32767.
int16_t ToQ15(double value)
{
    // Clamping to a symmetric range lets a table entry be negated within int16: cos(0) gives 32768
    // and is stored as 32767.
    const long rounded = std::lround(32768.0 * value);
    return static_cast<int16_t>(rounded > MAX_16 ? MAX_16 : (rounded < -MAX_16 ? -MAX_16 : rounded));
}

int32_t PackQ15(double re, double im)
{
    return CpxPack({ToQ15(re), ToQ15(im)});
}

void FillTables(const LengthPlan &plan, int32_t offset)
{
    const double pi = std::acos(-1.0);
    const int32_t n = plan.points;
    for (int32_t k = 0; k < n; ++k) {
        const double angle = 2.0 * pi * k / n;
        const double half = pi * k / n;
        g_twiddles[MED_FFT_FORWARD][offset + k] = PackQ15(std::cos(angle), -std::sin(angle));
        g_twiddles[MED_FFT_INVERSE][offset + k] = PackQ15(std::cos(angle), std::sin(angle));
        // This is -i e^(-i half) for the forward direction and its conjugate for the inverse, with
        // half the twiddle's angle because the real length is 2n.
        g_uniteFactors[MED_FFT_FORWARD][offset + k] = PackQ15(-std::sin(half), -std::cos(half));
        g_uniteFactors[MED_FFT_INVERSE][offset + k] = PackQ15(-std::sin(half), std::cos(half));
    }
    // Mixed-radix digit reversal: position sum(q_j m_j) takes input sum(q_j p_0 ... p_(j-1)).
    for (int32_t position = 0; position < n; ++position) {
        // With 128 points, position 37 has digits 1, 0, 2, 1 over spans 32, 8, 2, 1; the weights
        // 1, 4, 16, 64 give input 1 + 32 + 64 = 97.
        int32_t rest = position;
        int32_t index = 0;
        int32_t weight = 1;
        for (int32_t j = 0; j < plan.stageCount; ++j) {
            const int32_t radix = plan.stages[2 * j];
            const int32_t span = plan.stages[2 * j + 1];
            index += (rest / span) * weight;
            rest %= span;
            weight *= radix;
        }
        g_permutations[offset + position] = static_cast<int16_t>(index);
    }
}

bool FillAllObjs()
{
    int32_t offset = 0;
    for (int32_t length = 0; length < LENGTH_NUM; ++length) {
        const LengthPlan &plan = PLANS[length];
        FillTables(plan, offset);
        for (int16_t direction : {MED_FFT_FORWARD, MED_FFT_INVERSE}) {
            // Length 2 (160 points) fills objects 2 and 8, which share the permutation and stage
            // list but have their own twiddles and unite factors.
            MedFftObj &obj = g_objs[length + direction * MED_FFT_INVERSE_OFFSET];
            obj.direction = direction;
            obj.points = plan.points;
            obj.twiddles = &g_twiddles[direction][offset];
            obj.uniteFactors = &g_uniteFactors[direction][offset];
            obj.stages = plan.stages;
            obj.permutation = &g_permutations[offset];
            obj.stageCount = plan.stageCount;
#ifdef WAKEUP_SIGNAL_SIMD
            MedFftSimdFillTables(length + direction * MED_FFT_INVERSE_OFFSET, obj);
#endif
        }
        offset += plan.points;
    }
    return true;
}

}  // namespace

void MedFftInitAllObjs()
{
    // A function-local static runs its initialiser once per process, thread-safely.
    static const bool filled = FillAllObjs();
    (void)filled;
}

const MedFftObj *MedFftGetObj(int32_t index)
{
    if (index < 0 || index >= MED_FFT_OBJ_NUM) {
        return nullptr;
    }
    return &g_objs[index];
}

void MedFftFft(int32_t index, const int16_t *in, int16_t *out)
{
    assert(index >= 0 && index < MED_FFT_INVERSE_OFFSET);
#ifdef WAKEUP_SIGNAL_SIMD
    MedFftSimdFft(index, in, out, g_work);
#else
    MedFftScalarFft(g_objs[index], in, out, g_work);
#endif
}

void MedFftIfft(int32_t index, const int16_t *in, int16_t *out)
{
    assert(index >= MED_FFT_INVERSE_OFFSET && index < MED_FFT_OBJ_NUM);
#ifdef WAKEUP_SIGNAL_SIMD
    MedFftSimdIfft(index, in, out, g_work);
#else
    MedFftScalarIfft(g_objs[index], in, out, g_work);
#endif
}

void MedFftFftScalar(int32_t index, const int16_t *in, int16_t *out)
{
    assert(index >= 0 && index < MED_FFT_INVERSE_OFFSET);
    MedFftScalarFft(g_objs[index], in, out, g_work);
}

void MedFftIfftScalar(int32_t index, const int16_t *in, int16_t *out)
{
    assert(index >= MED_FFT_INVERSE_OFFSET && index < MED_FFT_OBJ_NUM);
    MedFftScalarIfft(g_objs[index], in, out, g_work);
}
