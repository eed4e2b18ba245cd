#ifndef WAKEUP_REPORT_CLOUD_REPORTER_FACTORY_H
#define WAKEUP_REPORT_CLOUD_REPORTER_FACTORY_H

#include <memory>

#include "report/cloud_report_type.h"
#include "report/cloud_reporter_base.h"

namespace AudioEngine {
namespace Wakeup {
class CloudReporterFactory {
public:
    // Empty when the type is unknown or the reporter cannot be made.
    static std::shared_ptr<CloudReporterBase> CreateCloudReporter(CloudReportType type);
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
