#ifndef WAKEUP_SNR_H
#define WAKEUP_SNR_H

#include <cstdint>
#include <vector>

#include "signal/snr_info.h"
#include "signal/snr_records.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Level, signal-to-noise ratio and clipping of a word located in a buffer of 16 kHz samples.
// Positions are frames of 160 samples from the buffer's first sample. No state: one object
// serves any number of calls on any threads. Every read stays inside the buffer described.
class Snr {
public:
    // Fills mEnergy and mSnr; on false mEnergy is untouched and mSnr untouched or -infinity.
    bool SnrCalc(const int16_t *samples, SnrInfo &info) const;
    // True when the word stands out of the noise windows before it.
    bool SnrCheck(const int16_t *samples, const SnrInfo &info, uint32_t maxNoiseNum) const;
    // True when the word is too loud; params: {level 1 dB, level 2 dB, share 1, share 2}.
    bool CalSoundSaturation(const int16_t *samples, uint32_t bufLen, uint32_t startFrame, uint32_t endFrame,
        const std::vector<float> &params) const;

    float CalEnergy(const int16_t *samples, int32_t len) const;
    float CalSoundDecibel(const int16_t *samples, int32_t len) const;
    bool SnrParamsCheck(const SnrInfo &info) const;
    // Copies the word to *speechBuf; a null *speechBuf gets a new[] array of mBufLen samples the
    // caller deletes.
    bool GetSpeech(SnrInfo &info, SpeechInfo &speech, int16_t **speechBuf, const int16_t *samples) const;
    // Mean square of the noise before the word.
    bool GetSpeechEnergy(const SnrInfo &info, const SpeechInfo &speech, const int16_t *samples,
        float &noiseEnergy) const;
    bool CalNoiceEnergy(const NoiseBufferInfo &noise, float &energy) const;
    // Appends up to four noise windows walking back from the word's first frame.
    void GetNoiseInfo(const int16_t *samples, const SnrInfo &info, std::vector<NoiseInfo> &windows,
        float speechEnergy) const;
    void CalSaturationParams(SoundInfo &sound, const int16_t *samples, const std::vector<float> &params) const;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
