#ifndef VPR_VOICE_TEMPLATE_H
#define VPR_VOICE_TEMPLATE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "voice_features.h"

namespace AudioEngine {
namespace Vpr {

// A speaker's voice as mean and spread of the spectral envelope over voiced frames.
struct VoiceTemplate {
    VoiceFrame mean{};
    VoiceFrame spread{};
    uint32_t frames = 0;
};

// Fewer voiced frames than this (0.2 s) is too little speech to describe a voice.
constexpr uint32_t MIN_VOICED_FRAMES = 20;

std::optional<VoiceTemplate> TemplateOf(const std::vector<VoiceFrame> &frames);
// One template of several utterances, each weighted by its voiced frames.
std::optional<VoiceTemplate> JoinTemplates(const std::vector<VoiceTemplate> &templates);
// How far an utterance lies from an enrolled voice, in units of the voice's own spread.
float TemplateDistance(const VoiceTemplate &utterance, const VoiceTemplate &enrolled);

}  // namespace Vpr
}  // namespace AudioEngine

#endif
