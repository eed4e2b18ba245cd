#include "voice_features.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace AudioEngine {
namespace Vpr {
namespace {

constexpr size_t BAND_COUNT = 24;
constexpr float FRAME_SECONDS = 0.025f;
constexpr float HOP_SECONDS = 0.010f;
constexpr float LOWEST_BAND_HZ = 80.0f;
constexpr float HIGHEST_BAND_HZ = 7600.0f;
constexpr float VOICED_FLOOR_DB = 40.0f;    // mean square of about 100 in 16-bit units
constexpr float VOICED_RANGE_DB = 35.0f;
constexpr float TINY = 1e-10f;
constexpr float PI = 3.14159265358979f;

float HzToMel(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }
float MelToHz(float mel) { return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f); }

// In-place radix-2 transform; size is a power of two.
void Fft(std::vector<std::complex<float>> &data)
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

// Triangular mel filters as (first bin, weights) over the bins of one transform.
struct BandFilter {
    size_t firstBin = 0;
    std::vector<float> weights;
};

std::vector<BandFilter> MakeFilters(size_t fftSize, float sampleRate)
{
    const float top = std::min(HIGHEST_BAND_HZ, sampleRate / 2.0f);
    const float lowMel = HzToMel(LOWEST_BAND_HZ);
    const float melStep = (HzToMel(top) - lowMel) / static_cast<float>(BAND_COUNT + 1);
    const float binHz = sampleRate / static_cast<float>(fftSize);
    std::vector<BandFilter> filters(BAND_COUNT);
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        const float left = MelToHz(lowMel + melStep * static_cast<float>(band));
        const float centre = MelToHz(lowMel + melStep * static_cast<float>(band + 1));
        const float right = MelToHz(lowMel + melStep * static_cast<float>(band + 2));
        const size_t first = static_cast<size_t>(std::ceil(left / binHz));
        filters[band].firstBin = first;
        for (size_t bin = first; static_cast<float>(bin) * binHz < right && bin <= fftSize / 2; ++bin) {
            const float hz = static_cast<float>(bin) * binHz;
            const float weight = hz < centre ? (hz - left) / (centre - left) : (right - hz) / (right - centre);
            filters[band].weights.push_back(std::max(weight, 0.0f));
        }
    }
    return filters;
}

struct AnalysedFrame {
    float levelDb = 0.0f;
    VoiceFrame features{};
};

// Cosine transform of the log band energies, coefficients 1 to FEATURE_COUNT.
VoiceFrame Cepstrum(const std::array<float, BAND_COUNT> &logBands)
{
    VoiceFrame cepstrum{};
    for (size_t k = 0; k < FEATURE_COUNT; ++k) {
        float sum = 0.0f;
        for (size_t band = 0; band < BAND_COUNT; ++band) {
            sum += logBands[band] * std::cos(PI * static_cast<float>(k + 1) * (static_cast<float>(band) + 0.5f) /
                                             static_cast<float>(BAND_COUNT));
        }
        cepstrum[k] = sum / static_cast<float>(BAND_COUNT);
    }
    return cepstrum;
}

AnalysedFrame AnalyseFrame(const int16_t *frame, size_t frameLength, const std::vector<float> &window,
    const std::vector<BandFilter> &filters, std::vector<std::complex<float>> &spectrum)
{
    AnalysedFrame result;
    std::array<float, BAND_COUNT> logBands{};
    double energy = 0.0;
    std::fill(spectrum.begin(), spectrum.end(), std::complex<float>(0.0f, 0.0f));
    for (size_t i = 0; i < frameLength; ++i) {
        const float sample = static_cast<float>(frame[i]);
        energy += static_cast<double>(sample) * sample;
        spectrum[i] = std::complex<float>(sample * window[i], 0.0f);
    }
    result.levelDb = 10.0f * std::log10(static_cast<float>(energy / static_cast<double>(frameLength)) + TINY);
    Fft(spectrum);
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        float sum = 0.0f;
        for (size_t k = 0; k < filters[band].weights.size(); ++k) {
            sum += filters[band].weights[k] * std::norm(spectrum[filters[band].firstBin + k]);
        }
        logBands[band] = std::log(sum + TINY);
    }
    result.features = Cepstrum(logBands);
    return result;
}

}  // namespace

std::vector<VoiceFrame> VoicedFrames(const int16_t *samples, size_t count, float sampleRate)
{
    const size_t frameLength = static_cast<size_t>(sampleRate * FRAME_SECONDS);
    const size_t hop = static_cast<size_t>(sampleRate * HOP_SECONDS);
    if (samples == nullptr || frameLength < 2 || hop == 0 || count < frameLength) {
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
    const std::vector<BandFilter> filters = MakeFilters(fftSize, sampleRate);
    std::vector<std::complex<float>> spectrum(fftSize);
    std::vector<AnalysedFrame> frames;
    float loudest = -1e30f;
    for (size_t start = 0; start + frameLength <= count; start += hop) {
        frames.push_back(AnalyseFrame(samples + start, frameLength, window, filters, spectrum));
        loudest = std::max(loudest, frames.back().levelDb);
    }
    std::vector<VoiceFrame> voiced;
    for (const AnalysedFrame &frame : frames) {
        if (frame.levelDb >= VOICED_FLOOR_DB && frame.levelDb >= loudest - VOICED_RANGE_DB) {
            voiced.push_back(frame.features);
        }
    }
    return voiced;
}

}  // namespace Vpr
}  // namespace AudioEngine
