#ifndef WAKEUP_UTILS_JSON_REAL_TEXT_H
#define WAKEUP_UTILS_JSON_REAL_TEXT_H

#include <string>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// The JSON library reads reals through a stream of the global C++ locale, whose decimal point
// need not be '.'. This returns the document with every real written with a decimal point
// ("-12.5e3") rewritten as the same number without one ("-125e2"), which every locale reads
// alike. Strings, comments and anything that is not a well-formed number stay as they are.
std::string WithoutDecimalPoints(const std::string &document);

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
