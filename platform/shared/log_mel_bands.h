#ifndef PLATFORM_SHARED_LOG_MEL_BANDS_H
#define PLATFORM_SHARED_LOG_MEL_BANDS_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// Log mel-band energies of 16-bit audio in 25 ms frames, 10 ms apart: the front end shared by
// the stand-ins' own detectors. Header-only, since each stand-in is a library of its own.
namespace PlatformStandIn {

struct LogMelFrame {
    float levelDb = 0.0f;      // mean square of the frame's samples, in dB
    std::vector<float> bands;  // natural log of each band's energy
};

struct LogMelSettings {
    size_t bandCount = 40;
    float lowestHz = 80.0f;
    float highestHz = 7600.0f;  // cut to half the sample rate
};

namespace LogMelDetail {

constexpr float PI = 3.14159265358979f;
constexpr float TINY = 1e-10f;

inline float HzToMel(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }
inline float MelToHz(float mel) { return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f); }

// In-place radix-2 transform; the size is a power of two.
inline void Fft(std::vector<std::complex<float>> &data)
{
    const size_t size = data.size();
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    for (size_t length = 2; length <= size; length <<= 1) {
        const std::complex<float> step = std::polar(1.0f, -2.0f * PI / static_cast<float>(length));
        for (size_t start = 0; start < size; start += length) {
            std::complex<float> twiddle(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> odd = data[start + k + length / 2] * twiddle;
                data[start + k + length / 2] = data[start + k] - odd;
                data[start + k] += odd;
                twiddle *= step;
            }
        }
    }
}

// Triangular filter: its first transform bin and the weights from there on.
struct BandFilter {
    size_t firstBin = 0;
    std::vector<float> weights;
};

inline std::vector<BandFilter> MakeFilters(size_t fftSize, float sampleRate, const LogMelSettings &settings)
{
    const float top = std::min(settings.highestHz, sampleRate / 2.0f);
    const float lowMel = HzToMel(settings.lowestHz);
    const float melStep = (HzToMel(top) - lowMel) / static_cast<float>(settings.bandCount + 1);
    const float binHz = sampleRate / static_cast<float>(fftSize);
    std::vector<BandFilter> filters(settings.bandCount);
    for (size_t band = 0; band < settings.bandCount; ++band) {
        const float left = MelToHz(lowMel + melStep * static_cast<float>(band));
        const float centre = MelToHz(lowMel + melStep * static_cast<float>(band + 1));
        const float right = MelToHz(lowMel + melStep * static_cast<float>(band + 2));
        filters[band].firstBin = static_cast<size_t>(std::ceil(left / binHz));
        for (size_t bin = filters[band].firstBin; static_cast<float>(bin) * binHz < right && bin <= fftSize / 2; ++bin) {
            const float hz = static_cast<float>(bin) * binHz;
            const float weight = hz < centre ? (hz - left) / (centre - left) : (right - hz) / (right - centre);
            filters[band].weights.push_back(std::max(weight, 0.0f));
        }
    }
    return filters;
}

}  // namespace LogMelDetail

// Every whole frame of count samples, taken stride samples apart (interleaved channels: the
// first channel only). Empty for a rate below 80 Hz or fewer samples than one frame.
inline std::vector<LogMelFrame> LogMelFrames(const int16_t *samples, size_t count, float sampleRate,
    const LogMelSettings &settings, size_t stride = 1)
{
    using namespace LogMelDetail;
    const size_t frameLength = static_cast<size_t>(sampleRate * 0.025f);
    const size_t hop = static_cast<size_t>(sampleRate * 0.010f);
    const size_t frames = stride == 0 ? 0 : count / stride;
    if (samples == nullptr || frameLength < 2 || hop == 0 || frames < frameLength || settings.bandCount == 0) {
        return {};
    }
    size_t fftSize = 1;
    while (fftSize < frameLength) {
        fftSize <<= 1;
    }
    std::vector<float> window(frameLength);
    for (size_t i = 0; i < frameLength; ++i) {
        window[i] = 0.54f - 0.46f * std::cos(2.0f * PI * static_cast<float>(i) / static_cast<float>(frameLength - 1));
    }
    const std::vector<BandFilter> filters = MakeFilters(fftSize, sampleRate, settings);
    std::vector<std::complex<float>> spectrum(fftSize);
    std::vector<LogMelFrame> result;
    for (size_t start = 0; start + frameLength <= frames; start += hop) {
        LogMelFrame frame;
        double energy = 0.0;
        std::fill(spectrum.begin(), spectrum.end(), std::complex<float>(0.0f, 0.0f));
        for (size_t i = 0; i < frameLength; ++i) {
            const float sample = static_cast<float>(samples[(start + i) * stride]);
            energy += static_cast<double>(sample) * sample;
            spectrum[i] = std::complex<float>(sample * window[i], 0.0f);
        }
        frame.levelDb = 10.0f * std::log10(static_cast<float>(energy / static_cast<double>(frameLength)) + TINY);
        Fft(spectrum);
        frame.bands.resize(settings.bandCount);
        for (size_t band = 0; band < settings.bandCount; ++band) {
            float sum = 0.0f;
            for (size_t k = 0; k < filters[band].weights.size(); ++k) {
                sum += filters[band].weights[k] * std::norm(spectrum[filters[band].firstBin + k]);
            }
            frame.bands[band] = std::log(sum + TINY);
        }
        result.push_back(std::move(frame));
    }
    return result;
}

}  // namespace PlatformStandIn

#endif
