/*
 * Copies JSON arrays into typed vectors and variables, checking every element before it is
 * converted. The public overloads only fix the element type: LoadArray does the work for whole
 * arrays, LoadElement for a single position, and both ask Fits first. Results are built aside and
 * handed over at the end, so a caller's defaults survive a missing key or a bad element. The bool
 * overloads report such a failure, while the key, index and map loaders return nothing.
 */
#include "json_utils.h"

#include <type_traits>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "JsonUtils";

// The element check of each loaded type; the conversion (Json::Value::as) runs only after it.
template <typename T>
bool Fits(const Json::Value &v)
{
    if constexpr (std::is_same_v<T, float>) {
        // Integers are accepted as reals.
        return v.isNumeric();
    } else {
        // For int this also passes a real without a fraction, such as 3.0; for the unsigned types
        // it turns down negative numbers.
        return v.is<T>();
    }
}

// Returns false and leaves out alone unless every element passes: [1, 2, "x"] read as int stops at
// index 2 and out keeps its old content. An empty array succeeds and empties out.
template <typename T>
bool LoadArray(const Json::Value &value, std::vector<T> &out)
{
    if (!value.isArray()) {
        return false;
    }
    std::vector<T> loaded;
    loaded.reserve(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value &element = value[i];
        if (!Fits<T>(element)) {
            return false;
        }
        loaded.push_back(element.as<T>());
    }
    out.swap(loaded);
    return true;
}

// The array and bounds checks come first so that value[index] is applied only to an element that
// exists. A mismatch is not reported, so the caller has to set a default in out beforehand.
template <typename T>
void LoadElement(const Json::Value &value, unsigned int index, T &out)
{
    if (value.isArray() && index < value.size() && Fits<T>(value[index])) {
        out = value[index].as<T>();
    }
}

// The member key of root when root is an object holding it as an array, else null.
const Json::Value *ArrayMember(const Json::Value &root, const std::string &key)
{
    if (!root.isObject()) {
        return nullptr;
    }
    // The result points into root and is usable only while root lives unchanged.
    const Json::Value *member = root.find(key.data(), key.data() + key.size());
    return member != nullptr && member->isArray() ? member : nullptr;
}
}  // namespace

bool JsonUtils::Load1DVectorData(const Json::Value &value, std::vector<int> &out)
{
    return LoadArray(value, out);
}

bool JsonUtils::Load1DVectorData(const Json::Value &value, std::vector<unsigned int> &out)
{
    return LoadArray(value, out);
}

bool JsonUtils::Load1DVectorData(const Json::Value &value, std::vector<float> &out)
{
    return LoadArray(value, out);
}

bool JsonUtils::Load1DVectorData(const Json::Value &value, std::vector<std::string> &out)
{
    return LoadArray(value, out);
}

template <typename T>
void JsonUtils::Load1DVectorData(const Json::Value &root, const std::string &key, std::vector<T> &out)
{
    const Json::Value *member = ArrayMember(root, key);
    if (member != nullptr) {
        (void)LoadArray(*member, out);
    }
}

template <typename T>
void JsonUtils::Load2DVectorData(const Json::Value &root, const std::string &key, std::vector<std::vector<T>> &out)
{
    const Json::Value *member = ArrayMember(root, key);
    if (member == nullptr) {
        return;
    }
    // One bad row discards the whole load: for [[1, 2], [3, "a"]] the log names index 1 and out
    // stays as it was. Rows may differ in length.
    std::vector<std::vector<T>> rows(member->size());
    for (Json::ArrayIndex i = 0; i < member->size(); ++i) {
        if (!LoadArray((*member)[i], rows[i])) {
            LOGE("load index %{public}u failed", i);
            return;
        }
    }
    out.swap(rows);
}

// The keyed templates are defined in this source, so other sources can link only against the
// element types listed here; a new type needs its own line.
template void JsonUtils::Load1DVectorData<int>(const Json::Value &, const std::string &, std::vector<int> &);
template void JsonUtils::Load1DVectorData<unsigned int>(const Json::Value &, const std::string &,
    std::vector<unsigned int> &);
template void JsonUtils::Load1DVectorData<float>(const Json::Value &, const std::string &, std::vector<float> &);
template void JsonUtils::Load1DVectorData<std::string>(const Json::Value &, const std::string &,
    std::vector<std::string> &);
template void JsonUtils::Load2DVectorData<float>(const Json::Value &, const std::string &,
    std::vector<std::vector<float>> &);
template void JsonUtils::Load2DVectorData<int>(const Json::Value &, const std::string &,
    std::vector<std::vector<int>> &);

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, std::string &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, int &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, unsigned int &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, bool &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, int64_t &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, uint64_t &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, float &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadVectorIndex(const Json::Value &value, unsigned int index, double &out)
{
    LoadElement(value, index, out);
}

void JsonUtils::LoadStringKeyArrayValueMap(const Json::Value &value,
    std::map<std::string, std::vector<std::string>> &out)
{
    if (!value.isObject()) {
        // Arrays have no named members and other values none at all.
        return;
    }
    for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it) {
        std::string name = it.name();
        std::vector<std::string> strings;
        if (!LoadArray(*it, strings)) {
            LOGE("load string vector failed, %{public}s", name.c_str());
            continue;
        }
        // emplace does not overwrite, so a name already in out keeps its earlier strings and the
        // new entries are merged around it.
        out.emplace(std::move(name), std::move(strings));
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
