#ifndef WAKEUP_JSON_UTILS_H
#define WAKEUP_JSON_UTILS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Typed copies of JSON arrays: every element is type-checked, and a value of the wrong shape
// leaves the caller's variable as it was. No loader throws.
class JsonUtils {
public:
    // All or nothing: true and out replaced when value is an array whose every element fits.
    WAKEUP_EXPORT static bool Load1DVectorData(const Json::Value &value, std::vector<int> &out);
    WAKEUP_EXPORT static bool Load1DVectorData(const Json::Value &value, std::vector<unsigned int> &out);
    WAKEUP_EXPORT static bool Load1DVectorData(const Json::Value &value, std::vector<float> &out);
    WAKEUP_EXPORT static bool Load1DVectorData(const Json::Value &value, std::vector<std::string> &out);

    // The array member key of root, when there is one (T: int, unsigned int, float, std::string).
    template <typename T>
    WAKEUP_EXPORT static void Load1DVectorData(const Json::Value &root, const std::string &key,
        std::vector<T> &out);

    // The array of arrays member key of root; any row that does not fit leaves out untouched
    // (T: float, int).
    template <typename T>
    WAKEUP_EXPORT static void Load2DVectorData(const Json::Value &root, const std::string &key,
        std::vector<std::vector<T>> &out);

    // One element of an array, when it is there and has the type of out.
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, std::string &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, int &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, unsigned int &out);
    // Used only inside the library.
    static void LoadVectorIndex(const Json::Value &value, unsigned int index, bool &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, int64_t &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, uint64_t &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, float &out);
    WAKEUP_EXPORT static void LoadVectorIndex(const Json::Value &value, unsigned int index, double &out);

    // Adds every member holding an array of strings; names already in out keep their entry.
    WAKEUP_EXPORT static void LoadStringKeyArrayValueMap(const Json::Value &value,
        std::map<std::string, std::vector<std::string>> &out);
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
