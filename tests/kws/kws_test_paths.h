#ifndef TESTS_KWS_KWS_TEST_PATHS_H
#define TESTS_KWS_KWS_TEST_PATHS_H

#include <string>

namespace WakeupTest {

// The shared configuration fixture, found from this header's own path.
inline std::string WakeupConfigFixture()
{
    std::string here = __FILE__;
    std::string testsDir = here.substr(0, here.rfind("/kws/"));
    return testsDir + "/fixtures/wakeup_config.json";
}

}  // namespace WakeupTest

#endif
