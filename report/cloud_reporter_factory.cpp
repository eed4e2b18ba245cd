/*
 * Turns a report type into a newly made reporter, handed out through the common base class. A
 * switch picks the concrete class, and the public entry point logs the outcome before it passes
 * the pointer on. Nothing is kept between calls, so the caller holds the reporter from then on.
 */
#include "report/cloud_reporter_factory.h"

#include "report/continouts_reporter.h"
#include "report/enroll_reporter.h"
#include "report/wakeup_reporter.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX CloudReporter";

std::shared_ptr<CloudReporterBase> MakeReporter(CloudReportType type)
{
    switch (type) {
        case CLOUD_REPORT_ENROLL:
            return MakeSharedNoThrow<EnrollReporter>();
        case CLOUD_REPORT_WAKEUP:
            return MakeSharedNoThrow<WakeupReporter>();
        case CLOUD_REPORT_CONTINUOUS:
            return MakeSharedNoThrow<ContinoutsReporter>();
        default:
            LOGE("unknown report type %{public}d", static_cast<int32_t>(type));
            return nullptr;
    }
}
}  // namespace

std::shared_ptr<CloudReporterBase> CloudReporterFactory::CreateCloudReporter(CloudReportType type)
{
    std::shared_ptr<CloudReporterBase> reporter = MakeReporter(type);
    // Both causes of an empty pointer meet here: an unknown type, which has already logged its own
    // line, and a reporter that could not be made.
    if (reporter == nullptr) {
        LOGE("Create reporter %{public}d failed", static_cast<int32_t>(type));
        return nullptr;
    }
    LOGI("Create reporter %{public}d success", static_cast<int32_t>(type));
    return reporter;
}

}  // namespace Wakeup
}  // namespace AudioEngine
