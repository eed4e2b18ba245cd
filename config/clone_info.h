#ifndef WAKEUP_CONFIG_CLONE_INFO_H
#define WAKEUP_CONFIG_CLONE_INFO_H

#include <string>

namespace AudioEngine {
namespace Wakeup {
// Provenance of enrolment data taken from another device, carried into the wake-up report.
struct CloneInfo {
    bool mEnrollWithCloned = false;
    std::string mSrcDevice;
    std::string mSrcVersion;
    std::string mDstDevice;
    std::string mDstVersion;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
