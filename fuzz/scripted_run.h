#ifndef WAKEUP_FUZZ_SCRIPTED_RUN_H
#define WAKEUP_FUZZ_SCRIPTED_RUN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host_oracle.h"
#include "kws_script.h"
#include "program_bytes.h"
#include "vpr_script.h"
#include "wakeup_engine_params.h"

namespace WakeupFuzz {

// Runs one program decoded from the input with both stand-ins under a fresh script.
template <typename Program>
void RunScripted(const uint8_t *data, size_t size)
{
    AudioEngine::Speech::Asr::Testing::KwsScript::Begin();
    AudioEngine::Vpr::Testing::VprScript::Begin();
    {
        ProgramBytes bytes(data, size);
        Program(bytes).Run();
    }
    AudioEngine::Vpr::Testing::VprScript::End();
    AudioEngine::Speech::Asr::Testing::KwsScript::End();
}

// After Release of one engine a fresh engine on the same directories initialises, under fresh
// scripts: prepare(engine, guard) gives it its listener and texts, ready() tells that a
// successful init result came.
template <typename Engine, typename Prepare, typename Ready>
void CheckInitialisesAfresh(AudioEngine::Wakeup::WakeupEngineParams params, Prepare prepare, Ready ready)
{
    AudioEngine::Speech::Asr::Testing::KwsScript::Begin();
    AudioEngine::Vpr::Testing::VprScript::Begin();
    auto guard = std::make_shared<ReleaseGuard>();
    auto engine = std::make_unique<Engine>();
    prepare(*engine, guard);
    const char *const initialises = "after Release a fresh engine on the same directories initialises";
    const int result = Timed("Init", [&] { return engine->Init(&params); });
    if (result != 0) {
        Breach(initialises, "Init returned " + std::to_string(result));
    }
    if (!WaitUntil(ready)) {
        Breach(initialises, "no successful init result came in " + std::to_string(ANSWER_BOUND.count()) + " ms");
    }
    Timed("Release", [&] { engine->Release(); });
    guard->ReleaseReturned();
    Timed("destruction", [&] { engine.reset(); });
}

}  // namespace WakeupFuzz

#endif
