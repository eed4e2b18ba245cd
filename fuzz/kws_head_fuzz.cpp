// The DSP head and the headset header of a first buffer, through the keyword manager's head
// reading against the keyword-spotting stand-in: the first bytes choose the scene, the features
// and the language, the rest is the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features_controller.h"
#include "fuzz_file.h"
#include "kws/wakeup_kws2_manager.h"
#include "message_queue.h"
#include "wakeup_engine_params.h"

using namespace AudioEngine::Wakeup;

namespace {

// Byte 0 picks the scene, bytes 1 and 2 the features, byte 3 the language and, by its top bit, the
// flag for HandlePcmHeadInfo. Changing this layout changes what saved inputs mean.
constexpr size_t CHOICE_BYTES = 4;
constexpr int SCENE_COUNT = 10;

// The position in this list is the feature's bit number in the input, so reordering entries also
// changes what saved inputs mean.
constexpr WakeupFeatures HEAD_FEATURES[] = {
    FEATURE_AEC_COMPOSITE, FEATURE_AEC_DNN_E2E, FEATURE_BORDER_OFFSET, FEATURE_DRV_COMPOSITE,
    FEATURE_DRV_DNN_E2E, FEATURE_DRV_OPTIMIZATION, FEATURE_DTW_ENABLE, FEATURE_LP_COMPOSITE,
    FEATURE_LP_DNN_E2E, FEATURE_PC_COMPOSITE, FEATURE_PC_DNN_E2E,
};

const std::string CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [5, 6, 7]},
    "SnrThrdForAsr": 10.0,
    "AecSnrThrdForAsr": 6.5,
    "AsrWhiteList": [[12, 34, 56], [7, 8]]
})";

std::shared_ptr<WakeupEngineParams> MakeParams()
{
    const auto &dir = WakeupFuzz::FuzzDir();
    dir.Write("res/wakeup_config.json", CONFIG);
    dir.Write("res/DEFAULT/wakeup_config.json", CONFIG);
    dir.Write("lexicon/.keep", "");
    dir.Write("dict/.keep", "");
    dir.Write("work/.keep", "");
    auto params = std::make_shared<WakeupEngineParams>();
    params->mPhrase = "青穗青穗";
    params->mResPath = dir.File("res");
    // The lexicon and work paths end in a slash, while the resource and dictionary paths do not.
    params->mLexiconPath = dir.File("lexicon") + "/";
    params->mDictPath = dir.File("dict");
    params->mWorkPath = dir.File("work") + "/";
    params->mChannels = 1;
    return params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < CHOICE_BYTES) {
        return 0;
    }
    // Built at the first long enough input and shared by all later runs, so the files are written
    // once per process.
    static const std::shared_ptr<WakeupEngineParams> params = MakeParams();
    FeaturesController features;
    // Byte 1 is the low half. Bytes 0x05 and 0x01 give 0x0105, which sets bits 0, 2 and 8:
    // FEATURE_AEC_COMPOSITE, FEATURE_BORDER_OFFSET and FEATURE_LP_DNN_E2E. Bits above the list's
    // end are ignored.
    const unsigned featureBits = data[1] | (data[2] << 8);
    for (size_t i = 0; i < sizeof(HEAD_FEATURES) / sizeof(HEAD_FEATURES[0]); ++i) {
        features.SetFeature(HEAD_FEATURES[i], (featureBits >> i) & 1U);
    }
    // Shares its byte with the flag below: 0x83 is 131, which gives language 2 and a set flag.
    features.mLanguage = data[3] % 3;
    auto queue = std::make_shared<AudioEngine::Speech::Utils::MessageQueue>(200);
    WakeupKws2Manager manager;
    manager.SetScene(data[0] % SCENE_COUNT);
    // The order matters: ProcessInit runs only after Init succeeded, and the input ends here if
    // either refuses.
    if (!manager.Init(features, params) || !manager.ProcessInit(features, params, queue, nullptr)) {
        return 0;
    }
    manager.Start(features, 2);
    // A copy of its own, because the manager takes writable pointers and the fuzzer's data must
    // not change. An input of exactly four bytes gives an empty buffer with length 0.
    std::vector<unsigned char> buffer(data + CHOICE_BYTES, data + size);
    unsigned char *first = buffer.data();
    unsigned int length = static_cast<unsigned int>(buffer.size());
    manager.HandlePcmHeadInfo(first, length, (data[3] & 0x80) != 0);
    int begin = 0;
    int end = 0;
    // The borders come after the head was read, and AdjustBorder works on the same two variables
    // that were passed here.
    manager.Kws2SetBorder(begin, end);
    manager.AdjustBorder(begin, end);
    // Gets the address of first, so it can move the pointer; buffer still owns the memory.
    manager.HandleHeadsetPcmHeader(&first, length);
    manager.Stop();
    manager.Release();
    return 0;
}
