#ifndef WAKEUP_ENGINE_JSON_PARAMS_H
#define WAKEUP_ENGINE_JSON_PARAMS_H

#include <json/json.h>

#include <string>

namespace AudioEngine {
namespace Wakeup {
// The host parameter key as a value convertible to type: false when it is absent, or, with a
// warning naming it, when the JSON library cannot convert it (the key is then skipped).
bool ReadParamKey(const Json::Value &json, const std::string &key, Json::ValueType type, Json::Value &out);

// The number after the first occurrence of prefix in text, read as a decimal integer clamped
// to the int range; false when prefix does not occur.
bool ReadNumberAfter(const std::string &text, const std::string &prefix, int &value);
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
