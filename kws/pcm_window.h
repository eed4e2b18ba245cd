#ifndef WAKEUP_KWS_PCM_WINDOW_H
#define WAKEUP_KWS_PCM_WINDOW_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// 10 ms of 16-bit mono samples at 16000 Hz: the unit of the DSP head's word borders.
constexpr int64_t KWS_FRAME_BYTES = 320;

// A byte range of one buffer handed to the keyword-spotting library; never reaches past the
// buffer, and an empty span is never written (a count of 0 would end the audio).
struct PcmSpan {
    int offset = 0;
    int count = 0;
    bool Empty() const { return count <= 0; }
};

// The part of [offset, offset + count) that lies inside a buffer of length bytes.
PcmSpan ClipSpan(int64_t offset, int64_t count, int64_t length);
// Frames begin..end of a buffer whose byte 0 starts frame 0, clipped to the buffer.
PcmSpan WindowSpan(int64_t begin, int64_t end, int64_t length);
// The bytes of the window [begin * 320, (end + 1) * 320) of the stream that a buffer holds
// whose byte 0 lies at stream position first (in bytes).
PcmSpan StreamSpan(int64_t begin, int64_t end, uint64_t first, int64_t length);
} // namespace Wakeup
} // namespace AudioEngine

#endif
