#ifndef KWS_REFERENCE_SET_FILE_H
#define KWS_REFERENCE_SET_FILE_H

#include <string>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {

// An enrolment's recordings of its word travel in the graph file of each scene set it builds,
// which the commit installs with the lexicon: after the set's own lines comes a marker line,
// then per recording a line with its byte count and its raw 16-bit 16 kHz mono samples.
std::string EnrolledSection(const std::vector<std::string> &recordings);

// The recordings stored in a graph file; empty when it has none or cannot be read. A section
// cut short or holding a recording of more than maxBytes ends the list there.
std::vector<std::string> ReadEnrolledRecordings(const std::string &graphPath, size_t maxBytes);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
