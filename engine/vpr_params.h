#ifndef WAKEUP_ENGINE_VPR_PARAMS_H
#define WAKEUP_ENGINE_VPR_PARAMS_H

#include <json/json.h>

#include <string>

namespace AudioEngine {
namespace Wakeup {
// The one-key styled JSON texts the voice-print library takes, e.g. {"set_sensibility": 2}.
inline std::string OneKeyJson(const std::string &key, const Json::Value &value)
{
    Json::Value root;
    root[key] = value;
    return root.toStyledString();
}
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
