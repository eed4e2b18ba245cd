/*
 * Holds the run's failure report, its optional trace and the time check on host calls. CallTimer
 * measures from its construction to the end of its scope and reports a slow call through Breach,
 * which does not return.
 */
#include "host_oracle.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace WakeupFuzz {

void Breach(const std::string &invariant, const std::string &detail)
{
    // The first breach ends the run; another thread's must not cut its report short.
    static std::atomic<bool> breached {false};
    // exchange gives the old value, so exactly one thread sees false and reports; the others sleep
    // here until abort ends the process.
    if (breached.exchange(true)) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    std::fprintf(stderr, "INVARIANT BROKEN: %s (%s)\n", invariant.c_str(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

void Trace(const std::string &line)
{
    // Read once, at the first call.
    static const bool tracing = std::getenv("WAKEUP_FUZZ_TRACE") != nullptr;
    if (tracing) {
        std::fprintf(stderr, "TRACE %s\n", line.c_str());
    }
}

CallTimer::~CallTimer()
{
    const auto took = std::chrono::steady_clock::now() - mBegin;
    if (took > HOST_CALL_BOUND) {
        Breach("every host call returns within the bound",
            std::string(mCall) + " took " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
    }
}

}  // namespace WakeupFuzz
