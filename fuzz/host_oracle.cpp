#include "host_oracle.h"

#include <cstdio>
#include <cstdlib>

namespace WakeupFuzz {

void Breach(const std::string &invariant, const std::string &detail)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s (%s)\n", invariant.c_str(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

void Trace(const std::string &line)
{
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
