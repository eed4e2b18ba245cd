#ifndef WAKEUP_MED_AEC_DTD_H
#define WAKEUP_MED_AEC_DTD_H

#include <cstdint>

// Far-end activity: flag 2 once the reference has been quiet for as many frames as it had been
// active before (at most five); 0 otherwise.
struct MedAecDtdState {
    int16_t flag;
    int16_t frameLen;
    int16_t threshold;  // smoothed energy of an active far end
    int16_t counter;    // 0..5
    int32_t energy;
};

void MedAecDtdInit(const int16_t *para, int32_t sampleRate, MedAecDtdState *dtd);
// Updates the flag from one far-end frame (the halved reference) and returns it.
int16_t MedAecDtdMuteDetect(MedAecDtdState *dtd, const int16_t *far);

#endif
