/*
 * Works out in 64-bit byte arithmetic which part of a buffer falls inside a requested range; both
 * frame-based forms convert frames to bytes and leave the clipping to ClipSpan.
 */
#include "kws/pcm_window.h"

#include <algorithm>

namespace AudioEngine {
namespace Wakeup {
PcmSpan ClipSpan(int64_t offset, int64_t count, int64_t length)
{
    int64_t start = std::max<int64_t>(offset, 0);
    int64_t stop = std::min(offset + count, length);
    if (stop <= start) {
        return PcmSpan {};
    }
    return PcmSpan {static_cast<int>(start), static_cast<int>(stop - start)};
}

PcmSpan WindowSpan(int64_t begin, int64_t end, int64_t length)
{
    // The end frame is inclusive, hence the + 1: frames 4..5 give offset 1280 and count 640.
    return ClipSpan(begin * KWS_FRAME_BYTES, (end - begin + 1) * KWS_FRAME_BYTES, length);
}

PcmSpan StreamSpan(int64_t begin, int64_t end, uint64_t first, int64_t length)
{
    int64_t windowStart = begin * KWS_FRAME_BYTES;
    int64_t windowStop = (end + 1) * KWS_FRAME_BYTES;
    // The sign test on windowStop comes before the cast, since a negative value would become a
    // huge unsigned one.
    if (windowStop <= windowStart || windowStop <= 0 || first >= static_cast<uint64_t>(windowStop)) {
        return PcmSpan {};
    }
    // Shifts the window into buffer coordinates: frames 4..5 with first 1000 and length 640 start
    // at 280 and are cut to 360 bytes.
    return ClipSpan(windowStart - static_cast<int64_t>(first), windowStop - windowStart, length);
}
} // namespace Wakeup
} // namespace AudioEngine
