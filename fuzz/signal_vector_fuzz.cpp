// The vector signal routines against their scalar references on arbitrary input; any difference
// traps. The first byte picks the routine: below 0x80 a transform object (byte % 12), else by
// byte % 4 the element-wise operators and reductions, the echo canceller's spectral products, its
// energies and 16/32-bit conversions, or the noise reducer's per-bin loops. The rest fills the
// operands, repeated to length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "signal/fixed/med_fft_scalar.h"
#include "signal/preproc/anr_kernels.h"
#include "signal/preproc/anr_tables.h"
#include "signal/preproc/med_aec_bins.h"

namespace {
struct Bytes {
    const uint8_t *data;
    size_t size;

    uint8_t At(size_t i) const
    {
        // Positions wrap: with 3 bytes, At(4) is data[1]. The empty case gives zeros, since i % 0
        // would be undefined.
        return size == 0 ? 0 : data[i % size];
    }
};

// Little-endian samples from a byte offset: 0x34, 0x12 gives 0x1234. An odd byte count shifts the
// pairing at each wrap, so bytes a, b, c give ab, ca, bc.
std::vector<int16_t> Samples(const Bytes &bytes, size_t offset, size_t length)
{
    std::vector<int16_t> samples(length);
    for (size_t i = 0; i < length; ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes.At(offset + 2 * i) | (bytes.At(offset + 2 * i + 1) << 8)));
    }
    return samples;
}

std::vector<int32_t> Words(const Bytes &bytes, size_t offset, size_t length)
{
    std::vector<int32_t> words(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b) {
            // Widened to unsigned before the shift, as byte 3 moved up by 24 can reach the sign
            // bit of an int.
            word |= static_cast<uint32_t>(bytes.At(offset + 4 * i + b)) << (8 * b);
        }
        words[i] = static_cast<int32_t>(word);
    }
    return words;
}

// For vectors == covers the length and each element. The trap ends the run, so the fuzzer keeps
// the input as a crash.
template <typename T>
void Same(const T &a, const T &b)
{
    if (!(a == b)) {
        __builtin_trap();
    }
}

// Compares the bytes rather than the values: a NaN equals the same NaN, and 0.0 differs from -0.0,
// which == would treat the other way round.
void SameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) {
        __builtin_trap();
    }
}

// Runs one transform object on the same input as scalar, as vector into a separate buffer, and as
// vector over its own input; the one scalar result is the reference for both vector runs.
void Transform(int32_t index, const Bytes &bytes)
{
    MedFftInitAllObjs();
    // Two 16-bit values per point. The length comes from the object itself, hence the
    // initialisation before it.
    const std::vector<int16_t> in = Samples(bytes, 0, 2 * static_cast<size_t>(MedFftGetObj(index)->points));
    const bool inverse = index >= MED_FFT_INVERSE_OFFSET;
    std::vector<int16_t> expected(in.size());
    (inverse ? MedFftIfftScalar : MedFftFftScalar)(index, in.data(), expected.data());
    std::vector<int16_t> out(in.size());
    (inverse ? MedFftIfft : MedFftFft)(index, in.data(), out.data());
    Same(out, expected);
    // In place, the routine overwrites samples it may still need, so this catches a store that
    // comes before a later load of the same slot.
    std::vector<int16_t> inPlace = in;
    (inverse ? MedFftIfft : MedFftFft)(index, inPlace.data(), inPlace.data());
    Same(inPlace, expected);
}

void Operators(const Bytes &bytes)
{
    // 0 to 63 elements, which covers the empty call and lengths that fill no whole vector.
    const auto n = static_cast<int32_t>(bytes.At(0) % 64);
    // 0 to 19, so counts past the 16-bit width are tried too; CodecOpVcSub below takes the same
    // value as its constant.
    const auto shift = static_cast<int16_t>(bytes.At(1) % 20);
    const std::vector<int16_t> a = Samples(bytes, 2, static_cast<size_t>(n));
    const std::vector<int16_t> b = Samples(bytes, 2 + 2 * static_cast<size_t>(n), static_cast<size_t>(n));
    using Binary = void (*)(const int16_t *, const int16_t *, int32_t, int16_t *);
    const Binary pairs[][2] = {{CodecOpVvAdd, CodecOpVvAddScalar}, {CodecOpVvSub, CodecOpVvSubScalar},
        {CodecOpVvMultR, CodecOpVvMultRScalar}};
    for (const auto &pair : pairs) {
        std::vector<int16_t> out(a.size());
        std::vector<int16_t> expected(a.size());
        pair[0](a.data(), b.data(), n, out.data());
        pair[1](a.data(), b.data(), n, expected.data());
        Same(out, expected);
    }
    std::vector<int16_t> out(a.size());
    std::vector<int16_t> expected(a.size());
    CodecOpVecShl(a.data(), n, shift, out.data());
    CodecOpVecShlScalar(a.data(), n, shift, expected.data());
    Same(out, expected);
    CodecOpVecShrR(a.data(), n, shift, out.data());
    CodecOpVecShrRScalar(a.data(), n, shift, expected.data());
    Same(out, expected);
    CodecOpVcSub(a.data(), n, shift, out.data());
    CodecOpVcSubScalar(a.data(), n, shift, expected.data());
    Same(out, expected);
    // These two get a pointer to the last element of b, which does not exist when n is 0.
    if (n > 0) {
        CodecOpVvMultRd(a.data(), b.data() + n - 1, n, out.data());
        CodecOpVvMultRdScalar(a.data(), b.data() + n - 1, n, expected.data());
        Same(out, expected);
    }
    // Both start at 0 so that the indices still agree if a call with n = 0 leaves them untouched.
    int32_t index = 0;
    int32_t expectedIndex = 0;
    Same(CodecOpVecMaxAbs(a.data(), n, &index), CodecOpVecMaxAbsScalar(a.data(), n, &expectedIndex));
    Same(index, expectedIndex);
    Same(CodecOpVecDotMult(a.data(), b.data(), n), CodecOpVecDotMultScalar(a.data(), b.data(), n));
    Same(CodecOpVecSum16(a.data(), n), CodecOpVecSum16Scalar(a.data(), n));
    const std::vector<int32_t> words = Words(bytes, 5, static_cast<size_t>(n));
    Same(CodecOpVecDotMpyLs(words.data(), b.data(), n), CodecOpVecDotMpyLsScalar(words.data(), b.data(), n));
}

void SpectralProducts(const Bytes &bytes)
{
    // 1 to 3 pairs, the capacity of the pointer arrays below; their entries from count on stay
    // unset.
    const int count = 1 + bytes.At(0) % 3;
    std::vector<std::vector<int32_t>> w;
    std::vector<std::vector<int16_t>> x;
    const int32_t *weights[3];
    const int16_t *spectra[3];
    for (int j = 0; j < count; ++j) {
        w.push_back(Words(bytes, 1 + 7 * static_cast<size_t>(j), MED_AEC_N));
        x.push_back(Samples(bytes, 3 + 5 * static_cast<size_t>(j), MED_AEC_N));
    }
    for (int j = 0; j < count; ++j) {
        weights[j] = w[j].data();
        spectra[j] = x[j].data();
    }
    std::vector<int32_t> acc(MED_AEC_N);
    std::vector<int32_t> expected(MED_AEC_N);
    MedAecSpectralMulAccum(weights, spectra, count, acc.data());
    MedAecSpectralMulAccumScalar(weights, spectra, count, expected.data());
    Same(acc, expected);
}

void EchoConversions(const Bytes &bytes)
{
    // 0 to 33, which goes past the 32-bit width.
    const auto shift = static_cast<int16_t>(bytes.At(0) % 34);
    // The + 1 lets n reach MED_AEC_N itself. The block conversions below take no length and get
    // full MED_AEC_N buffers.
    const int n = bytes.At(1) % (MED_AEC_N + 1);
    const std::vector<int32_t> w = Words(bytes, 2, MED_AEC_N);
    const std::vector<int16_t> a = Samples(bytes, 3, MED_AEC_N);
    const std::vector<int16_t> b = Samples(bytes, 4, MED_AEC_N);
    Same(MedAecEnergy(a.data(), b.data(), n), MedAecEnergyScalar(a.data(), b.data(), n));
    Same(MedAecPeak32(w.data(), n), MedAecPeak32Scalar(w.data(), n));
    std::vector<int16_t> block(MED_AEC_N);
    std::vector<int16_t> expectedBlock(MED_AEC_N);
    MedAecToBlock16(w.data(), shift, block.data());
    MedAecToBlock16Scalar(w.data(), shift, expectedBlock.data());
    Same(block, expectedBlock);
    for (bool accumulate : {false, true}) {
        // Both copies start from w rather than zeros, so accumulating adds to arbitrary values and
        // an element that just one version writes can show up.
        std::vector<int32_t> wide = w;
        std::vector<int32_t> expectedWide = w;
        MedAecFromBlock16(a.data(), shift, accumulate, wide.data());
        MedAecFromBlock16Scalar(a.data(), shift, accumulate, expectedWide.data());
        Same(wide, expectedWide);
    }
}

// Finite floats over many magnitudes, as the reducer's powers and ratios are; the block
// normalisation takes the raw samples under such a window.
void NoiseKernels(const Bytes &bytes)
{
    const int n = 1 + bytes.At(0) % 340;
    const std::vector<int16_t> raw = Samples(bytes, 1, static_cast<size_t>(n));
    std::vector<float> values(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // The upper ten bits give a signed factor of -512 to 511, the low five a power of two up
        // to 2^31. 323 gives 5 * 8 * 1e-4 = 0.004; the extremes stay near 1.1e8, so no infinity or
        // NaN enters.
        values[i] = static_cast<float>(raw[i] >> 6) * static_cast<float>(1U << (raw[i] & 0x1F)) * 1e-4f;
    }
    std::vector<float> out(values.size());
    std::vector<float> expected(values.size());
    AnrConvSmooth(values.data(), g_smoothWinGlbTab, out.data(), n);
    AnrConvSmoothScalar(values.data(), g_smoothWinGlbTab, expected.data(), n);
    SameBits(out, expected);
    // The smoothing above saw both signs; from here on the kernels get magnitudes.
    for (auto &value : values) {
        value = value < 0.0f ? -value : value;
    }
    AnrExpIntegralSeries(values.data(), n, 5.0f, out.data());
    AnrExpIntegralSeriesScalar(values.data(), n, 5.0f, expected.data());
    SameBits(out, expected);
    // A second operand over the same range: bin i is paired with value n - 1 - i.
    const std::vector<float> lambda(values.rbegin(), values.rend());
    std::vector<float> xi(values.size());
    std::vector<float> v(values.size());
    std::vector<float> expectedXi(values.size());
    std::vector<float> expectedV(values.size());
    // The third input is the series result still in out, so out must stay unchanged until both
    // AnrSnr calls are done.
    const AnrSnrIn in{values.data(), lambda.data(), out.data(), 0.001f, 0.95f, 1e-10f};
    // The vector version writes to expected here, as out is being read; gamma saves that result
    // before the scalar call overwrites it.
    AnrSnr(in, n, {expected.data(), xi.data(), v.data()});
    std::vector<float> gamma = expected;
    AnrSnrScalar(in, n, {expected.data(), expectedXi.data(), expectedV.data()});
    SameBits(gamma, expected);
    SameBits(xi, expectedXi);
    SameBits(v, expectedV);
    AnrPresenceFactors(values.data(), n, {0.1f, 0.3162f, 0.005f}, out.data());
    AnrPresenceFactorsScalar(values.data(), n, {0.1f, 0.3162f, 0.005f}, expected.data());
    SameBits(out, expected);
    const AnrPresenceIn presence{values.data(), lambda.data(), xi.data(), v.data(), gamma.data(), 1.66f, 3.0f, 1.67f, 1e-10f};
    AnrSpeechPresence(presence, n, out.data());
    AnrSpeechPresenceScalar(presence, n, expected.data());
    SameBits(out, expected);
    for (bool initialising : {false, true}) {
        // The minima are passed as writable buffers, so each version gets its own copies, renewed
        // for each mode.
        std::vector<float> minimum = lambda;
        std::vector<float> windowMin = xi;
        std::vector<float> expectedMinimum = lambda;
        std::vector<float> expectedWindowMin = xi;
        AnrRunningMin(minimum.data(), windowMin.data(), values.data(), initialising, n);
        AnrRunningMinScalar(expectedMinimum.data(), expectedWindowMin.data(), values.data(), initialising, n);
        SameBits(minimum, expectedMinimum);
        SameBits(windowMin, expectedWindowMin);
    }
    const AnrNoiseOnlyIn noiseOnly{values.data(), lambda.data(), xi.data(), v.data(), 7.636f, 2.7722f, 1e-10f};
    std::vector<float> flags(values.size());
    std::vector<float> expectedFlags(values.size());
    AnrNoiseOnlySmooth(noiseOnly, n, flags.data(), out.data());
    AnrNoiseOnlySmoothScalar(noiseOnly, n, expectedFlags.data(), expected.data());
    SameBits(flags, expectedFlags);
    SameBits(out, expected);
    std::vector<int16_t> block(raw.size());
    std::vector<int16_t> expectedBlock(raw.size());
    // The returned value is compared as well as the block, so a difference in it shows even when
    // the samples agree.
    Same(AnrNormalisedBlock(raw.data(), lambda.data(), n, block.data()),
        AnrNormalisedBlockScalar(raw.data(), lambda.data(), n, expectedBlock.data()));
    Same(block, expectedBlock);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The selector byte is stripped, so a one-byte input leaves an empty rest and the operands are
    // built from zeros.
    const Bytes rest{data + 1, size - 1};
    if (data[0] < 0x80) {
        Transform(data[0] % MED_FFT_OBJ_NUM, rest);
        return 0;
    }
    // Here the low two bits decide: 0x80 gives Operators, 0x83 the noise kernels through default,
    // which takes just the remainder 3.
    switch (data[0] % 4) {
        case 0:
            Operators(rest);
            break;
        case 1:
            SpectralProducts(rest);
            break;
        case 2:
            EchoConversions(rest);
            break;
        default:
            NoiseKernels(rest);
            break;
    }
    return 0;
}
