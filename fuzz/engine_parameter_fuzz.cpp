// The host's parameter texts (key=value and JSON) given to a running wake-up engine with the
// stand-ins, then read back through GetParameter. Each line of the data is one text. No audio is
// fed, so nothing is written where a text points; texts with a '/' are left out all the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "running_engine.h"

namespace {

constexpr size_t MAX_TEXTS = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (input.find('/') != std::string::npos) {
        return 0;
    }
    // Never destroyed: the stand-ins' own statics may be gone at exit.
    static WakeupFuzz::RunningEngine &running = *new WakeupFuzz::RunningEngine;
    auto &engine = running.Host();
    engine.Start();
    for (const auto &text : WakeupFuzz::Lines(input, MAX_TEXTS)) {
        engine.SetParameter(text);
        engine.GetParameter(text);
    }
    engine.Cancel();
    return 0;
}
