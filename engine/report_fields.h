#ifndef WAKEUP_ENGINE_REPORT_FIELDS_H
#define WAKEUP_ENGINE_REPORT_FIELDS_H

#include <json/json.h>

#include <string>

namespace AudioEngine {
namespace Wakeup {
// Writes record[section][key] (or record[key] with an empty section) when the members on the
// way are objects or still null; a record of another shape is left alone instead of throwing.
void SetReportField(Json::Value &record, const std::string &section, const std::string &key, Json::Value value);

// Typed reads of a result member: a missing member, or one of another type, reads as the
// empty value of the type.
std::string StringMember(const Json::Value &root, const std::string &key);
int IntMember(const Json::Value &root, const std::string &key);
float FloatMember(const Json::Value &root, const std::string &key);
bool BoolMember(const Json::Value &root, const std::string &key);
// The member itself, or null when root is no object or lacks it.
Json::Value ObjectMember(const Json::Value &root, const std::string &key);
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
