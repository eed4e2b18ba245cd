/*
 * Turns the argument list into a DemoOptions and refuses combinations the demo cannot run. One
 * pass from left to right asks SwitchTarget and TextTarget which member an option sets, sends the
 * two numeric options through TakeNumber and keeps plain words as inputs. CheckInputs then judges
 * the finished set, so apart from a leading "enroll" the order of options does not matter. The
 * first failure ends the pass with a one-line message in error.
 */
#include "demo_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace WakeupDemo {
namespace {

// The messages and the usage text spell this number out as "three", so they have to change with
// it.
constexpr size_t ENROLL_INPUTS = 3;

// The whole text must be one number: "10" and "1e1" pass, while "10s" fails because strtod stops
// at the "s". value is overwritten even when the result is false.
bool ParseNumber(const std::string &text, double &value)
{
    // For empty text strtod leaves end on the terminator, which the check below would accept as 0.
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // spoil a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // strtod reads "inf" and "nan" without an error. A NaN would also slip through the range test
    // in TakeNumber, where each comparison with it is false.
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

// Moves index from the option to its value, so the caller's loop step then lands on the next
// option. The value is taken whatever it looks like: "--phrase --raw" makes "--raw" the phrase.
bool TakeValue(const std::vector<std::string> &args, size_t &index, std::string &value, std::string &error)
{
    if (index + 1 >= args.size()) {
        error = "option " + args[index] + " needs a value";
        return false;
    }
    value = args[++index];
    return true;
}

bool TakeNumber(const std::vector<std::string> &args, size_t &index, DemoOptions &options, std::string &error)
{
    // Bound before TakeValue moves index, so it still names the option in the checks and the
    // message below.
    const std::string &arg = args[index];
    std::string value;
    double number = 0.0;
    if (!TakeValue(args, index, value, error)) {
        return false;
    }
    const bool engineType = arg == "--engine-type";
    // An engine type is a whole number from 0 to 65535, a time-out 0.001 to 3600 seconds: "2.5" is
    // refused for the first and accepted for the second.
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
    return true;
}

// Where each option taking a text keeps it.
std::string *TextTarget(const std::string &arg, DemoOptions &options)
{
    if (arg == "--phrase") {
        return &options.phrase;
    }
    if (arg == "--resources") {
        return &options.resources;
    }
    if (arg == "--data") {
        return &options.data;
    }
    if (arg == "--keep-reports") {
        return &options.keepReports;
    }
    return nullptr;
}

// The pointer leads into the caller's options; null means the argument is no switch and the next
// kind is tried.
bool *SwitchTarget(const std::string &arg, DemoOptions &options)
{
    if (arg == "--help" || arg == "-h") {
        return &options.help;
    }
    if (arg == "--raw") {
        return &options.raw;
    }
    if (arg == "--wait-for-speech") {
        return &options.waitForSpeech;
    }
    if (arg == "--listen") {
        return &options.listen;
    }
    if (arg == "--verbose") {
        return &options.verbose;
    }
    return nullptr;
}

bool CheckInputs(DemoOptions &options, std::string &error)
{
    // Help needs no inputs, but an unknown option beside it has already failed in ParseOptions.
    if (options.help) {
        return true;
    }
    if (options.enroll) {
        if (options.data.empty()) {
            error = "enroll needs --data DIR, where the enrolment is stored";
        } else if (options.inputs.size() != ENROLL_INPUTS) {
            error = "enroll takes three recordings of the word, " + std::to_string(options.inputs.size()) + " given";
        } else if (options.raw || options.listen || options.waitForSpeech || options.engineType != 0) {
            // An explicit "--engine-type 0" equals the default and passes here.
            error = "enroll reads whole sound files: --raw, --listen, --wait-for-speech and --engine-type do not apply";
        }
        // The message doubles as the result, so error must be empty when ParseOptions is called;
        // leftover text would refuse good options.
        return error.empty();
    }
    if (options.inputs.empty()) {
        error = "no input given";
    } else if (options.inputs.size() > 1) {
        error = "more than one input: " + options.inputs[1];
    } else if (options.listen && !options.raw) {
        error = "--listen reads a raw stream: give --raw as well";
    }
    return error.empty();
}

}  // namespace

bool ParseOptions(const std::vector<std::string> &args, DemoOptions &options, std::string &error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (bool *flag = SwitchTarget(arg, options)) {
            *flag = true;
        } else if (std::string *text = TextTarget(arg, options)) {
            // Writes straight into the member, so a repeated option replaces the earlier text,
            // whereas each --param is added to the list.
            if (!TakeValue(args, i, *text, error)) {
                return false;
            }
        } else if (arg == "--param") {
            std::string value;
            if (!TakeValue(args, i, value, error)) {
                return false;
            }
            options.params.push_back(value);
        } else if (arg == "--engine-type" || arg == "--timeout") {
            if (!TakeNumber(args, i, options, error)) {
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            // A lone "-" is too short to get here and becomes an input; a file named "-x" has to
            // be given as "./-x".
            error = "unknown option " + arg;
            return false;
        } else if (i == 0 && arg == "enroll") {
            // Only the very first argument selects enrolment; after "--raw" the same word is an
            // input name.
            options.enroll = true;
        } else {
            options.inputs.push_back(arg);
        }
    }
    return CheckInputs(options, error);
}

// Defaults and limits are repeated here by hand and must follow changes to DemoOptions and the
// parser.
std::string UsageText()
{
    return "usage: wakeup_demo [options] INPUT\n"
           "       wakeup_demo enroll --data DIR [--phrase TEXT] [options] A.wav B.wav C.wav\n"
           "Feeds up to two seconds of INPUT to the wake-up engine and prints each listener call\n"
           "as one JSON line, then a summary line. Exit 0 woken, 1 not woken, 2 error.\n"
           "\"enroll\" enrols the word and the voice from three recordings into DIR: exit 0\n"
           "committed, 1 refused (the summary says which check), 2 error.\n"
           "  INPUT                 a sound file (WAV, FLAC, ...), or with --raw 16-bit 16 kHz mono\n"
           "                        from a file or - (standard input)\n"
           "  --raw                 read raw 16-bit little-endian 16 kHz mono samples\n"
           "  --wait-for-speech     start 0.3 s before the first frame 12 dB above the noise floor\n"
           "  --listen              with --raw: one recognition each time speech starts, until the\n"
           "                        input ends or SIGINT; exit 0 if any woke, else 1\n"
           "  --phrase TEXT         the wake-up word (default: the word enrolled in --data, else the\n"
           "                        built-in word; to enrol: the built-in word)\n"
           "  --data DIR            enrolled data: wakes on its word with the voice print on\n"
           "  --resources DIR       read-only resource directory (default: the shipped resources/)\n"
           "  --keep-reports DIR    write the engine's reports below DIR and keep them\n"
           "  --param TEXT          a parameter text given before Init (repeatable)\n"
           "  --engine-type N       engine type in the DSP head (default 0; 3 or 4: whisper engine)\n"
           "  --timeout SECONDS     wait at most this long for each answer (default 10)\n"
           "  --verbose             show the library's log lines on standard error\n"
           "  --help                this text\n";
}

}  // namespace WakeupDemo
