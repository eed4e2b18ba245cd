/*
 * Computes test audio from the sample index alone, so buffers cut anywhere from one recognition
 * join without a seam and a replay gives the same bytes. GeneratedAudio walks the buffer, Sample
 * picks the wave shape, and the tag then replaces the low four bits of what it returns.
 */
#include "generated_audio.h"

#include <cmath>

namespace WakeupFuzz {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RATE = 16000.0;
constexpr uint16_t TAG_BITS = 0xF;
constexpr size_t BURST_BEGIN = 8000;
constexpr size_t BURST_END = 20800;

int Tone(size_t index)
{
    return static_cast<int>(6000.0 * std::sin(2.0 * PI * 440.0 * static_cast<double>(index) / RATE));
}

int Noise(size_t index, uint32_t range)
{
    // Unsigned arithmetic wraps, which keeps the hash well defined for large indexes. With range
    // 3000 the remainder is 0 to 6000, shifted to -3000 to 3000.
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 12345u;
    state ^= state >> 13;
    return static_cast<int>(state % (2 * range + 1)) - static_cast<int>(range);
}

int Sample(AudioKind kind, size_t index)
{
    switch (kind) {
        case AudioKind::QUIET:
            return 0;
        case AudioKind::SQUARE:
            return (index / 32) % 2 == 0 ? 4000 : -4000;
        case AudioKind::NOISE:
            return Noise(index, 3000);
        case AudioKind::TONE:
            return Tone(index);
        case AudioKind::BURST:
            return Noise(index, 30) + (index >= BURST_BEGIN && index < BURST_END ? Tone(index) : 0);
    }
    return 0;
}

}  // namespace

std::vector<uint8_t> GeneratedAudio(AudioKind kind, size_t bytes, size_t first, uint8_t tag)
{
    std::vector<uint8_t> audio(bytes, 0);
    // An odd last byte stays zero.
    for (size_t at = 0; at + 1 < bytes; at += 2) {
        const auto sample = static_cast<uint16_t>(Sample(kind, first + at / 2));
        // Works on the two's complement bits: -4000 is 0xF060, and tag 3 makes it 0xF063, which is
        // -3997.
        PutWord(audio, at, static_cast<uint16_t>((sample & ~TAG_BITS) | (tag & TAG_BITS)));
    }
    return audio;
}

}  // namespace WakeupFuzz
