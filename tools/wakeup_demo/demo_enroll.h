#ifndef WAKEUP_DEMO_ENROLL_H
#define WAKEUP_DEMO_ENROLL_H

#include <cstdio>
#include <string>

#include "demo_options.h"

namespace WakeupDemo {

// Exit codes of an enrolment.
enum EnrollExit : int { ENROLL_COMMITTED = 0, ENROLL_REFUSED = 1, ENROLL_ERROR = 2 };

// Enrols the word and the voice of the three recordings into options.data as a host does:
// Init, per recording Start, its audio, the end mark and its utterance result, then Commit and
// Release. Prints each listener call and a summary line to out; exit code as above.
int RunEnroll(const DemoOptions &options, std::FILE *out, std::string &error);

// What the utterance checks' reason code means, for the summary.
std::string RefusalText(int reason);

}  // namespace WakeupDemo

#endif
