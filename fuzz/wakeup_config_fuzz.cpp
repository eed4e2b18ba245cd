// "wakeup_config.json" and the engine settings read from it, on arbitrary text: the feature
// list, thresholds and capability of the engine configuration, the vendor version, the filter
// settings text and the keyword-spotting configuration.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/kws2_info.h"
#include "config/wakeup_utils.h"
#include "fuzz_file.h"
#include "kws/kws2_adapter.h"
#include "wakeup_engine_params.h"

using namespace AudioEngine::Wakeup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string path = WakeupFuzz::WriteFuzzFile("wakeup_config.json", data, size);

    FeaturesController features;
    WakeupUtils::UpdateFeatures(path, features);
    for (const char *phrase : {"", "青穗青穗", "hello"}) {
        EngineConfInfo info;
        WakeupUtils::GetEngineConfInfo(path, phrase, info);
    }
    WakeupUtils::GetEngCapability(path, "XX");
    WakeupUtils::GetVendorVersion(path);
    bool enable = false;
    float cutoff = 0;
    WakeupUtils::GetFilterCfgInfo(text, enable, cutoff);

    auto params = std::make_shared<WakeupEngineParams>();
    auto info = std::make_shared<Kws2Info>();
    params->mResPath = WakeupFuzz::FuzzDir().Path();
    Kws2Adapter adapter;
    adapter.InitParams(params, info);
    return 0;
}
