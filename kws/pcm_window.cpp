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
    return ClipSpan(begin * KWS_FRAME_BYTES, (end - begin + 1) * KWS_FRAME_BYTES, length);
}

PcmSpan StreamSpan(int64_t begin, int64_t end, uint32_t first, int64_t length)
{
    int64_t firstFrame = first;
    int64_t frames = length / KWS_FRAME_BYTES;
    if (firstFrame + frames <= begin || firstFrame > end) {
        return PcmSpan {};
    }
    int64_t start = std::max(begin, firstFrame);
    int64_t offset = (start - firstFrame) * KWS_FRAME_BYTES;
    int64_t count = end < firstFrame + frames ? (end - start + 1) * KWS_FRAME_BYTES : length - offset;
    return ClipSpan(offset, count, length);
}
} // namespace Wakeup
} // namespace AudioEngine
