/*
 * Reads and writes JSON members without letting an unexpected shape raise an error. Reads go
 * through ObjectMember and fall back to an empty value, while writes first test each level.
 */
#include "engine/report_fields.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
bool Writable(const Json::Value &value)
{
    // Null counts as writable because JsonCpp turns it into an object on the first keyed
    // assignment.
    return value.isNull() || value.isObject();
}
}  // namespace

void SetReportField(Json::Value &record, const std::string &section, const std::string &key, Json::Value value)
{
    if (!Writable(record)) {
        return;
    }
    if (section.empty()) {
        record[key] = std::move(value);
        return;
    }
    // Indexing creates a missing section as null, which the next test accepts.
    Json::Value &target = record[section];
    if (Writable(target)) {
        target[key] = std::move(value);
    }
}

Json::Value ObjectMember(const Json::Value &root, const std::string &key)
{
    if (!root.isObject() || !root.isMember(key)) {
        return Json::Value();
    }
    return root[key];
}

std::string StringMember(const Json::Value &root, const std::string &key)
{
    Json::Value value = ObjectMember(root, key);
    return value.isString() ? value.asString() : std::string();
}

int IntMember(const Json::Value &root, const std::string &key)
{
    Json::Value value = ObjectMember(root, key);
    return value.isInt() ? value.asInt() : 0;
}

float FloatMember(const Json::Value &root, const std::string &key)
{
    Json::Value value = ObjectMember(root, key);
    return value.isDouble() || value.isInt() || value.isUInt() ? value.asFloat() : 0.0f;
}

bool BoolMember(const Json::Value &root, const std::string &key)
{
    Json::Value value = ObjectMember(root, key);
    // The type is tested first, so a numeric 1 reads as false.
    return value.isBool() && value.asBool();
}
}  // namespace Wakeup
}  // namespace AudioEngine
