#ifndef WAKEUP_CONFIG_CLONE_UTILS_H
#define WAKEUP_CONFIG_CLONE_UTILS_H

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "features_controller.h"
#include "wakeup_engine_params.h"

namespace AudioEngine {
namespace Enroll {

// Both sides of moving an enrolment to another device: the list of files to carry, and their
// restore from the platform clone directory into the enrolment and voice-print directories.
class CloneUtils {
public:
    // Source side; out is left untouched unless the default wake-up word is enrolled.
    static void GetCloneFileList(std::string &out, std::shared_ptr<Wakeup::WakeupEngineParams> params);
    // Adds the voice-print history and self-learning files; files is working space.
    static void AppendCloneFileList(Json::Value &root, std::vector<std::string> files,
        std::shared_ptr<Wakeup::WakeupEngineParams> params);
    // Target side; true when the enrolment backup files were restored.
    static bool HandleCloneFiles(Wakeup::FeaturesController &features, const Wakeup::WakeupEngineParams &params);
    // Copies every regular file of a tree below destination, keeping the sub-directories.
    static bool CopyCloneDirFiles(std::string source, std::string destination);
};

}  // namespace Enroll
}  // namespace AudioEngine

#endif
