#ifndef VPR_TEMPLATE_FILE_H
#define VPR_TEMPLATE_FILE_H

#include <optional>
#include <string>

#include "voice_template.h"

namespace AudioEngine {
namespace Vpr {

// Where a data directory keeps its committed voice print (clone copies this file too).
std::string TemplatePath(const std::string &dataDir);
// Writes through a temporary file and a rename, creating the "vpr" directory; false on any
// failed step (the old file then stays as it was).
bool WriteTemplateFile(const std::string &path, const VoiceTemplate &voice);
// nullopt when the file is missing, of another size or fails its check value.
std::optional<VoiceTemplate> ReadTemplateFile(const std::string &path);

}  // namespace Vpr
}  // namespace AudioEngine

#endif
