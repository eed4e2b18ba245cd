#ifndef WAKEUP_ENROLL_MSG_INFO_H
#define WAKEUP_ENROLL_MSG_INFO_H

#include <cstdint>
#include <string>

namespace AudioEngine {
namespace Wakeup {

// What a message handler hands back to its worker loop (the same record as the wake-up
// engine's): the listener event to deliver once the engine lock is released (0 = none) and
// its arguments. A fresh one per message.
struct MsgInfo {
    int32_t mEvent = 0;
    int32_t mArg1 = 0;
    int32_t mArg2 = 0;
    float mFloatArg = 0.0f;
    std::string mStrArg;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
