#ifndef WAKEUP_DEMO_OPTIONS_H
#define WAKEUP_DEMO_OPTIONS_H

#include <string>
#include <vector>

namespace WakeupDemo {

struct DemoOptions {
    std::string input;             // a sound file, a raw file, or "-" for standard input
    bool raw = false;              // 16-bit little-endian 16 kHz mono instead of a sound file
    bool waitForSpeech = false;    // start 0.3 s before the first loud frame
    std::string phrase;            // empty: the built-in word
    std::string resources;         // read-only resource directory
    std::string vprData;           // enrolled voice-print data; empty: no voice print
    std::vector<std::string> params;  // extra parameter texts, given before Init
    int engineType = 0;            // written into the DSP head; 3 and 4 take the whisper road
    double timeoutSeconds = 10.0;  // for each answer of the library
    bool help = false;
};

// Reads "--flag value" options and one input; false with a message for anything else.
bool ParseOptions(const std::vector<std::string> &args, DemoOptions &options, std::string &error);
std::string UsageText();

}  // namespace WakeupDemo

#endif
