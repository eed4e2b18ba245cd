/*
 * Manages the life of the single-microphone noise reducer: instances are claimed from a two-slot
 * static pool, set up from a parameter block, run frame by frame and released. Creation only
 * claims a slot; MedAnr1MicSetPara then limits the parameters, clears the record, allocates its
 * arrays and computes the window, so it must come before AnrMain. Set-up may be repeated on a
 * claimed slot. AnrMain runs the shake instance ahead of the common one, whose gains it can bound.
 */
#include "signal/preproc/med_anr_1mic.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "bounds_check.h"
#include "signal/preproc/anr_tables.h"
#include "signal/preproc/med_pp_pool.h"
#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "anr_init_exit";

static_assert(std::is_standard_layout<MedAnr1MicState>::value && std::is_trivially_copyable<MedAnr1MicState>::value,
    "pool slots are cleared bytewise and begin with their flag");

constexpr int ANR_POOL_SLOTS = 2;
MedAnr1MicState g_medAnrObjs[ANR_POOL_SLOTS];
MedPpPool g_medAnrPool = {nullptr, 0, 0};

constexpr int32_t ANR_SAMPLE_RATE = 16000;
constexpr float PI = 3.14159265358979323846f;
constexpr float BANDWIDTH_LIMIT_HZ = 10000.0f;
constexpr int16_t MIN_LEVEL = -30;
constexpr int16_t MAX_LEVEL = 0;

// Blackman-Harris window coefficients.
constexpr float BH_A0 = 0.35875f;
constexpr float BH_A1 = 0.48829f;
constexpr float BH_A2 = 0.14128f;
constexpr float BH_A3 = 0.01168f;

// Pairs an array pointer of the state with its length. Allocation and release both walk the table
// below, so an array added to MedAnr1MicState needs a row there or it stays null.
struct AnrBlock {
    float *MedAnr1MicState::*member;
    int count;
};
constexpr AnrBlock ANR_BLOCKS[] = {
    {&MedAnr1MicState::window, ANR_FFT_LEN},
    {&MedAnr1MicState::zeta, ANR_BIN_LEN},
    {&MedAnr1MicState::g2Gamma, ANR_BIN_LEN},
    {&MedAnr1MicState::lambda, ANR_BIN_LEN},
    {&MedAnr1MicState::lambda1, ANR_BIN_LEN},
    {&MedAnr1MicState::s2, ANR_BIN_LEN},
    {&MedAnr1MicState::s, ANR_BIN_LEN},
    {&MedAnr1MicState::sTilde, ANR_BIN_LEN},
    {&MedAnr1MicState::sMin, ANR_BIN_LEN},
    {&MedAnr1MicState::sTildeMin, ANR_BIN_LEN},
    {&MedAnr1MicState::sTmp, ANR_BIN_LEN},
    {&MedAnr1MicState::sTildeTmp, ANR_BIN_LEN},
    {&MedAnr1MicState::alpha2, ANR_BIN_LEN},
    {&MedAnr1MicState::lambda2, ANR_BIN_LEN},
    {&MedAnr1MicState::ring1, ANR_RING_ROWS * ANR_BIN_LEN},
    {&MedAnr1MicState::ring2, ANR_RING_ROWS * ANR_BIN_LEN},
    {&MedAnr1MicState::gains, ANR_BIN_LEN},
    {&MedAnr1MicState::savedLambda1, ANR_BIN_LEN},
};

void FreeBlocks(MedAnr1MicState *state)
{
    for (const AnrBlock &block : ANR_BLOCKS) {
        delete[] (state->*block.member);
        state->*block.member = nullptr;
    }
}

// Clears the record but its in-use flag; arrays of an earlier set-up are freed first.
bool ClearKeepingFlag(MedAnr1MicState *state)
{
    // Must precede the clearing, which would overwrite the only pointers to the arrays. In a slot
    // not yet set up they are null, and delete[] of null does nothing.
    FreeBlocks(state);
    int16_t used = state->used;
    bool cleared = memset_s(state, sizeof(*state), 0, sizeof(*state)) == SEC_OK;
    state->used = used;
    return cleared;
}

void AnrInit(MedAnr1MicState *state, const int16_t *para)
{
    if (!ClearKeepingFlag(state)) {
        SIGNAL_LOGE(LOG_TAG, "memset_s fail in AnrInit");
    }
    // Eleven values land on enable, level and the nine spare entries, so these fields must stay
    // adjacent and in this order.
    if (memmove_s(&state->enable, ANR_NV_LEN * sizeof(int16_t), para, ANR_NV_LEN * sizeof(int16_t)) != SEC_OK) {
        SIGNAL_LOGE(LOG_TAG, "memmove_s fail in AnrInit");
    }
    state->sampleRate = ANR_SAMPLE_RATE;
    state->levelFloat = static_cast<float>(state->level);
    // Rounds the negated level to a table index: -30 gives 30.5 and so 30, 0 gives 0.5 and so 0.
    // The limits applied in MedAnr1MicSetPara keep the index within 0..30.
    auto floorIndex = static_cast<int>(0.5f - state->levelFloat);
    state->xiMin = g_anrXiMinTab[floorIndex];
    state->gMin = g_anrGainMinTab[floorIndex];
    // 10000 / 16000 x 640 + 1.5 is 401.5, cut to 401, so the limit on the next line applies and
    // lastMeanBin becomes 321.
    auto meanEnd = static_cast<int32_t>(BANDWIDTH_LIMIT_HZ / ANR_SAMPLE_RATE * ANR_FFT_LEN + 1.5f);
    state->lastMeanBin = meanEnd < ANR_BIN_LEN ? meanEnd : ANR_BIN_LEN;
    state->firstFrame = 1;
}

bool AnrSetParaMalloc(MedAnr1MicState *state)
{
    for (const AnrBlock &block : ANR_BLOCKS) {
        state->*block.member = new (std::nothrow) float[block.count]();
        // The arrays further down the table are still null from the clearing, so the caller can
        // release a partly allocated set with FreeBlocks.
        if (state->*block.member == nullptr) {
            return false;
        }
    }
    return true;
}

// Blackman-Harris window scaled per phase of the hop so that the squared windows of
// overlapping frames add up to one.
void FftWindowGen(float *window)
{
    const float step = 2.0f * PI / static_cast<float>(ANR_FFT_LEN - 1);
    for (int i = 0; i < ANR_FFT_LEN; ++i) {
        float x = step * static_cast<float>(i);
        window[i] = BH_A0 - BH_A1 * std::cos(x) + BH_A2 * std::cos(2.0f * x) - BH_A3 * std::cos(3.0f * x);
    }
    // A phase holds two samples, k and k + 320. Dividing both by the root of their joint energy
    // makes their squares add up to one.
    for (int phase = 0; phase < ANR_HOP; ++phase) {
        float energy = 0.0f;
        for (int k = phase; k < ANR_FFT_LEN; k += ANR_HOP) {
            energy += window[k] * window[k];
        }
        float scale = 1.0f / std::sqrt(energy);
        for (int k = phase; k < ANR_FFT_LEN; k += ANR_HOP) {
            window[k] *= scale;
        }
    }
}

int16_t AnrSetPara(MedAnr1MicState *state)
{
    if (!AnrSetParaMalloc(state)) {
        SIGNAL_LOG(VEX_LOG_INFO, LOG_TAG, "Can't allocate enough memory for ANR anrMemset");
        // Only this copy is nulled. The caller's pointer keeps its address, but the slot is free
        // again and fails the validity check until it is claimed anew.
        MedAnr1MicState *local = state;
        (void)MedAnr1MicDestroy(&local);
        return 1;
    }
    FftWindowGen(state->window);
    for (int k = 0; k < ANR_BIN_LEN; ++k) {
        state->g2Gamma[k] = 1.0f;
        state->gains[k] = 1.0f;
    }
    return 0;
}
}  // namespace

MedAnr1MicState *MedAnr1MicCreate()
{
    return static_cast<MedAnr1MicState *>(
        MedPpCreate(&g_medAnrPool, g_medAnrObjs, ANR_POOL_SLOTS, sizeof(MedAnr1MicState)));
}

bool MedAnr1MicFirstInUse()
{
    return MedPpSlotFlag(&g_medAnrObjs[0]) == 1;
}

int16_t MedAnr1MicSetPara(MedAnr1MicState *state, int16_t *para, int16_t paraLen, int32_t sampleRate)
{
    (void)sampleRate;
    // The unsigned cast makes a negative enable large, so one comparison rejects -1 as well as 2.
    if (para == nullptr || paraLen < ANR_NV_LEN || MedPpCheckPtrValid(&g_medAnrPool, state) != 0 ||
        static_cast<uint16_t>(para[ANR_NV_ENABLE]) > 1) {
        return 3;
    }
    if (para[ANR_NV_LEVEL] > MAX_LEVEL) {
        para[ANR_NV_LEVEL] = MAX_LEVEL;
    } else if (para[ANR_NV_LEVEL] < MIN_LEVEL) {
        para[ANR_NV_LEVEL] = MIN_LEVEL;
    }
    AnrInit(state, para);
    return AnrSetPara(state);
}

int16_t MedAnr1MicDestroy(MedAnr1MicState **state)
{
    if (state == nullptr) {
        return 2;
    }
    int16_t valid = MedPpCheckPtrValid(&g_medAnrPool, *state);
    if (valid != 0) {
        return valid;
    }
    FreeBlocks(*state);
    // Zeroing the record also clears used, which is what returns the slot to the pool.
    if (memset_s(*state, sizeof(**state), 0, sizeof(**state)) != SEC_OK) {
        return 2;
    }
    *state = nullptr;
    return 0;
}

void AnrMain(MedAnr1MicState *common, MedAnr1MicState *shake, const int16_t *frame, float *gains, int16_t flag)
{
    // The shake instance runs first because its fresh gains are the bound handed to the common
    // instance. Without the flag they are set to 1.0 and the count of consecutive flagged frames
    // restarts.
    if (flag == 1) {
        ++shake->flagCount;
        AnrCalc(shake, nullptr, frame, nullptr, flag);
    } else {
        shake->flagCount = 0;
        for (int k = 0; k < ANR_BIN_LEN; ++k) {
            shake->gains[k] = 1.0f;
        }
    }
    AnrCalc(common, shake->gains, frame, gains, flag);
}
