/*
 * Owns the single echo-canceller object, checks and applies its parameters, and runs the echo
 * stages on each frame. A caller claims the slot, sets the parameters, processes frames and
 * finally releases the slot. For each frame the halved reference goes into the far-end buffer
 * shared by the stages, and the activity detector derives a flag from it. That flag steers two
 * adaptive filters in series, the second working on the output of the first, and mode 3 adds a
 * suppression stage.
 */
#include "signal/preproc/med_aec_main.h"

#include <type_traits>

#include "bounds_check.h"
#include "signal/fixed/basic_op.h"
#include "signal/preproc/med_pp_pool.h"
#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "med_aec_main";

static_assert(std::is_standard_layout<MedAecState>::value && std::is_trivially_copyable<MedAecState>::value,
    "pool slots are cleared bytewise and begin with their flag");

MedAecState g_medAecObjs[1];
MedPpPool g_medAecPool = {nullptr, 0, 0};

struct ParaRange {
    int index;
    int16_t min;
    int16_t max;
};
constexpr int16_t NO_MIN = INT16_MIN;
constexpr int16_t NO_MAX = INT16_MAX;
// Delays below this would push the microphone's alignment past the delay line.
constexpr int16_t MIN_DELAY = -900;
// Both limits are inclusive. Indices without an entry, such as 0, 1 and 16, are accepted with any
// value, so an unknown mode passes this check.
constexpr ParaRange PARA_RANGES[] = {
    {2, MIN_DELAY, 960}, {3, NO_MIN, 30000}, {4, NO_MIN, 5000}, {5, NO_MIN, 30000}, {6, NO_MIN, 20},
    {7, 2, 20}, {8, NO_MIN, 2000}, {9, NO_MIN, 256}, {10, 0, NO_MAX}, {11, 0, NO_MAX}, {12, 0, 2},
    {13, NO_MIN, 30000}, {14, NO_MIN, 30000}, {15, 0, 2}, {17, NO_MIN, 32765}, {18, NO_MIN, 32765},
    {19, NO_MIN, 32765}, {21, 0, NO_MAX}, {22, 0, NO_MAX}, {24, NO_MIN, 32000}, {31, NO_MIN, 30000},
    {32, NO_MIN, 30000}, {33, NO_MIN, 32000}, {35, NO_MIN, 32000}, {36, NO_MIN, 10000}, {37, -1, 32766},
    {38, 1, 60}, {39, 0, NO_MAX},
};

// Clears the object bytewise, keeping its in-use flag.
bool ClearKeepingFlag(MedAecState *state)
{
    // The flag is part of the cleared bytes, so without saving it a reconfigured object would look
    // unclaimed.
    int16_t used = state->used;
    bool cleared = memset_s(state, sizeof(*state), 0, sizeof(*state)) == SEC_OK;
    state->used = used;
    return cleared;
}
}  // namespace

MedAecState *MedAecCreate()
{
    return static_cast<MedAecState *>(MedPpCreate(&g_medAecPool, g_medAecObjs, 1, sizeof(MedAecState)));
}

bool MedAecInUse()
{
    return MedPpSlotFlag(&g_medAecObjs[0]) == 1;
}

int16_t NvParaCheck(const int16_t *para)
{
    if (para == nullptr) {
        return 1;
    }
    for (const ParaRange &range : PARA_RANGES) {
        if (para[range.index] < range.min || para[range.index] > range.max) {
            return 1;
        }
    }
    return 0;
}

int16_t MedAecCheckPara(int16_t paraLen, const int16_t *para, const MedAecState *state)
{
    // The length comes first because NvParaCheck reads up to index 39 and has no length of its own
    // to check against.
    if (paraLen < MED_AEC_NV_LEN) {
        SIGNAL_LOGE(LOG_TAG, "paraLen less than MED_AEC_NV_LEN");
        return 3;
    }
    if (MedPpCheckPtrValid(&g_medAecPool, state) != 0) {
        SIGNAL_LOGE(LOG_TAG, "MedPpCheckPtrValid error");
        return 3;
    }
    if (NvParaCheck(para) != 0) {
        SIGNAL_LOGE(LOG_TAG, "flag true");
        return 3;
    }
    return 0;
}

int16_t MedAecSetPara(MedAecState *state, const int16_t *para, int16_t paraLen, int32_t sampleRate)
{
    if (MedAecCheckPara(paraLen, para, state) != 0) {
        return 3;
    }
    // Clearing must precede the initialisers: MedAecDtdInit and MedAecHfAfInit set only
    // configuration and rely on zeroed counters, histories and weights. Setting parameters again
    // therefore discards what the filters have learned.
    if (!ClearKeepingFlag(state)) {
        SIGNAL_LOGE(LOG_TAG, "memset_s fail in MedAecSetPara");
        return 3;
    }
    state->mode = para[MED_AEC_NV_MODE];
    state->delay = para[MED_AEC_NV_DELAY];
    MedAecDtdInit(para, sampleRate, &state->dtd);
    MedAecAfInit(para, sampleRate, &state->af);
    MedAecTransInit(para, sampleRate, &state->trans);
    MedAecNlpInit(para, sampleRate, state);
    MedAecHfAfInit(para, sampleRate, &state->hfAf);
    MedNaecHfNlpinit(para, sampleRate, &state->nlp);
    return 0;
}

int16_t MedAecUpdateRx(MedAecState *state, const int16_t *farFrame)
{
    if (state == nullptr || farFrame == nullptr || state->used == 0) {
        return 1;
    }
    // The size is that of the destination, so farFrame must hold a full far-end frame.
    // DoubleAecProcess overwrites this buffer in its two active modes.
    if (memmove_s(state->af.far, sizeof(state->af.far), farFrame, sizeof(state->af.far)) != SEC_OK) {
        return 1;
    }
    return 0;
}

int16_t MedAecDestroy(MedAecState **state)
{
    if (state == nullptr) {
        return 2;
    }
    int16_t valid = MedPpCheckPtrValid(&g_medAecPool, *state);
    if (valid != 0) {
        return valid;
    }
    // Zeroing the whole object also clears the in-use flag at its start, which makes the slot
    // available again.
    if (memset_s(*state, sizeof(**state), 0, sizeof(**state)) != SEC_OK) {
        return 2;
    }
    *state = nullptr;
    return 0;
}

void DoubleAecProcess(int16_t *ref, const int16_t *mic, MedAecState *state, int16_t *out)
{
    if (state->mode != MED_AEC_MODE_AF && state->mode != MED_AEC_MODE_AF_NLP) {
        if (memmove_s(out, MED_AEC_FRAME_LEN * sizeof(int16_t), mic, MED_AEC_FRAME_LEN * sizeof(int16_t)) != SEC_OK) {
            SIGNAL_LOGE(LOG_TAG, "memmove_s fail in DoubleAecProcess");
        }
        return;
    }
    // The reference is halved here, once, into the far-end frame the stages read.
    for (int i = 0; i < MED_AEC_FRAME_LEN; ++i) {
        // ShrR rounds, so 5 becomes 3 and 32767 becomes 16384.
        state->af.far[i] = ShrR(ref[i], 1);
    }
    int16_t flag = MedAecDtdMuteDetect(&state->dtd, state->af.far);
    MedAecAfMain(&state->af, mic, flag, out);
    MedAecHfAfMain(&state->af, flag, &state->hfAf, out, state->af.far, out);
    if (state->mode == MED_AEC_MODE_AF_NLP) {
        // The microphone is read again after out has been written, so in this mode the two must be
        // separate buffers.
        MedNaecHfNlpMain(&state->nlp, &state->af, mic, out);
    }
}
