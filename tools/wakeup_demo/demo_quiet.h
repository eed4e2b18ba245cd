#ifndef WAKEUP_DEMO_QUIET_H
#define WAKEUP_DEMO_QUIET_H

#include <cstdio>

namespace WakeupDemo {

// While it lives, standard error (where the library and its stand-ins log) goes to /dev/null;
// the demo's own lines go to Errors(), the original standard error.
class QuietLibrary {
public:
    QuietLibrary();
    ~QuietLibrary();
    QuietLibrary(const QuietLibrary &) = delete;
    QuietLibrary &operator=(const QuietLibrary &) = delete;

    std::FILE *Errors() const { return mErrors != nullptr ? mErrors : stderr; }

private:
    int mSaved = -1;
    std::FILE *mErrors = nullptr;
};

}  // namespace WakeupDemo

#endif
