#include "demo_interrupt.h"

#include <signal.h>

#include <csignal>

namespace WakeupDemo {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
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
    return g_interrupted != 0;
}

}  // namespace WakeupDemo
