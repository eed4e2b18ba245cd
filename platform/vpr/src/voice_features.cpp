/*
 * Turns audio into one short feature vector per voiced frame. VoicedFrames gets levels and log mel
 * bands from LogMelFrames, drops the quiet frames and passes the bands of the others to Cepstrum.
 * The result keeps time order but not the gaps, and is empty when nothing is voiced.
 */
#include "voice_features.h"

#include <algorithm>
#include <cmath>

#include "log_mel_bands.h"

namespace AudioEngine {
namespace Vpr {
namespace {

constexpr size_t BAND_COUNT = 24;
constexpr float VOICED_FLOOR_DB = 40.0f;  // mean square of about 100 in 16-bit units
constexpr float VOICED_RANGE_DB = 35.0f;
constexpr float PI = 3.14159265358979f;

// Cosine transform of the log band energies, coefficients 1 to FEATURE_COUNT.
VoiceFrame Cepstrum(const std::vector<float> &logBands)
{
    VoiceFrame cepstrum{};
    // Index k holds coefficient k + 1. For these coefficients the cosines sum to zero over the
    // bands, so adding a constant to every band changes nothing.
    for (size_t k = 0; k < FEATURE_COUNT; ++k) {
        float sum = 0.0f;
        for (size_t band = 0; band < logBands.size(); ++band) {
            sum += logBands[band] * std::cos(PI * static_cast<float>(k + 1) * (static_cast<float>(band) + 0.5f) /
                                             static_cast<float>(logBands.size()));
        }
        cepstrum[k] = sum / static_cast<float>(logBands.size());
    }
    return cepstrum;
}

}  // namespace

std::vector<VoiceFrame> VoicedFrames(const int16_t *samples, size_t count, float sampleRate)
{
    PlatformStandIn::LogMelSettings settings;
    settings.bandCount = BAND_COUNT;
    const std::vector<PlatformStandIn::LogMelFrame> frames =
        PlatformStandIn::LogMelFrames(samples, count, sampleRate, settings);
    // A first pass is needed because the relative limit depends on the loudest frame. At a loudest
    // level of 80 dB frames need 45 dB; at 70 dB the relative limit would be 35, so the floor of
    // 40 decides.
    float loudest = -1e30f;
    for (const auto &frame : frames) {
        loudest = std::max(loudest, frame.levelDb);
    }
    std::vector<VoiceFrame> voiced;
    for (const auto &frame : frames) {
        if (frame.levelDb >= VOICED_FLOOR_DB && frame.levelDb >= loudest - VOICED_RANGE_DB) {
            voiced.push_back(Cepstrum(frame.bands));
        }
    }
    return voiced;
}

}  // namespace Vpr
}  // namespace AudioEngine
