#ifndef WAKEUP_FUZZ_JSON_TEXT_H
#define WAKEUP_FUZZ_JSON_TEXT_H

#include <json/json.h>

#include <memory>
#include <string>

namespace WakeupFuzz {

// The text parsed; null when it is no JSON.
inline Json::Value ParseJsonText(const std::string &text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        return Json::Value();
    }
    return root;
}

}  // namespace WakeupFuzz

#endif
