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

// Level in dB of a mean square (silence reads as -300 dB).
inline double Decibel(double meanSquare)
{
    return meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : -300.0;
}

// Adds tone bursts of onSamples every periodSamples, the first at from, until the end.
inline void AddToneBursts(std::vector<int16_t> &samples, size_t from, size_t onSamples, size_t periodSamples,
    double amplitude, double frequency)
{
    for (size_t start = from; start + onSamples <= samples.size(); start += periodSamples) {
        AddSine(samples, start, onSamples, amplitude, frequency);
    }
}

// Speech-like voiced bursts: a 150 Hz pulse train with decaying resonances near 700, 1200 and
// 2600 Hz under a raised-cosine envelope, onSamples long every periodSamples from `from`.
inline void AddVoicedBursts(std::vector<int16_t> &samples, size_t from, size_t onSamples, size_t periodSamples,
    double amplitude)
{
    const double pi = std::acos(-1.0);
    const double formants[] = {700.0, 1200.0, 2600.0};
    const double weights[] = {1.0, 0.6, 0.3};
    const size_t pitchPeriod = static_cast<size_t>(SAMPLE_RATE / 150.0);
    for (size_t start = from; start + onSamples <= samples.size(); start += periodSamples) {
        for (size_t i = 0; i < onSamples; ++i) {
            double envelope = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(onSamples));
            double t = static_cast<double>(i % pitchPeriod) / SAMPLE_RATE;
            double value = 0.0;
            for (size_t f = 0; f < 3; ++f) {
                value += weights[f] * std::exp(-t * 400.0) * std::sin(2.0 * pi * formants[f] * t);
            }
            double mixed = samples[start + i] + amplitude * envelope * value;
            samples[start + i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, std::round(mixed))));
        }
    }
}

// Largest error of one analysis and synthesis of the 640-point pre-processing transforms for a
// signal of the given peak: the forward transform keeps X / 640 in 16 bits, and each output
// sample sums 640 such roundings (a few units of the block, normalised to a peak of at least
// 16384), so the error stays below 1/256 of the peak, plus the rounding of the windows.
inline int RoundTripTolerance(int peak)
{
    return 2 + peak / 256;
}

inline double MeanSquare(const std::vector<int16_t> &samples, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum / static_cast<double>(count);
}

// Lag in 0..maxLag at which output best matches input over input[from, from + count): the
// largest cross-correlation.
inline size_t BestLag(const std::vector<int16_t> &input, const std::vector<int16_t> &output, size_t from, size_t count,
    size_t maxLag)
{
    size_t bestLag = 0;
    double best = -1.0;
    for (size_t lag = 0; lag <= maxLag && from + count + lag <= output.size(); ++lag) {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i) {
            sum += static_cast<double>(input[i]) * output[i + lag];
        }
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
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
