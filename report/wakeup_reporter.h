#ifndef WAKEUP_REPORT_WAKEUP_REPORTER_H
#define WAKEUP_REPORT_WAKEUP_REPORTER_H

#include "report/cloud_reporter_base.h"

namespace AudioEngine {
namespace Wakeup {
// One entry per recognition under "wakeup/", named after the recognition's start.
class WakeupReporter : public CloudReporterBase {
public:
    WakeupReporter() = default;
    ~WakeupReporter() override = default;

    void Init(const std::string &text, uint32_t size) override;
    bool SetReportInfo(bool save) override;
    bool CreateReportDir(const std::string &name) override;
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
