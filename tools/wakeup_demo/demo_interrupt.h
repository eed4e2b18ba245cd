#ifndef WAKEUP_DEMO_INTERRUPT_H
#define WAKEUP_DEMO_INTERRUPT_H

namespace WakeupDemo {

// SIGINT then only marks the run as interrupted (reads in progress return), so that a listening
// demo ends as at the end of its input.
bool CatchInterrupt();
bool Interrupted();

}  // namespace WakeupDemo

#endif
