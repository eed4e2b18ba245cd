/*
 * Runs 16-bit samples in place through two second-order recursive sections in series, in integer
 * arithmetic. Init loads the ten coefficients both sections use. The recent inputs and section
 * outputs live in members, so successive calls continue one stream until Clear zeroes that
 * history. FilterBytes takes raw bytes and hands them to Filter.
 */
#include "iir_filter.h"

#include <cstring>
#include <limits>

#include <json/json.h>

#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "IIRFilter";
constexpr const char *COEFFICIENT_KEY = "IIRFilterParams";

constexpr int COEFFICIENT_SHIFT = 19;  // Q19 coefficients
constexpr int STATE_SHIFT = 14;        // Q14 section outputs
constexpr uint64_t INPUT_TO_STATE = 1ULL << STATE_SHIFT;
constexpr uint32_t CHUNK_SAMPLES = 160;

// The recursion works in 64-bit two's complement that wraps: with any sane coefficients nothing
// overflows and the result is plain 64-bit arithmetic, while extreme configured coefficients
// give noise instead of undefined behaviour.
uint64_t Wrap(int64_t value)
{
    return static_cast<uint64_t>(value);
}

// Halves round upwards: with shift 1, 3 gives 2 and -3 gives -1. The shift must be at least 1,
// because the rounding term uses shift - 1.
int64_t RoundShift(uint64_t value, int shift)
{
    return static_cast<int64_t>(value + (1ULL << (shift - 1))) >> shift;
}

int16_t Saturate16(int64_t value)
{
    if (value > std::numeric_limits<int16_t>::max()) {
        return std::numeric_limits<int16_t>::max();
    }
    if (value < std::numeric_limits<int16_t>::min()) {
        return std::numeric_limits<int16_t>::min();
    }
    return static_cast<int16_t>(value);
}

// A coefficient must be a number that reads as a 32-bit integer.
bool IsCoefficient(const Json::Value &element)
{
    if (!element.isNumeric()) {
        return false;
    }
    double value = element.asDouble();
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}
}  // namespace

void IIRFilter::Init(const std::string &path)
{
    if (!ParseCoefficientFromFile(path)) {
        LOGW("parse coefficient failed");
    }
}

bool IIRFilter::ParseCoefficientFromFile(const std::string &path)
{
    Json::Value root;
    if (!Speech::Utils::StringUtil::ParseJsonFile(path, root) || !root.isObject() ||
        !root.isMember(COEFFICIENT_KEY)) {
        return false;
    }
    const Json::Value &params = root[COEFFICIENT_KEY];
    if (!params.isArray() || params.size() != IIR_COEFFICIENT_NUM) {
        return false;
    }
    // The whole array is checked before the first write, so a bad element leaves the earlier
    // coefficients as they were, not half replaced.
    for (const auto &element : params) {
        if (!IsCoefficient(element)) {
            return false;
        }
    }
    for (Json::ArrayIndex i = 0; i < IIR_COEFFICIENT_NUM; ++i) {
        mCoefficients[i] = params[i].asInt();
    }
    return true;
}

void IIRFilter::Clear()
{
    mY1Prev1 = 0;
    mY1Prev2 = 0;
    mY2Prev1 = 0;
    mY2Prev2 = 0;
    mXPrev1 = 0;
    mXPrev2 = 0;
}

void IIRFilter::Filter(int16_t *samples, uint32_t count)
{
    if (samples == nullptr) {
        return;
    }
    const int64_t *c = mCoefficients;
    for (uint32_t n = 0; n < count; ++n) {
        const int16_t x = samples[n];
        // The input products are raised by 2^14 to match the Q33 feedback products, so the shift
        // by 19 leaves Q14. With c[0] = 524288 (1.0) and all other terms zero, x = 1000 gives y1 =
        // 16384000, which is 1000 in Q14.
        uint64_t acc1 = (Wrap(c[0]) * Wrap(x) + Wrap(c[1]) * Wrap(mXPrev1) + Wrap(c[2]) * Wrap(mXPrev2)) *
            INPUT_TO_STATE - (Wrap(c[3]) * Wrap(mY1Prev1) + Wrap(c[4]) * Wrap(mY1Prev2));
        const int64_t y1 = RoundShift(acc1, COEFFICIENT_SHIFT);
        uint64_t acc2 = (Wrap(c[5]) * Wrap(y1) + Wrap(c[6]) * Wrap(mY1Prev1) + Wrap(c[7]) * Wrap(mY1Prev2)) -
            (Wrap(c[8]) * Wrap(mY2Prev1) + Wrap(c[9]) * Wrap(mY2Prev2));
        const int64_t y2 = RoundShift(acc2, COEFFICIENT_SHIFT);
        // Only the output is clipped; the history keeps the full Q14 value, so clipping does not
        // enter the recursion.
        samples[n] = Saturate16(RoundShift(Wrap(y2), STATE_SHIFT));

        // The older slot is filled first, or both would end up holding the newest value.
        mXPrev2 = mXPrev1;
        mXPrev1 = x;
        mY1Prev2 = mY1Prev1;
        mY1Prev1 = y1;
        mY2Prev2 = mY2Prev1;
        mY2Prev1 = y2;
    }
}

// The count is in samples, not bytes.
void IIRFilter::FilterBytes(uint8_t *pcm, uint32_t count)
{
    if (pcm == nullptr) {
        return;
    }
    if (reinterpret_cast<uintptr_t>(pcm) % alignof(int16_t) == 0) {
        Filter(reinterpret_cast<int16_t *>(pcm), count);
        return;
    }
    // A misaligned buffer goes through an aligned copy: 400 samples run as 160, 160 and 80. The
    // split does not change the result, because the history carries over between calls.
    int16_t chunk[CHUNK_SAMPLES];
    while (count > 0) {
        const uint32_t step = count < CHUNK_SAMPLES ? count : CHUNK_SAMPLES;
        std::memcpy(chunk, pcm, step * sizeof(int16_t));
        Filter(chunk, step);
        std::memcpy(pcm, chunk, step * sizeof(int16_t));
        pcm += step * sizeof(int16_t);
        count -= step;
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
