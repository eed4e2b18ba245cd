// The enrolment phrase file and the clone line reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/wakeup_utils.h"
#include "enroll_info.h"
#include "fuzz_file.h"

using namespace AudioEngine::Wakeup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = WakeupFuzz::WriteFuzzFile("enroll_phrase.txt", data, size);
    EnrollInfo info;
    WakeupUtils::GetEnrollInfo(path, info);
    const std::string text(reinterpret_cast<const char *>(data), size);
    // With <= an empty text still gives one empty line, and "a\n" gives "a" and then an empty
    // line. A last line without a newline sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A new object for each line, so nothing read from one line carries over to the next.
        EnrollInfo clone;
        WakeupUtils::GetEnrollInfoForClone(text.substr(start, end - start), clone);
        start = end + 1;
    }
    return 0;
}
