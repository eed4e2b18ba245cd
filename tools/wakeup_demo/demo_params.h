#ifndef WAKEUP_DEMO_PARAMS_H
#define WAKEUP_DEMO_PARAMS_H

#include <chrono>
#include <cstdint>

#include "demo_options.h"
#include "wakeup_engine_params.h"

namespace WakeupDemo {

// Bytes of one write to an engine: 10 ms of 16-bit 16 kHz mono.
constexpr uint32_t WRITE_BYTES = 320;

// What both engines are given alike: the phrase (the built-in word unless one is asked for),
// the read-only resource paths and the audio format. The writable paths are left to the caller.
AudioEngine::Wakeup::WakeupEngineParams BaseParams(const DemoOptions &options);

// How long the demo waits for each answer of the library.
std::chrono::milliseconds AnswerTimeout(const DemoOptions &options);

}  // namespace WakeupDemo

#endif
