#include "demo_interrupt.h"

#include <signal.h>

#include <atomic>

namespace WakeupDemo {
namespace {

// The handler may run on any thread (the engine's included) while the main thread reads the
// flag: an atomic, lock-free so that the handler may set it.
std::atomic<bool> g_interrupted {false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnInterrupt(int)
{
    g_interrupted.store(true);
}

}  // namespace

bool CatchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns with EINTR
    return sigaction(SIGINT, &action, nullptr) == 0;
}

bool Interrupted()
{
    return g_interrupted.load();
}

}  // namespace WakeupDemo
