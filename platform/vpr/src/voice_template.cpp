#include "voice_template.h"

#include <cmath>

namespace AudioEngine {
namespace Vpr {
namespace {
// Keeps a band that barely moved in training from dominating the distance.
constexpr float SPREAD_FLOOR = 0.5f;
}  // namespace

std::optional<VoiceTemplate> TemplateOf(const std::vector<BandFrame> &frames)
{
    if (frames.size() < MIN_VOICED_FRAMES) {
        return std::nullopt;
    }
    VoiceTemplate result;
    result.frames = static_cast<uint32_t>(frames.size());
    const float count = static_cast<float>(frames.size());
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        float sum = 0.0f;
        float squares = 0.0f;
        for (const BandFrame &frame : frames) {
            sum += frame[band];
            squares += frame[band] * frame[band];
        }
        result.mean[band] = sum / count;
        result.spread[band] = std::sqrt(std::fmax(squares / count - result.mean[band] * result.mean[band], 0.0f));
    }
    return result;
}

std::optional<VoiceTemplate> JoinTemplates(const std::vector<VoiceTemplate> &templates)
{
    VoiceTemplate joined;
    for (const VoiceTemplate &one : templates) {
        joined.frames += one.frames;
    }
    if (joined.frames == 0) {
        return std::nullopt;
    }
    const float total = static_cast<float>(joined.frames);
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        float mean = 0.0f;
        for (const VoiceTemplate &one : templates) {
            mean += one.mean[band] * static_cast<float>(one.frames) / total;
        }
        float variance = 0.0f;  // pooled: each utterance's spread plus its offset from the mean
        for (const VoiceTemplate &one : templates) {
            const float offset = one.mean[band] - mean;
            variance += (one.spread[band] * one.spread[band] + offset * offset) * static_cast<float>(one.frames) / total;
        }
        joined.mean[band] = mean;
        joined.spread[band] = std::sqrt(variance);
    }
    return joined;
}

float TemplateDistance(const VoiceTemplate &utterance, const VoiceTemplate &enrolled)
{
    float sum = 0.0f;
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        const float offset = (utterance.mean[band] - enrolled.mean[band]) / (enrolled.spread[band] + SPREAD_FLOOR);
        sum += offset * offset;
    }
    return std::sqrt(sum / static_cast<float>(BAND_COUNT));
}

}  // namespace Vpr
}  // namespace AudioEngine
