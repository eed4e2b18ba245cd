#ifndef WAKEUP_TEST_KWS_EVAL_RATING_CHILD_H
#define WAKEUP_TEST_KWS_EVAL_RATING_CHILD_H

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace WakeupTest {

// Ends a death-test child that may have switched the process to the numbered file names:
// status 0 when its checks held. The child's fixture is never destroyed, so its directory is
// removed here.
[[noreturn]] inline void ExitChild(bool held, const TempDir &dir)
{
    std::error_code ignored;
    std::filesystem::remove_all(dir.Path(), ignored);
    std::exit(held ? 0 : 1);
}

}  // namespace WakeupTest

#endif
