#ifndef WAKEUP_REPORT_ENROLL_REPORTER_H
#define WAKEUP_REPORT_ENROLL_REPORTER_H

#include "report/cloud_reporter_base.h"

namespace AudioEngine {
namespace Wakeup {
// One entry per enrolment run under "enroll/", one PCM file per reported utterance.
class EnrollReporter : public CloudReporterBase {
public:
    EnrollReporter() = default;
    ~EnrollReporter() override = default;

    void Init(const std::string &text, uint32_t size) override;
    bool SetReportInfo(bool save) override;
    void HandleMiddleResult(const EnrollResult &result) override;
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
