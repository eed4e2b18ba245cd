#ifndef WAKEUP_DEMO_OPTIONS_H
#define WAKEUP_DEMO_OPTIONS_H

#include <string>
#include <vector>

namespace WakeupDemo {

struct DemoOptions {
    bool enroll = false;           // "enroll": enrol the word from the inputs instead of waking
    std::vector<std::string> inputs;  // sound files; to wake one (or "-" with --raw)
    bool raw = false;              // 16-bit little-endian 16 kHz mono instead of a sound file
    bool waitForSpeech = false;    // start 0.3 s before the first loud frame
    bool listen = false;           // one recognition per start of speech until the input ends
    std::string phrase;            // empty: the enrolled word of --data, else the built-in one
    std::string resources;         // read-only resource directory
    std::string data;              // enrolled data; empty: no enrolment, no voice print
    std::string keepReports;       // reports go here instead of a removed temporary directory
    std::vector<std::string> params;  // extra parameter texts, given before Init
    int engineType = 0;            // written into the DSP head; 3 and 4 take the whisper road
    double timeoutSeconds = 10.0;  // for each answer of the library
    bool verbose = false;          // let the library's log lines through to standard error
    bool help = false;
};

// Reads "--flag value" options and the inputs; false with a message for anything else.
bool ParseOptions(const std::vector<std::string> &args, DemoOptions &options, std::string &error);
std::string UsageText();

}  // namespace WakeupDemo

#endif
