// Example host: feeds a recording to the wake-up engine as a device's voice service does and
// prints what the engine reports.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "demo_options.h"
#include "demo_session.h"

#ifndef WAKEUP_DEMO_RESOURCES_DIR
#define WAKEUP_DEMO_RESOURCES_DIR "resources"
#endif

int main(int argc, char **argv)
{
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
        const int exitCode = WakeupDemo::RunDemo(options, stdout, error);
        if (exitCode == WakeupDemo::DEMO_ERROR) {
            std::fprintf(stderr, "wakeup_demo: %s\n", error.c_str());
        }
        return exitCode;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "wakeup_demo: %s\n", e.what());
        return WakeupDemo::DEMO_ERROR;
    }
}
