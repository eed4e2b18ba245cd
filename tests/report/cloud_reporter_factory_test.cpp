/*
 * Checks that the factory turns type numbers 0, 1 and 2 into enrolment, wake-up and continuous
 * reporters, and that number 3 yields a null pointer with errors in the log.
 */
#include "report/cloud_reporter_factory.h"

#include <gtest/gtest.h>

#include "report/continouts_reporter.h"
#include "report/enroll_reporter.h"
#include "report/wakeup_reporter.h"
#include "support/log_capture.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

TEST(CloudReporterFactoryTest, OneReporterPerKnownType)
{
    struct Case {
        int type;
        // The class is tested with dynamic_cast, so a case passes for the named class or one
        // derived from it.
        bool (*isKind)(const CloudReporterBase *);
    };
    const Case cases[] = {
        {0, [](const CloudReporterBase *r) { return dynamic_cast<const EnrollReporter *>(r) != nullptr; }},
        {1, [](const CloudReporterBase *r) { return dynamic_cast<const WakeupReporter *>(r) != nullptr; }},
        {2, [](const CloudReporterBase *r) { return dynamic_cast<const ContinoutsReporter *>(r) != nullptr; }},
    };
    for (const Case &c : cases) {
        WakeupTest::LogCapture logs;
        std::shared_ptr<CloudReporterBase> reporter =
            CloudReporterFactory::CreateCloudReporter(static_cast<CloudReportType>(c.type));
        // A null reporter ends the test here, before the later cases run.
        ASSERT_NE(reporter, nullptr) << c.type;
        EXPECT_TRUE(c.isKind(reporter.get())) << c.type;
        EXPECT_TRUE(logs.Has(4, "VQX CloudReporter", "Create reporter " + std::to_string(c.type) + " success"));
    }
}

TEST(CloudReporterFactoryTest, UnknownTypeGivesNoReporter)
{
    WakeupTest::LogCapture logs;
    EXPECT_EQ(CloudReporterFactory::CreateCloudReporter(static_cast<CloudReportType>(3)), nullptr);
    EXPECT_TRUE(logs.Has(6, "VQX CloudReporter", "unknown report type 3"));
    EXPECT_TRUE(logs.Has(6, "VQX CloudReporter", "Create reporter 3 failed"));
    // The two errors above are the whole log, so no success record was written alongside them.
    EXPECT_EQ(logs.Records().size(), 2U);
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
