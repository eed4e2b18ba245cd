// The keyword spotter's result texts as a running wake-up engine receives them, through the
// scripted stand-in, with the voice print on. The first byte picks the road: bit 0 set, the head
// holds no border, so the spotter's border pass answers the first text and the final pass the
// second (the first again when there is none); otherwise the final pass answers the first text.
// Texts are the lines after that byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kws_script.h"
#include "running_engine.h"

using AudioEngine::Speech::Asr::Testing::KwsScript;
using namespace AudioEngine::Wakeup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Never destroyed: the stand-ins' own statics may be gone at exit.
    static WakeupFuzz::RunningEngine &running = *[] {
        KwsScript::Begin();
        return new WakeupFuzz::RunningEngine({"wakeup_features=4"});
    }();
    // A fresh script each time: it records every call and keeps unused answers.
    KwsScript::Begin();
    const bool borderPass = (data[0] & 1) != 0;
    const auto texts = WakeupFuzz::Lines(std::string(reinterpret_cast<const char *>(data + 1), size - 1), 2);
    WakeupFuzz::RunningEngine::Head head;
    if (borderPass) {
        head = {0, 0};
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_GET_BORDER, 0, 0, texts[0]}});
    }
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, texts.back()}});
    running.Recognise(head);
    return 0;
}
