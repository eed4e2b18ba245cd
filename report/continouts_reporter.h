#ifndef WAKEUP_REPORT_CONTINOUTS_REPORTER_H
#define WAKEUP_REPORT_CONTINOUTS_REPORTER_H

#include "report/cloud_reporter_base.h"

namespace AudioEngine {
namespace Wakeup {
// Records of continuous-mode wake-ups under "wakeup/"; the oldest entries make room for new
// ones. The PCM goes to the host by other means.
class ContinoutsReporter : public CloudReporterBase {
public:
    ContinoutsReporter() = default;
    ~ContinoutsReporter() override = default;

    void Init(const std::string &text, uint32_t size) override;
    bool SetReportInfo(bool save) override;
    bool InitRootDir(const std::string &sub, uint32_t maxNum) override;
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
