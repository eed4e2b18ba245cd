#ifndef KWS_LEXICON_WRITER_H
#define KWS_LEXICON_WRITER_H

#include "local_asr_engine.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// Writes the five files of the request's scene FST set into info.mFstDir (made when missing);
// false when a file cannot be written completely.
bool WriteSceneFstSet(const LexiconInfo &info);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
