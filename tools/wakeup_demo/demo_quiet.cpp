/*
 * Swaps the descriptor behind standard error, not just the stream, so output written directly to
 * it is hidden too, and puts the original back on destruction.
 */
#include "demo_quiet.h"

#include <fcntl.h>
#include <unistd.h>

namespace WakeupDemo {

QuietLibrary::QuietLibrary()
{
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE *errors = saved >= 0 && null >= 0 ? fdopen(saved, "w") : nullptr;
    if (errors == nullptr || dup2(null, STDERR_FILENO) < 0) {
        // Nothing hidden then: the library's lines stay visible.
        if (errors != nullptr) {
            (void)std::fclose(errors);
        } else if (saved >= 0) {
            (void)close(saved);
        }
    } else {
        // Set only on success: a null mErrors tells the destructor there is nothing to restore.
        mSaved = saved;
        mErrors = errors;
    }
    if (null >= 0) {
        (void)close(null);
    }
}

QuietLibrary::~QuietLibrary()
{
    if (mErrors == nullptr) {
        return;
    }
    // Flushed before the switch back, so buffered library text still goes to /dev/null. Closing
    // mErrors also closes mSaved.
    std::fflush(stderr);
    (void)std::fflush(mErrors);
    (void)dup2(mSaved, STDERR_FILENO);
    (void)std::fclose(mErrors);
}

}  // namespace WakeupDemo
