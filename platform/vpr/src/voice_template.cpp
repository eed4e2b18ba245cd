/*
 * Condenses voiced frames into a per-feature mean and standard deviation, merges several such
 * templates, and measures how far one lies from another. The frame count travels with each
 * template, because JoinTemplates uses it as the weight.
 */
#include "voice_template.h"

#include <cmath>

namespace AudioEngine {
namespace Vpr {
namespace {
// Keeps a coefficient that barely moved in training from dominating the distance.
constexpr float SPREAD_FLOOR = 0.1f;
}  // namespace

std::optional<VoiceTemplate> TemplateOf(const std::vector<VoiceFrame> &frames)
{
    if (frames.size() < MIN_VOICED_FRAMES) {
        return std::nullopt;
    }
    VoiceTemplate result;
    result.frames = static_cast<uint32_t>(frames.size());
    const float count = static_cast<float>(frames.size());
    for (size_t feature = 0; feature < FEATURE_COUNT; ++feature) {
        float sum = 0.0f;
        float squares = 0.0f;
        for (const VoiceFrame &frame : frames) {
            sum += frame[feature];
            squares += frame[feature] * frame[feature];
        }
        result.mean[feature] = sum / count;
        // Variance as mean of squares minus square of the mean: values 1 and 3 give 5 - 4 = 1.
        // Rounding can push it slightly below zero for constant input, and the clamp keeps sqrt
        // from returning NaN.
        result.spread[feature] = std::sqrt(std::fmax(squares / count - result.mean[feature] * result.mean[feature], 0.0f));
    }
    return result;
}

std::optional<VoiceTemplate> JoinTemplates(const std::vector<VoiceTemplate> &templates)
{
    VoiceTemplate joined;
    for (const VoiceTemplate &one : templates) {
        joined.frames += one.frames;
    }
    // Covers an empty list and protects the divisions by total below.
    if (joined.frames == 0) {
        return std::nullopt;
    }
    const float total = static_cast<float>(joined.frames);
    for (size_t feature = 0; feature < FEATURE_COUNT; ++feature) {
        float mean = 0.0f;
        for (const VoiceTemplate &one : templates) {
            mean += one.mean[feature] * static_cast<float>(one.frames) / total;
        }
        float variance = 0.0f;  // pooled: each utterance's spread plus its offset from the mean
        // Example: 60 frames with mean 1 and 20 with mean 5, both without spread, join to mean 2
        // and variance 0.75 * 1 + 0.25 * 9 = 3.
        for (const VoiceTemplate &one : templates) {
            const float offset = one.mean[feature] - mean;
            variance += (one.spread[feature] * one.spread[feature] + offset * offset) * static_cast<float>(one.frames) / total;
        }
        joined.mean[feature] = mean;
        joined.spread[feature] = std::sqrt(variance);
    }
    return joined;
}

float TemplateDistance(const VoiceTemplate &utterance, const VoiceTemplate &enrolled)
{
    float sum = 0.0f;
    for (size_t feature = 0; feature < FEATURE_COUNT; ++feature) {
        // Only the enrolled spread scales the offset, so swapping the arguments changes the
        // result. An offset of 0.05 at spread 0.4 counts as 0.05 / 0.5 = 0.1; if all features do
        // so, the distance is 0.1.
        const float offset = (utterance.mean[feature] - enrolled.mean[feature]) / (enrolled.spread[feature] + SPREAD_FLOOR);
        sum += offset * offset;
    }
    return std::sqrt(sum / static_cast<float>(FEATURE_COUNT));
}

}  // namespace Vpr
}  // namespace AudioEngine
