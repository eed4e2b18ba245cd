#ifndef WAKEUP_TEST_SIGNAL_TEST_UTIL_H
#define WAKEUP_TEST_SIGNAL_TEST_UTIL_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace WakeupTest {

constexpr double SAMPLE_RATE = 16000.0;
constexpr size_t FRAME = 160;

// Deterministic white noise, uniform in [-amplitude, amplitude] without zeros.
inline std::vector<int16_t> Noise(size_t count, int amplitude, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<int16_t> samples(count);
    for (auto &sample : samples) {
        int magnitude = 1 + static_cast<int>(generator() % static_cast<uint32_t>(amplitude));
        sample = static_cast<int16_t>((generator() & 1U) != 0 ? magnitude : -magnitude);
    }
    return samples;
}

// Adds a sine (its value clipped to 16 bits) to samples[from, from + count).
inline void AddSine(std::vector<int16_t> &samples, size_t from, size_t count, double amplitude, double frequency)
{
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < count; ++i) {
        double value = samples[from + i] + amplitude * std::sin(2.0 * pi * frequency * i / SAMPLE_RATE);
        value = std::fmax(-32768.0, std::fmin(32767.0, std::round(value)));
        samples[from + i] = static_cast<int16_t>(value);
    }
}

inline double MeanSquare(const std::vector<int16_t> &samples, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum / static_cast<double>(count);
}

// The measurement's own rounding: squares added in sample order in single precision, then divided
// in double precision.
inline float SinglePrecisionMeanSquare(const std::vector<int16_t> &samples, size_t from, size_t count)
{
    float sum = 0.0f;
    for (size_t i = from; i < from + count; ++i) {
        sum += static_cast<float>(static_cast<int32_t>(samples[i]) * samples[i]);
    }
    return static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
}

}  // namespace WakeupTest

#endif
