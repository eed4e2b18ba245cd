#ifndef WAKEUP_TEST_FILE_SIZE_LIMIT_H
#define WAKEUP_TEST_FILE_SIZE_LIMIT_H

#include <signal.h>
#include <sys/resource.h>

namespace WakeupTest {

// Caps the size of files this process writes, so writes beyond it fail (EFBIG) instead of
// raising SIGXFSZ; restores both on destruction. Only for single-threaded tests.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit mOld = {};
    sighandler_t mOldHandler;
};

}  // namespace WakeupTest

#endif
