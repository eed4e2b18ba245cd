#ifndef WAKEUP_FUZZ_SCRIPTED_RUN_H
#define WAKEUP_FUZZ_SCRIPTED_RUN_H

#include <cstddef>
#include <cstdint>

#include "kws_script.h"
#include "program_bytes.h"
#include "vpr_script.h"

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

}  // namespace WakeupFuzz

#endif
