/*
 * Handles word borders, counted in 10 ms frames, and loud clicks in the samples used for the voice
 * print. One function stores a border inside an existing debug file, one forces a border into the
 * two-second window, and one silences pulses in place. They share no state and can be called in
 * any order.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/wakeup_utils.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";

// Where the debug PCM file keeps the word border: two little-endian int16 values.
constexpr long BORDER_OFFSET = 40;
// Voice-print border, frames of 10 ms within a two-second window.
constexpr int32_t VPR_FIRST_BEGIN = 1;
constexpr int32_t VPR_LAST_BEGIN = 198;
constexpr int32_t VPR_DEFAULT_BEGIN = 90;
constexpr int32_t VPR_LAST_END = 199;
constexpr int32_t VPR_END_EXTENSION = 10;

// Pulse removal, in samples.
constexpr uint32_t PULSE_MIN_SAMPLES = 1089;
constexpr int32_t PULSE_MIN_BORDER = -579;
constexpr int64_t PULSE_SCAN_START = 320;
constexpr int64_t PULSE_SCAN_PAST_BORDER = 899;
constexpr int32_t PULSE_THRESHOLD = 25000;
constexpr int64_t PULSE_BEFORE = 192;
constexpr int64_t PULSE_AFTER = 768;
}  // namespace

void WakeupUtils::WriteBorderToFile(const std::string &path, int16_t begin, int16_t end, int16_t limit)
{
    std::string realPath = Speech::Utils::FileUtil::GetRealPath(path);
    if (realPath.empty()) {
        return;
    }
    // Mode "rb+" needs an existing file and keeps its other bytes; "wb" would empty it.
    FILE *file = fopen(realPath.c_str(), "rb+");
    if (file == nullptr) {
        LOGW("fail to open file");
        return;
    }
    const uint16_t values[] = {static_cast<uint16_t>(begin), static_cast<uint16_t>(std::min(end, limit))};
    unsigned char bytes[sizeof(values)];
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(values[i] & 0xFFU);
        bytes[2 * i + 1] = static_cast<unsigned char>(values[i] >> 8U);
    }
    bool written = fseek(file, BORDER_OFFSET, SEEK_SET) == 0 && fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    bool closed = fclose(file) == 0;
    if (!written || !closed) {
        LOGW("write border to file failed");
    }
}

void WakeupUtils::SetVprBorder(int16_t begin, int16_t end, bool extend, int16_t &outBegin, int16_t &outEnd)
{
    bool ordered = begin < end;
    outBegin = (ordered && begin >= VPR_FIRST_BEGIN && begin <= VPR_LAST_BEGIN) ? begin : VPR_DEFAULT_BEGIN;
    // The sum is made in 32 bits so that a large end cannot wrap. With extend, 150 becomes 160,
    // while 195 gives 205 and is cut to 199. A pair out of order, such as 120 and 110, yields 90
    // and 199.
    int32_t extendedEnd = static_cast<int32_t>(end) + (extend ? VPR_END_EXTENSION : 0);
    outEnd = static_cast<int16_t>((ordered && extendedEnd <= VPR_LAST_END) ? extendedEnd : VPR_LAST_END);
}

void WakeupUtils::RemovePulseForVpr(int16_t *samples, uint32_t count, int16_t border)
{
    if (samples == nullptr || border < PULSE_MIN_BORDER || count < PULSE_MIN_SAMPLES) {
        return;
    }
    const int64_t stop = static_cast<int64_t>(border) + PULSE_SCAN_PAST_BORDER;
    // Stopping 768 samples early keeps the clearing below inside the buffer; the minimum count of
    // 1089 leaves exactly index 320 to scan.
    const int64_t scanEnd = static_cast<int64_t>(count) - PULSE_AFTER;
    for (int64_t i = PULSE_SCAN_START; i < scanEnd; ++i) {
        if (std::abs(static_cast<int32_t>(samples[i])) > PULSE_THRESHOLD) {
            for (int64_t k = i - PULSE_BEFORE; k <= i + PULSE_AFTER; ++k) {
                samples[k] = 0;
            }
            // A pulse at 1000 clears 808 to 1768, and the loop's own increment resumes at 1769.
            i += PULSE_AFTER;
        }
        if (i >= stop) {
            break;
        }
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
