#ifndef KWS_LEXICON_WRITER_H
#define KWS_LEXICON_WRITER_H

#include <string>

#include "local_asr_engine.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// Writes the five files of the request's scene FST set into info.mFstDir (made when missing),
// with graphTail after the graph file's own lines; false when a file cannot be written
// completely.
bool WriteSceneFstSet(const LexiconInfo &info, const std::string &graphTail);
// The name of the graph file of a scenario's set.
std::string SceneGraphFile(int asrScene);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
