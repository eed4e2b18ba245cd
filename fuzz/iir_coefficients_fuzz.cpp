// The IIR coefficient file on arbitrary text; a filter that took its coefficients runs over a
// few samples, so coefficients out of any sane range are filtered with too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "iir_filter.h"

using AudioEngine::Wakeup::IIRFilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = WakeupFuzz::WriteFuzzFile("wakeup_config.json", data, size);
    IIRFilter filter;
    if (filter.ParseCoefficientFromFile(path)) {
        int16_t samples[64];
        for (size_t i = 0; i < 64; ++i) {
            samples[i] = static_cast<int16_t>(i % 2 == 0 ? INT16_MAX : INT16_MIN);
        }
        filter.Filter(samples, 64);
    }
    IIRFilter initialised;
    initialised.Init(path);
    return 0;
}
