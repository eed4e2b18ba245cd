/*
 * Reads typed members and embedded numbers from loosely formed input; when a read returns false,
 * the caller's output is unchanged.
 */
#include "engine/json_params.h"

#include <climits>
#include <cstdlib>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX Params";
constexpr int DECIMAL = 10;
}  // namespace

bool ReadParamKey(const Json::Value &json, const std::string &key, Json::ValueType type, Json::Value &out)
{
    if (!json.isObject() || !json.isMember(key)) {
        return false;
    }
    const Json::Value &value = json[key];
    if (!value.isConvertibleTo(type)) {
        LOGW("parameter %{public}s has a wrong type, skipped", key.c_str());
        return false;
    }
    // Stored unconverted: a numeric 86 requested as a string stays a number until the caller uses
    // asString().
    out = value;
    return true;
}

bool ReadNumberAfter(const std::string &text, const std::string &prefix, int &value)
{
    size_t at = text.find(prefix);
    if (at == std::string::npos) {
        return false;
    }
    // Without digits after the prefix strtol yields 0, and the call still returns true.
    long number = std::strtol(text.c_str() + at + prefix.size(), nullptr, DECIMAL);
    if (number > INT_MAX) {
        number = INT_MAX;
    } else if (number < INT_MIN) {
        number = INT_MIN;
    }
    value = static_cast<int>(number);
    return true;
}
}  // namespace Wakeup
}  // namespace AudioEngine
