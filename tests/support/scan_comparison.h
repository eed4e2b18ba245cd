#ifndef WAKEUP_TEST_SCAN_COMPARISON_H
#define WAKEUP_TEST_SCAN_COMPARISON_H

#include <cstddef>
#include <string>
#include <vector>

namespace WakeupTest {

// The outcome of one narrow scan: the result and every destination's bytes.
struct ScanOutcome {
    int result = 0;
    std::vector<std::string> destinations;
    bool operator==(const ScanOutcome &other) const
    {
        return result == other.result && destinations == other.destinations;
    }
};

// Destinations of every assigning conversion of a format, pre-filled with the same pattern for
// both calls; text conversions get textSize bytes. At most MAX_CONVERSIONS are supported.
constexpr size_t SCAN_MAX_CONVERSIONS = 6;
constexpr unsigned SCAN_TEXT_SIZE = 64;

// sscanf_s, where %c, %s and %[ get their destination and the size SCAN_TEXT_SIZE (or the size
// given in textSizes, in order, when there is one).
ScanOutcome ScanBounded(const std::string &input, const std::string &format,
                        const std::vector<unsigned> &textSizes = {});
// glibc sscanf into the same destinations.
ScanOutcome ScanGlibc(const std::string &input, const std::string &format);

std::string Describe(const ScanOutcome &outcome);

}  // namespace WakeupTest

#endif
