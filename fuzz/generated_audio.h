#ifndef WAKEUP_FUZZ_GENERATED_AUDIO_H
#define WAKEUP_FUZZ_GENERATED_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace WakeupFuzz {

// The kinds of audio a program feeds; the stand-ins are scripted, so the audio only has to
// reach the engine's own checks (level, signal to noise, borders) in different shapes. A
// burst is a tone from 0.5 s to 1.3 s of the recognition over a faint noise floor.
enum class AudioKind : uint8_t { QUIET, SQUARE, NOISE, TONE, BURST };
constexpr size_t AUDIO_KINDS = 5;

// bytes of 16-bit little-endian audio of that kind, from sample first of the recognition on. The
// low four bits of every sample hold tag, so that audio a library receives tells whose it is.
std::vector<uint8_t> GeneratedAudio(AudioKind kind, size_t bytes, size_t first, uint8_t tag);

inline void PutWord(std::vector<uint8_t> &bytes, size_t at, uint16_t word)
{
    if (at + 1 < bytes.size()) {
        bytes[at] = static_cast<uint8_t>(word & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(word >> 8);
    }
}

}  // namespace WakeupFuzz

#endif
