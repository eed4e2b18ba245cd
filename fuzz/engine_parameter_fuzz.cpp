// The host's parameter texts (key=value and JSON) given to a running wake-up engine with the
// stand-ins, then read back through GetParameter. Each line of the data is one text. No audio is
// fed, so nothing is written where a text points; texts with a '/' are left out all the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_file.h"
#include "wakeup_engine.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"

using namespace AudioEngine::Wakeup;

namespace {

constexpr size_t MAX_TEXTS = 8;

const std::string CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [3, 2, 1]},
    "SnrThrdForAsr": 8.0,
    "ConfidenceThres": [{"Text": "青穗青穗", "Threshold": [[0.1, 0.3, 0.5, 0.7], [0.2, 0.4, 0.6, 0.8]]}]
})";

class QuietListener : public WakeupEngineListener {
public:
    void OnEvent(int, int, int, const char *, float) override {}
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int, const ReportPcmInfo &) override {}
};

struct RunningEngine {
    RunningEngine()
    {
        const auto &dir = WakeupFuzz::FuzzDir();
        dir.Write("res/wakeup_config.json", CONFIG);
        dir.Write("lexicon/wakeup.fst", "fst");
        for (const char *name : {"vpr_model/.keep", "vpr_data/.keep", "work/.keep", "backup/.keep"}) {
            dir.Write(name, "");
        }
        params.mPhrase = "青穗青穗";
        params.mResPath = dir.File("res") + "/x";
        params.mLexiconPath = dir.File("lexicon");
        params.mVprModelPath = dir.File("vpr_model");
        params.mVprDataPath = dir.File("vpr_data");
        params.mWorkPath = dir.File("work") + "/";
        params.mEnrollBackupPath = dir.File("backup") + "/";
        params.mChannels = 1;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        params.mFrameBytes = 320;
        engine.SetListener(std::make_shared<QuietListener>());
        engine.Init(&params);
    }

    WakeupEngineParams params;
    WakeupEngine engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (input.find('/') != std::string::npos) {
        return 0;
    }
    // Never destroyed: the stand-ins' own statics may be gone at exit.
    static RunningEngine &running = *new RunningEngine;
    running.engine.Start();
    size_t texts = 0;
    for (size_t start = 0; start <= input.size() && texts < MAX_TEXTS; ++texts) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string text = input.substr(start, end - start);
        running.engine.SetParameter(text);
        running.engine.GetParameter(text);
        start = end + 1;
    }
    running.engine.Cancel();
    return 0;
}
