// The DSP configuration on an arbitrary model file in a temporary directory: appended to a
// configuration, then patched by the template writer with a template the first two bytes size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/wakeup_utils.h"
#include "dtw_template.h"
#include "fuzz_file.h"

using namespace AudioEngine::Wakeup;

namespace {

constexpr size_t MAX_TEMPLATE_VALUES = 2048;  // a little beyond what the writer takes

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    DtwTemplate dtwTemplate;
    dtwTemplate.mFeatures.assign((data[0] | (data[1] << 8)) % MAX_TEMPLATE_VALUES, 0x1234);
    const std::string model = WakeupFuzz::WriteFuzzFile("wakeup_dsp_config", data + 2, size - 2);
    (void)WakeupUtils::ReWriteKws1Model(WakeupFuzz::FuzzDir().Path(), dtwTemplate);

    const std::string appended = WakeupFuzz::FuzzDir().File("appended_dsp_config");
    WakeupUtils::GenerateDspConfigFile(model, appended);
    WakeupUtils::GenerateDspConfigFile(model, appended);
    unlink(appended.c_str());
    return 0;
}
