/*
 * Runs the same input and format through sscanf_s and glibc's sscanf so that tests can compare the
 * outcomes. PlanDestinations parses the format into one buffer per assigning conversion, Scan
 * fills the buffers with a fixed pattern, and Call turns the plan into a variadic argument list.
 * The result and the full buffers go into a ScanOutcome, which Describe prints for failure
 * messages.
 */
#include "support/scan_comparison.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "bounds_check.h"

namespace WakeupTest {
namespace {

constexpr unsigned char FILL = 0xA5;

struct Destination {
    bool isText = false;
    unsigned size = SCAN_TEXT_SIZE;
    // Aligned for any scalar a numeric conversion may store, as the same buffer serves text and
    // numbers.
    alignas(16) unsigned char bytes[SCAN_TEXT_SIZE];
};

// The assigning conversions of a format, in order; false for more than the supported count.
bool PlanDestinations(const std::string &format, std::vector<Destination> &plan)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            continue;
        }
        bool suppressed = false;
        while (i < format.size() && std::strchr("*0123456789hlLjqtzwIFN", format[i]) != nullptr) {
            suppressed = suppressed || format[i] == '*';
            ++i;
        }
        if (i >= format.size()) {
            break;
        }
        const char letter = format[i];
        if (letter == '[') {
            // A "]" directly after "[" or "[^" belongs to the set and does not close it. For
            // "%[^]a]" the index jumps past "^" and "]" to "a", then walks to the closing bracket.
            i += (i + 1 < format.size() && format[i + 1] == '^') ? 2 : 1;
            i += (i < format.size() && format[i] == ']') ? 1 : 0;
            while (i < format.size() && format[i] != ']') {
                ++i;
            }
        }
        // Checked only after the set has been skipped, since a "%" inside a suppressed set would
        // otherwise be read as a new conversion.
        if (suppressed) {
            continue;
        }
        Destination d;
        d.isText = letter == 'c' || letter == 's' || letter == '[' || letter == 'C' || letter == 'S';
        plan.push_back(d);
    }
    return plan.size() <= SCAN_MAX_CONVERSIONS;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Calls sscanf_s (withSizes) or sscanf with the destinations from index onward appended to the
// arguments built so far.
template <typename... Built>
int Call(bool withSizes, const char *input, const char *format, std::vector<Destination> &plan, size_t index,
         Built... built)
{
    // Ends the template recursion, which the runtime test on index cannot do for the compiler. Six
    // text conversions need 6 * 2 = 12 arguments, so a plan that PlanDestinations accepted never
    // gets here.
    if constexpr (sizeof...(Built) > 2 * SCAN_MAX_CONVERSIONS) {
        return -100;
    } else {
        if (index == plan.size()) {
            return withSizes ? sscanf_s(input, format, built...) : sscanf(input, format, built...);
        }
        Destination &d = plan[index];
        void *pointer = d.bytes;
        if (withSizes && d.isText) {
            // sscanf_s expects the buffer size right after each text pointer; sscanf gets the
            // pointer alone.
            return Call(withSizes, input, format, plan, index + 1, built..., pointer, d.size);
        }
        return Call(withSizes, input, format, plan, index + 1, built..., pointer);
    }
}

#pragma GCC diagnostic pop

ScanOutcome Scan(bool withSizes, const std::string &input, const std::string &format,
                 const std::vector<unsigned> &textSizes)
{
    std::vector<Destination> plan;
    ScanOutcome outcome;
    if (!PlanDestinations(format, plan)) {
        outcome.result = -100;
        return outcome;
    }
    size_t nextSize = 0;
    for (Destination &d : plan) {
        std::memset(d.bytes, FILL, sizeof(d.bytes));
        if (d.isText && nextSize < textSizes.size()) {
            // Only text conversions use up a size: for "%d%s%c" with {4}, %s gets 4 and %c keeps
            // SCAN_TEXT_SIZE.
            d.size = textSizes[nextSize++];
        }
    }
    outcome.result = Call(withSizes, input.c_str(), format.c_str(), plan, 0);
    for (const Destination &d : plan) {
        // Copies the whole buffer, not just d.size bytes, so a write past the stated size shows up
        // in the comparison.
        outcome.destinations.emplace_back(reinterpret_cast<const char *>(d.bytes), sizeof(d.bytes));
    }
    return outcome;
}

}  // namespace

ScanOutcome ScanBounded(const std::string &input, const std::string &format, const std::vector<unsigned> &textSizes)
{
    return Scan(true, input, format, textSizes);
}

ScanOutcome ScanGlibc(const std::string &input, const std::string &format)
{
    return Scan(false, input, format, {});
}

std::string Describe(const ScanOutcome &outcome)
{
    std::ostringstream text;
    text << "result " << outcome.result;
    for (const std::string &bytes : outcome.destinations) {
        text << " [";
        size_t used = bytes.size();
        // Drops the untouched tail, so a %d that read 5 prints as [05000000] on a little-endian
        // machine. A written byte equal to FILL at the end is dropped as well.
        while (used > 0 && static_cast<unsigned char>(bytes[used - 1]) == FILL) {
            --used;
        }
        for (size_t i = 0; i < used; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(bytes[i]));
            text << hex;
        }
        text << "]";
    }
    return text.str();
}

}  // namespace WakeupTest
