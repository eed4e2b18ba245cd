#ifndef WAKEUP_REPORT_CLOUD_REPORT_TYPE_H
#define WAKEUP_REPORT_CLOUD_REPORT_TYPE_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// Kind of report writer an engine asks the factory for.
enum CloudReportType : int32_t {
    CLOUD_REPORT_ENROLL = 0,
    CLOUD_REPORT_WAKEUP = 1,
    CLOUD_REPORT_CONTINUOUS = 2,
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
