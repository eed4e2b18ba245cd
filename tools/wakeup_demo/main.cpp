// Example host: enrols a word and a voice, and feeds recordings to the wake-up engine as a
// device's voice service does, printing what the engines report.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "demo_enroll.h"
#include "demo_options.h"
#include "demo_quiet.h"
#include "demo_session.h"

#ifndef WAKEUP_DEMO_RESOURCES_DIR
#define WAKEUP_DEMO_RESOURCES_DIR "resources"
#endif

int main(int argc, char **argv)
{
    std::unique_ptr<WakeupDemo::QuietLibrary> quiet;
    std::FILE *errors = stderr;  // the host's own lines, also while the library's are hidden
    try {
        WakeupDemo::DemoOptions options;
        options.resources = WAKEUP_DEMO_RESOURCES_DIR;
        std::string error;
        if (!WakeupDemo::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
            std::fprintf(stderr, "wakeup_demo: %s (see --help)\n", error.c_str());
            return WakeupDemo::DEMO_ERROR;
        }
        if (options.help) {
            std::fputs(WakeupDemo::UsageText().c_str(), stdout);
            return 0;
        }
        if (!options.verbose) {
            quiet = std::make_unique<WakeupDemo::QuietLibrary>();
            errors = quiet->Errors();
        }
        const int exitCode = options.enroll ? WakeupDemo::RunEnroll(options, stdout, error)
                                            : WakeupDemo::RunDemo(options, stdout, error);
        if (exitCode == WakeupDemo::DEMO_ERROR) {
            std::fprintf(errors, "wakeup_demo: %s\n", error.c_str());
        }
        return exitCode;
    } catch (const std::exception &e) {
        std::fprintf(errors, "wakeup_demo: %s\n", e.what());
        return WakeupDemo::DEMO_ERROR;
    }
}
