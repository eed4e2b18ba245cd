#include "demo_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace WakeupDemo {
namespace {

bool ParseNumber(const std::string &text, double &value)
{
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

bool TakeValue(const std::vector<std::string> &args, size_t &index, std::string &value, std::string &error)
{
    if (index + 1 >= args.size()) {
        error = "option " + args[index] + " needs a value";
        return false;
    }
    value = args[++index];
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string> &args, DemoOptions &options, std::string &error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string value;
        double number = 0.0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--wait-for-speech") {
            options.waitForSpeech = true;
        } else if (arg == "--phrase" || arg == "--resources" || arg == "--vpr-data" || arg == "--param") {
            if (!TakeValue(args, i, value, error)) {
                return false;
            }
            if (arg == "--phrase") {
                options.phrase = value;
            } else if (arg == "--resources") {
                options.resources = value;
            } else if (arg == "--vpr-data") {
                options.vprData = value;
            } else {
                options.params.push_back(value);
            }
        } else if (arg == "--engine-type" || arg == "--timeout") {
            if (!TakeValue(args, i, value, error)) {
                return false;
            }
            const bool engineType = arg == "--engine-type";
            if (!ParseNumber(value, number) || number < (engineType ? 0.0 : 0.001) ||
                number > (engineType ? 65535.0 : 3600.0) || (engineType && number != std::floor(number))) {
                error = "bad value for " + arg + ": " + value;
                return false;
            }
            if (engineType) {
                options.engineType = static_cast<int>(number);
            } else {
                options.timeoutSeconds = number;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            error = "more than one input: " + arg;
            return false;
        }
    }
    if (options.input.empty() && !options.help) {
        error = "no input given";
        return false;
    }
    return true;
}

std::string UsageText()
{
    return "usage: wakeup_demo [options] INPUT\n"
           "Feeds up to two seconds of INPUT to the wake-up engine and prints each listener call\n"
           "as one JSON line, then a summary line. Exit 0 woken, 1 not woken, 2 error.\n"
           "  INPUT                 a sound file (WAV, FLAC, ...), or with --raw 16-bit 16 kHz mono\n"
           "                        from a file or - (standard input)\n"
           "  --raw                 read raw 16-bit little-endian 16 kHz mono samples\n"
           "  --wait-for-speech     start 0.3 s before the first frame 12 dB above the noise floor\n"
           "  --phrase TEXT         the wake-up word (default: the built-in word)\n"
           "  --resources DIR       read-only resource directory (default: the shipped resources/)\n"
           "  --vpr-data DIR        enrolled voice-print data; without it the voice print is off\n"
           "  --param TEXT          a parameter text given before Init (repeatable)\n"
           "  --engine-type N       engine type in the DSP head (default 0; 3 or 4: whisper engine)\n"
           "  --timeout SECONDS     wait at most this long for each answer (default 10)\n"
           "  --help                this text\n";
}

}  // namespace WakeupDemo
