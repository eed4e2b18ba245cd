/*
 * Times one 16-bit real transform per iteration on a generated speech-like frame. The benchmark
 * argument is an object index that decides both direction and length, and the objects are
 * initialised before one is looked up.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "signal/features/speech_frames.h"
#include "signal/fixed/med_fft.h"

namespace {

// Forward (object i) or inverse (object i + 6) real transform at each length.
void BM_MedFft(benchmark::State &state)
{
    MedFftInitAllObjs();
    const auto index = static_cast<int32_t>(state.range(0));
    const bool inverse = index >= MED_FFT_INVERSE_OFFSET;
    const MedFftObj *obj = MedFftGetObj(index);
    // The real length is twice the object's points: 128 points would mean 256 samples in and out.
    const size_t length = 2 * static_cast<size_t>(obj->points);
    const std::vector<int16_t> in = WakeupTest::SpeechLikeFrame(length, 170.0, 9000.0, 5);
    std::vector<int16_t> out(length);
    for (auto _ : state) {
        if (inverse) {
            MedFftIfft(index, in.data(), out.data());
        } else {
            MedFftFft(index, in.data(), out.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel((inverse ? "inverse " : "forward ") + std::to_string(length));
}
BENCHMARK(BM_MedFft)->DenseRange(0, MED_FFT_OBJ_NUM - 1);

}  // namespace
