#ifndef WAKEUP_IIR_FILTER_H
#define WAKEUP_IIR_FILTER_H

#include <cstdint>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// Number of coefficients: b0, b1, b2, a1, a2 of the high-pass section, then of the low-pass one.
constexpr uint32_t IIR_COEFFICIENT_NUM = 10;

// Two cascaded second-order sections with Q19 coefficients, run in place over 16-bit PCM.
// The state carries over between calls, so a stream filtered in pieces equals the whole.
// An engine embeds it by value; a new filter has zero state and the default coefficients.
class WAKEUP_EXPORT IIRFilter {
public:
    // Replaces the coefficients with those of the file's "IIRFilterParams"; keeps them on failure.
    void Init(const std::string &path);
    bool ParseCoefficientFromFile(const std::string &path);
    // Zeroes the state and keeps the coefficients.
    void Clear();
    void Filter(int16_t *samples, uint32_t count);
    // The same over samples held in a byte buffer of any address: a caller's PCM need not be
    // aligned for int16_t, and reading it as such would then be undefined (and trap on some ARM).
    void FilterBytes(uint8_t *pcm, uint32_t count);

    int64_t mY1Prev1 = 0;  // stage-1 output one sample back, Q14
    int64_t mY1Prev2 = 0;
    int64_t mY2Prev1 = 0;  // stage-2 output one sample back, Q14
    int64_t mY2Prev2 = 0;
    int16_t mXPrev1 = 0;   // input one sample back
    int16_t mXPrev2 = 0;
    int64_t mCoefficients[IIR_COEFFICIENT_NUM] = {
        520661, -1041322, 520661, -1041297, 517059,  // high-pass, -3 dB near 25 Hz at 16 kHz
        204792, 409585, 204792, 226721, 68161,       // low-pass, -3 dB near 4.5 kHz
    };
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
