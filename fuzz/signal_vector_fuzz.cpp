// The vector signal routines against their scalar references on arbitrary samples: the first byte
// picks the transform object, the rest fills its input (repeated to length); any difference traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "signal/fixed/med_fft.h"
#include "signal/fixed/med_fft_scalar.h"

namespace {
std::vector<int16_t> Samples(const uint8_t *data, size_t size, size_t length)
{
    std::vector<int16_t> samples(length, 0);
    for (size_t i = 0; size >= 2 && i < length; ++i) {
        const size_t at = (2 * i) % (size - size % 2);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
    }
    return samples;
}

void Same(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    if (a != b) {
        __builtin_trap();
    }
}

void CompareTransform(int32_t index, const std::vector<int16_t> &in)
{
    const bool inverse = index >= MED_FFT_INVERSE_OFFSET;
    auto vector = inverse ? MedFftIfft : MedFftFft;
    auto scalar = inverse ? MedFftIfftScalar : MedFftFftScalar;
    std::vector<int16_t> expected(in.size());
    scalar(index, in.data(), expected.data());
    std::vector<int16_t> out(in.size());
    vector(index, in.data(), out.data());
    Same(out, expected);
    std::vector<int16_t> inPlace = in;
    vector(index, inPlace.data(), inPlace.data());
    Same(inPlace, expected);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    MedFftInitAllObjs();
    const int32_t index = data[0] % MED_FFT_OBJ_NUM;
    const size_t length = 2 * static_cast<size_t>(MedFftGetObj(index)->points);
    CompareTransform(index, Samples(data + 1, size - 1, length));
    return 0;
}
