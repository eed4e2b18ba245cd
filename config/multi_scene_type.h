#ifndef WAKEUP_CONFIG_MULTI_SCENE_TYPE_H
#define WAKEUP_CONFIG_MULTI_SCENE_TYPE_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// Scene ids: the host's "WakeupScene" values and the row index of every per-scene array.
enum MultiSceneType : int32_t {
    MULTI_SCENE_NORMAL = 0,
    MULTI_SCENE_DRIVE_MODE = 1,
    MULTI_SCENE_PC_OFFICE = 2,
    MULTI_SCENE_HEADSET = 3,
    MULTI_SCENE_4 = 4,
    MULTI_SCENE_AEC = 5,
    MULTI_SCENE_HIGH_POWER = 6,
    MULTI_SCENE_APP = 7,
    MULTI_SCENE_8 = 8,
    MULTI_SCENE_9 = 9,
    MULTI_SCENE_10 = 10,
    MULTI_SCENE_11 = 11,
    MULTI_SCENE_NOISE = 12,
    MULTI_SCENE_13 = 13,
    MULTI_SCENE_14 = 14,
    MULTI_SCENE_ENG_AEC = 15,
    MULTI_SCENE_16 = 16,
    MULTI_SCENE_ENROLL = 17,
    MULTI_SCENE_WHISPER = 18,
};

// Rows of every array indexed by scene id.
constexpr int32_t MULTI_SCENE_COUNT = 19;

// The keyword-spotting library numbers its scenarios from this base.
constexpr int32_t KWS_SCENARIO_BASE = 401;

constexpr int32_t ToKwsScenarioType(int32_t scene)
{
    return scene + KWS_SCENARIO_BASE;
}
} // namespace Wakeup
} // namespace AudioEngine

#endif
