/*
 * Compares spoken words by their log mel-band features. ComputeWordFeatures turns samples into one
 * row of bands per frame and takes each band's mean off; WordDistance then lines up two such words
 * frame by frame and averages FrameDistance along the cheapest path. Infinity serves both as the
 * answer for words that cannot be compared and as the mark of a cell that no path has reached.
 */
#include "reference_features.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log_mel_bands.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr float SAMPLE_RATE = 16000.0f;
constexpr size_t BAND_COUNT = 40;
constexpr size_t MAX_LENGTH_RATIO = 2;
constexpr float BAND_SHARE = 0.25f;  // half-width of the band, as a share of the longer word
constexpr float FAR = std::numeric_limits<float>::infinity();

// Root of the mean squared band difference; the divisor is at least 1 so that empty frames give 0
// instead of a division by zero.
float FrameDistance(const std::vector<float> &a, const std::vector<float> &b)
{
    float sum = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return std::sqrt(sum / static_cast<float>(std::max<size_t>(a.size(), 1)));
}

// The cheapest path up to one pair of frames. Its steps are counted because the final cost is
// divided by them.
struct Cell {
    float cost = FAR;
    int steps = 0;
};
}  // namespace

WordFeatures ComputeWordFeatures(const int16_t *samples, size_t count, size_t stride)
{
    PlatformStandIn::LogMelSettings settings;
    settings.bandCount = BAND_COUNT;
    WordFeatures features;
    for (auto &frame : PlatformStandIn::LogMelFrames(samples, count, SAMPLE_RATE, settings, stride)) {
        features.push_back(std::move(frame.bands));
    }
    if (features.empty()) {
        return features;
    }
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        float mean = 0.0f;
        for (const auto &frame : features) {
            mean += frame[band];
        }
        mean /= static_cast<float>(features.size());
        for (auto &frame : features) {
            frame[band] -= mean;
        }
    }
    return features;
}

float WordDistance(const WordFeatures &word, const WordFeatures &reference)
{
    const size_t n = word.size();
    const size_t m = reference.size();
    if (n == 0 || m == 0 || n > MAX_LENGTH_RATIO * m || m > MAX_LENGTH_RATIO * n) {
        return FAR;
    }
    // The band reaches a quarter of the longer word to either side, but at least 3 frames. For 20
    // against 30 frames the radius is 7.5, and row 10, centred near 15.3, covers reference frames
    // 8 to 22.
    const float radius = std::max(3.0f, BAND_SHARE * static_cast<float>(std::max(n, m)));
    const float slope = n > 1 ? static_cast<float>(m - 1) / static_cast<float>(n - 1) : 0.0f;
    std::vector<Cell> previous(m);
    std::vector<Cell> current(m);
    for (size_t i = 0; i < n; ++i) {
        std::fill(current.begin(), current.end(), Cell());
        const float centre = slope * static_cast<float>(i);
        const size_t first = static_cast<size_t>(std::max(0.0f, std::ceil(centre - radius)));
        const size_t last = std::min(m - 1, static_cast<size_t>(std::floor(centre + radius)));
        for (size_t j = first; j <= last; ++j) {
            Cell best;
            if (i == 0 && j == 0) {
                best = {0.0f, 0};
            }
            for (const Cell *from : {i > 0 ? &previous[j] : nullptr, j > 0 ? &current[j - 1] : nullptr,
                     i > 0 && j > 0 ? &previous[j - 1] : nullptr}) {
                if (from != nullptr && from->cost < best.cost) {
                    best = *from;
                }
            }
            if (best.cost < FAR) {
                current[j] = {best.cost + FrameDistance(word[i], reference[j]), best.steps + 1};
            }
        }
        // Leaves the finished row in previous, which is why the end cell is read from there after
        // the last row.
        std::swap(previous, current);
    }
    const Cell &end = previous[m - 1];
    return end.cost < FAR ? end.cost / static_cast<float>(end.steps) : FAR;
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
