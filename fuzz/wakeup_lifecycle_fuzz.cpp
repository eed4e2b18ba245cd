// Host call sequences against the wake-up engine behind the manager, with the keyword and
// voice-print answers withheld, released, reordered and chosen by the input (see
// wakeup_program.h); the oracle (wakeup_oracle.h) aborts on the first invariant broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "json_text.h"
#include "keyword_answers.h"
#include "program_bytes.h"
#include "scripted_run.h"
#include "wakeup_engine_manager.h"
#include "wakeup_params.h"
#include "wakeup_program.h"

namespace {
using namespace WakeupFuzz;

struct ManagerTarget {
    using Host = AudioEngine::Wakeup::WakeupEngineManager;
    static constexpr uint32_t CHANNELS = 1;
    static constexpr uint32_t FRAME_BYTES = 320;

    // The voice print is on in three programs of four.
    static WakeupSetup Setup(ProgramBytes &bytes)
    {
        WakeupSetup choice;
        choice.vprInUse = bytes.Pick(4) != 0;
        if (!choice.vprInUse) {
            choice.textsBeforeInit.push_back("no_vpr");
        }
        return choice;
    }

    static std::string Config() { return WAKEUP_CONFIG; }

    static const std::vector<uint32_t> &BufferSizes()
    {
        static const std::vector<uint32_t> sizes = {320, 640, 3200, 160, 480, 1000};
        return sizes;
    }

    static const std::vector<std::string> &ParameterTexts()
    {
        static const std::vector<std::string> texts = {"sensibility:1", "sensibility:3", "skip_frame",
            R"({"ExecStatus": true})", R"({"ExecStatus": false})", R"({"location": 1})", R"({"ReenrollState": 1})",
            R"({"ReenrollState": 0})", R"({"VprTrdType": 1})", R"({"WakeupScene": 0})", R"({"capability": "CN"})",
            "not a parameter"};
        return texts;
    }

    // The record's keyword score carries the tag; its voice-print grade the verdict used.
    static ResultOrigin ReadOrigin(const WakeupResult &result)
    {
        ResultOrigin origin;
        const Json::Value record = ParseJsonText(result.text);
        if (!record.isObject()) {
            return origin;
        }
        const Json::Value &info = record["VexEventWakeupInfo"];
        if (info.isObject() && info["score"].isString()) {
            try {
                origin.tag = ScoreTag(std::stod(info["score"].asString()));
            } catch (const std::exception &) {
                origin.tag = -1;
            }
        }
        const Json::Value &vpr = record["VprInfo"];
        if (vpr.isObject() && vpr["VprConfidence"].isInt()) {
            origin.grade = vpr["VprConfidence"].asInt();
        }
        return origin;
    }

    // The first buffer routes the recognition: 3 and 4 go to the whisper engine.
    static uint16_t EngineType(ProgramBytes &bytes)
    {
        static const uint16_t types[] = {0, 0, 0, 3, 4};
        return types[bytes.Pick(sizeof(types) / sizeof(types[0]))];
    }

    static bool Restarts(const std::string &) { return false; }

    static bool Extra(Host &host, ProgramBytes &bytes)
    {
        std::string files;
        std::vector<char> pcm(1 + bytes.Pick(4096));
        host.GetCloneFileList(files);
        (void)host.GetCloudPcm(pcm.data(), static_cast<uint32_t>(pcm.size()));
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RunScripted<WakeupProgram<ManagerTarget>>(data, size);
    return 0;
}
