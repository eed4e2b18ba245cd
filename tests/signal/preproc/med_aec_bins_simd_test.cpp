// The echo canceller's per-bin routines in use (vector where built) against their scalar
// references, bit for bit.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/preproc/med_aec_bins.h"

namespace {
constexpr int MAX_PARTITIONS = 3;

// One weight vector and one spectrum per partition, each MED_AEC_N long; the tests pass their data
// pointers on, so the operands must outlive the calls.
struct Operands {
    std::vector<std::vector<int32_t>> weights;
    std::vector<std::vector<int16_t>> spectra;
};

// Weights and spectra drawn from the given value lists (or uniformly when a list is empty).
Operands Draw(uint32_t seed, const std::vector<int32_t> &weightValues, const std::vector<int16_t> &spectrumValues)
{
    std::mt19937 generator(seed);
    Operands operands;
    for (int j = 0; j < MAX_PARTITIONS; ++j) {
        std::vector<int32_t> w(MED_AEC_N);
        std::vector<int16_t> x(MED_AEC_N);
        for (int i = 0; i < MED_AEC_N; ++i) {
            // Both numbers are drawn even when a list is given, so a seed uses up the same
            // sequence in every case. An empty weight list thus yields the same weights whatever
            // the spectrum list is.
            const uint32_t r = generator();
            w[i] = weightValues.empty() ? static_cast<int32_t>(r) : weightValues[r % weightValues.size()];
            const uint32_t q = generator();
            x[i] = spectrumValues.empty() ? static_cast<int16_t>(q) : spectrumValues[q % spectrumValues.size()];
        }
        operands.weights.push_back(w);
        operands.spectra.push_back(x);
    }
    return operands;
}

struct Case {
    std::string name;
    std::vector<int32_t> weights;
    std::vector<int16_t> spectra;
};

TEST(MedAecBinsSimdTest, SpectralMulAccumEqualsScalar)
{
    // The last case makes every product large and positive, up to (-2^31) * (-2^15) = 2^46, so
    // that nothing cancels as partitions are added.
    const std::vector<Case> cases = {
        {"uniform", {}, {}},
        {"small weights", {-5, 0, 3, 1 << 16, -(1 << 16), 0x7FFF}, {}},
        {"saturating", {INT32_MIN, INT32_MAX, -0x7FFF0000, 0x7FFF0000, static_cast<int32_t>(0x8000FFFF)}, {-32768, 32767, -1}},
        {"most negative", {INT32_MIN, static_cast<int32_t>(0x80000001)}, {-32768}},
    };
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const Operands operands = Draw(seed, c.weights, c.spectra);
            for (int count = 1; count <= MAX_PARTITIONS; ++count) {
                SCOPED_TRACE(c.name + " seed " + std::to_string(seed) + " partitions " + std::to_string(count));
                const int32_t *weights[MAX_PARTITIONS];
                const int16_t *spectra[MAX_PARTITIONS];
                // All pointers are set even when count is smaller, so that no entry is left
                // uninitialised.
                for (int j = 0; j < MAX_PARTITIONS; ++j) {
                    weights[j] = operands.weights[j].data();
                    spectra[j] = operands.spectra[j].data();
                }
                // The fills differ on purpose: an element that both forms left unwritten would
                // compare 7 with -7 and fail, as would a sum that started from the old contents.
                std::vector<int32_t> expected(MED_AEC_N, 7);
                std::vector<int32_t> acc(MED_AEC_N, -7);
                MedAecSpectralMulAccumScalar(weights, spectra, count, expected.data());
                MedAecSpectralMulAccum(weights, spectra, count, acc.data());
                EXPECT_EQ(acc, expected);
            }
        }
    }
}
TEST(MedAecBinsSimdTest, EnergiesPeaksAndBlockConversionsEqualScalar)
{
    const std::vector<Case> cases = {
        {"uniform", {}, {}},
        {"small", {-5, 0, 3, 1 << 16, -(1 << 16), 0x7FFF}, {-300, 0, 299, 17}},
        {"saturating", {INT32_MIN, INT32_MAX, -0x7FFF0000, 0x7FFF0000, 1, -1}, {-32768, 32767, -1}},
        // The energy's vector path at its bound: a sum of a * a near 2^31 over the whole block.
        {"near the energy bound", {}, {14600, -14600}},
    };
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
            const Operands operands = Draw(seed, c.weights, c.spectra);
            const std::vector<int16_t> &a = operands.spectra[0];
            const std::vector<int16_t> &b = operands.spectra[1];
            // Zero, one, the lengths around eight and one short of the full block cover empty
            // input and uneven tails.
            for (int n : {0, 1, 7, 8, 9, MED_AEC_L, MED_AEC_N - 1, MED_AEC_N}) {
                EXPECT_EQ(MedAecEnergy(a.data(), b.data(), n), MedAecEnergyScalar(a.data(), b.data(), n)) << n;
                // A block with itself gives only non-negative products, so the sum grows fastest
                // here. With 14600 and -14600, the products of a and b partly cancel, while those
                // of a with itself never do.
                EXPECT_EQ(MedAecEnergy(a.data(), a.data(), n), MedAecEnergyScalar(a.data(), a.data(), n)) << n;
                const int32_t *w = operands.weights[0].data();
                EXPECT_EQ(MedAecPeak32(w, n), MedAecPeak32Scalar(w, n)) << n;
            }
            // Goes past both ends of the valid shift counts: -1, 32 and 33 are undefined for a
            // plain shift of a 32-bit value, yet the two forms must still agree on them.
            for (int16_t shift = -1; shift <= 33; ++shift) {
                std::vector<int16_t> expected(MED_AEC_N);
                std::vector<int16_t> block(MED_AEC_N);
                MedAecToBlock16Scalar(operands.weights[0].data(), shift, expected.data());
                MedAecToBlock16(operands.weights[0].data(), shift, block.data());
                EXPECT_EQ(block, expected) << "to 16 bits, shift " << shift;
                for (bool accumulate : {false, true}) {
                    // Both outputs start as equal copies of the second partition's weights. In the
                    // saturating case accumulation therefore often begins at a 32-bit limit, where
                    // an added sample can overflow.
                    std::vector<int32_t> expectedWide = operands.weights[1];
                    std::vector<int32_t> wide = operands.weights[1];
                    MedAecFromBlock16Scalar(a.data(), shift, accumulate, expectedWide.data());
                    MedAecFromBlock16(a.data(), shift, accumulate, wide.data());
                    EXPECT_EQ(wide, expectedWide) << "to 32 bits, shift " << shift << " accumulate " << accumulate;
                }
            }
        }
    }
}
}  // namespace
