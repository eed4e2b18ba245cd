#ifndef WAKEUP_TEST_SPEECH_FRAMES_H
#define WAKEUP_TEST_SPEECH_FRAMES_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace WakeupTest {

// A voiced, full-band frame at 16 kHz: harmonics of f0 up to 7.8 kHz falling by about 6 dB per
// octave, over a white floor about 30 dB down, so that every mel band holds energy.
inline std::vector<int16_t> SpeechLikeFrame(size_t count, double f0, double amplitude, uint32_t seed)
{
    const double pi = std::acos(-1.0);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * pi);
    std::uniform_real_distribution<double> floorNoise(-1.0, 1.0);
    std::vector<double> harmonicPhases;
    for (double f = f0; f < 7800.0; f += f0) {
        harmonicPhases.push_back(phase(generator));
    }
    std::vector<int16_t> frame(count);
    for (size_t n = 0; n < count; ++n) {
        double value = 0.0;
        for (size_t h = 0; h < harmonicPhases.size(); ++h) {
            value += std::sin(2.0 * pi * f0 * (h + 1) * n / 16000.0 + harmonicPhases[h]) / (h + 1);
        }
        value = amplitude * (value / 3.0 + 0.03 * floorNoise(generator));
        frame[n] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
    }
    return frame;
}

}  // namespace WakeupTest

#endif
