// Host call sequences against the in-car engine, in one scene per program, with the keyword
// answers withheld, released, reordered and chosen by the input (see wakeup_program.h); the
// oracle (wakeup_oracle.h) aborts on the first invariant broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "cdc_wakeup_engine.h"
#include "json_text.h"
#include "keyword_answers.h"
#include "program_bytes.h"
#include "scripted_run.h"
#include "wakeup_program.h"

namespace {
using namespace WakeupFuzz;

constexpr double SCORE_SCALE = 32767.0;

struct Scene {
    int id;
    bool continuous;
};

struct CdcTarget {
    using Host = AudioEngine::Wakeup::CdcWakeupEngine;
    static constexpr uint32_t CHANNELS = 4;
    static constexpr uint32_t FRAME_BYTES = 640;

    // One scene for the whole program, given before Init: the normal one (a final result ends
    // the recognition) or a continuous one.
    static WakeupSetup Setup(ProgramBytes &bytes)
    {
        static const Scene scenes[] = {{0, false}, {0, false}, {2, false}, {4, true}, {6, true}};
        const Scene scene = scenes[bytes.Pick(sizeof(scenes) / sizeof(scenes[0]))];
        WakeupSetup choice;
        choice.vprInUse = false;
        choice.continuous = scene.continuous;
        choice.textsBeforeInit = {"no_vpr", "multi_cmds", R"({"WakeupScene": )" + std::to_string(scene.id) + "}"};
        return choice;
    }

    static std::string Config() { return R"({"VadConfig": [true], "CloudReprotNum": [10, 20]})"; }

    static const std::vector<uint32_t> &BufferSizes()
    {
        static const std::vector<uint32_t> sizes = {2560, 2560, 640, 5120, 1000};
        return sizes;
    }

    static const std::vector<std::string> &ParameterTexts()
    {
        static const std::vector<std::string> texts = {"vad_speech", "vad_silence", R"({"best_channel": 3})",
            R"({"ShortWakeupWord": "[\"小青\"]"})", R"({"ShortWakeupWord": "[\"\"]"})", R"({"ReportSwitch": 1})",
            R"({"lowThresReportEnabled": true})", "sensibility:3", R"({"capability": "CN"})", "not a parameter"};
        return texts;
    }

    // A detection shows its score scaled in param2, a non-detection the keyword text.
    static ResultOrigin ReadOrigin(const WakeupResult &result)
    {
        ResultOrigin origin;
        if (result.param1 >= 0) {
            origin.tag = ScoreTag(static_cast<double>(result.param2) / SCORE_SCALE);
            return origin;
        }
        const Json::Value root = ParseJsonText(result.text);
        if (root.isObject() && root["score"].isNumeric()) {
            origin.tag = ScoreTag(root["score"].asDouble());
        }
        return origin;
    }

    static uint16_t EngineType(ProgramBytes &) { return 0; }

    // The short-word and wake-word setters cancel and restart a running recognition, and so may
    // the start of speech with voice-activity gating on.
    static bool Restarts(const std::string &text)
    {
        return text.find("ShortWakeupWord") != std::string::npos || text == "vad_speech";
    }

    static bool Extra(Host &host, ProgramBytes &bytes)
    {
        static const std::vector<std::string> words = {R"({"wakeup_word": "小青小青"})", R"({"wakeup_word": ""})",
            "not a word"};
        (void)host.SetWakeupWord(words[bytes.Pick(words.size())]);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RunScripted<WakeupProgram<CdcTarget>>(data, size);
    return 0;
}
