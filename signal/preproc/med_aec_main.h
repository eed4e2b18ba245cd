#ifndef WAKEUP_MED_AEC_MAIN_H
#define WAKEUP_MED_AEC_MAIN_H

#include <cstdint>

#include "signal/preproc/med_aec_state.h"

// Claims the single echo-canceller slot; null when it is taken.
MedAecState *MedAecCreate();
// True while the slot is claimed.
bool MedAecInUse();

// 0, or 3 when MedAecCheckPara refuses. Clears every sub-state, then sets the object up.
int16_t MedAecSetPara(MedAecState *state, const int16_t *para, int16_t paraLen, int32_t sampleRate);
int16_t MedAecCheckPara(int16_t paraLen, const int16_t *para, const MedAecState *state);
// 0 when every checked parameter lies in its range, else 1.
int16_t NvParaCheck(const int16_t *para);

// Copies one reference frame unchanged into the far-end frame; 1 when the object is not claimed.
int16_t MedAecUpdateRx(MedAecState *state, const int16_t *farFrame);

// Releases the slot and nulls *state; 1 or 2 as MedPpCheckPtrValid refuses.
int16_t MedAecDestroy(MedAecState **state);

// Echo stage of one frame: out receives the microphone with the echo of ref removed.
void DoubleAecProcess(int16_t *ref, const int16_t *mic, MedAecState *state, int16_t *out);

#endif
