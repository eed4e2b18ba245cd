// The voice print's answer texts as a running wake-up engine receives them, through the
// scripted stand-in: the verification's text, and the answers to "vpr_maintenance_info",
// "autolearn_maintenance_info" and "alg_type", one line each after the first byte. Bit 0 of
// that byte is the verdict; bit 1 takes the border pass (the head then holds no border).
#include <cstddef>
#include <cstdint>
#include <string>

#include "kws_script.h"
#include "running_engine.h"
#include "vpr_script.h"

using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;
using namespace AudioEngine::Wakeup;

namespace {

const char *const WAKEUP_TEXT =
    R"({"result_type": "wakeup", "word": "青穗青穗", "pinyin": "qing sui qing sui", "score": 0.8,)"
    R"( "channel": 0, "word_extra_info": {"word_start_frame": 30, "word_end_frame": 100}})";

const char *const ANSWERED_KEYS[] = {"vpr_maintenance_info", "autolearn_maintenance_info", "alg_type"};
constexpr size_t KEYS = sizeof(ANSWERED_KEYS) / sizeof(ANSWERED_KEYS[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Never destroyed: the stand-ins' own statics may be gone at exit.
    static WakeupFuzz::RunningEngine &running = *[] {
        KwsScript::Begin();
        VprScript::Begin();
        return new WakeupFuzz::RunningEngine({"wakeup_features=4"});
    }();
    // Fresh scripts each time: they record every call and keep unused answers.
    KwsScript::Begin();
    VprScript::Begin();
    auto texts = WakeupFuzz::Lines(std::string(reinterpret_cast<const char *>(data + 1), size - 1), 1 + KEYS);
    texts.resize(1 + KEYS);
    VprScript::SetVerdictText((data[0] & 1) != 0, texts[0]);
    for (size_t key = 0; key < KEYS; ++key) {
        VprScript::SetParameterAnswer(ANSWERED_KEYS[key], texts[1 + key]);
    }
    WakeupFuzz::RunningEngine::Head head;
    if ((data[0] & 2) != 0) {
        head = {0, 0};
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_GET_BORDER, 0, 0, WAKEUP_TEXT}});
    }
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, WAKEUP_TEXT}});
    running.Recognise(head);
    return 0;
}
