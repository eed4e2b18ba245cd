/*
 * Cuts fixed-length windows of mono 16-bit audio out of a sound file or a raw stream and packs
 * samples into frame buffers with a DSP head. WindowReader::Open picks a source function, ReadMore
 * appends its chunks to the held samples, and Next scans these frame by frame until it has a
 * window or the input ends. Open must succeed before Next, which can be called again for the
 * following window. Sound files are loaded whole, while raw input is read as needed.
 */
#include "demo_audio.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>

#include "demo_interrupt.h"

namespace WakeupDemo {
namespace {

// Audio kept ahead of the frame that triggers, three tenths of a second or 4800 samples at 16 kHz,
// so that a soft word onset is not cut off.
constexpr size_t LEAD_SAMPLES = 3 * SAMPLE_RATE / 10;
// A frame counts as speech when it passes both thresholds. On the scale of FrameLevelDb, 40 dB is
// an RMS of about 100 sample steps, which keeps small noises in a very quiet room from triggering.
constexpr float SPEECH_OVER_FLOOR_DB = 12.0f;
constexpr float MIN_SPEECH_DB = 40.0f;
constexpr float FLOOR_RISE_DB = 0.02f;  // per frame, so that a louder room is followed slowly
constexpr size_t RAW_CHUNK_BYTES = 6400;

// DSP head fields (byte offsets of little-endian 16-bit words).
constexpr size_t HEAD_START_FRAME = 0;
constexpr size_t HEAD_END_FRAME = 2;
constexpr size_t HEAD_ENGINE_TYPE = 14;
constexpr size_t HEAD_BYTES = 20;
constexpr int16_t WINDOW_FIRST_FRAME = 1;  // frame 0 holds the head
constexpr int16_t WINDOW_LAST_FRAME = 199;

// Mean power in dB relative to one sample step. Adding 1 keeps the logarithm defined, so digital
// silence gives 0 dB. The pointer must have FRAME_SAMPLES samples behind it.
float FrameLevelDb(const int16_t *frame)
{
    double energy = 0.0;
    for (size_t i = 0; i < FRAME_SAMPLES; ++i) {
        energy += static_cast<double>(frame[i]) * frame[i];
    }
    return static_cast<float>(10.0 * std::log10(energy / FRAME_SAMPLES + 1.0));
}

// Raw samples from a file descriptor, in chunks; an odd byte left at the end is an error.
class RawSource {
public:
    // The descriptor is borrowed; WindowReader closes it if it opened it.
    explicit RawSource(int fd) : mFd(fd) {}

    bool operator()(std::vector<int16_t> &chunk, std::string &error)
    {
        // The extra byte makes room for the one carried over from the previous read. If 5 bytes
        // arrive, two samples go out and the fifth byte waits; it becomes bytes[0] next time, so 3
        // more bytes make two further samples.
        uint8_t bytes[RAW_CHUNK_BYTES + 1];
        size_t held = mOdd ? 1 : 0;
        bytes[0] = mOddByte;
        ssize_t got = 0;
        // A signal that does not ask the program to stop just restarts the read.
        do {
            got = read(mFd, bytes + held, RAW_CHUNK_BYTES);
        } while (got < 0 && errno == EINTR && !Interrupted());
        if (got < 0 && errno == EINTR) {
            return false;  // interrupted: the input ends here
        }
        if (got < 0) {
            error = std::string("cannot read the input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            if (mOdd) {
                error = "raw input of odd length: 16-bit samples have two bytes each";
            }
            return false;
        }
        held += static_cast<size_t>(got);
        mOdd = held % 2 != 0;
        mOddByte = mOdd ? bytes[held - 1] : 0;
        // A read of a single byte can leave the chunk empty while the call still returns true, so
        // callers must not take an empty chunk for the end.
        chunk.resize(held / 2);
        std::memcpy(chunk.data(), bytes, chunk.size() * 2);
        return true;
    }

private:
    int mFd;
    bool mOdd = false;
    uint8_t mOddByte = 0;
};

// The whole sound file, mixed to mono and resampled to 16 kHz.
bool LoadSoundFile(const std::string &path, size_t maxSamples, std::vector<int16_t> &samples, std::string &error)
{
    // Checked first so that a missing or unreadable file is reported with the system's own reason.
    if (access(path.c_str(), R_OK) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + path + " as a sound file: " + sf_strerror(nullptr);
        return false;
    }
    // Bounds the memory for long files while reading enough input for maxSamples after resampling.
    // At 44100 Hz the factor is 44100 / 16000 + 1 = 3 in integers, above the 2.76 input frames
    // that one output sample needs.
    const sf_count_t limit = static_cast<sf_count_t>(maxSamples) * std::max(1, info.samplerate / SAMPLE_RATE + 1);
    const sf_count_t frames = std::min(info.frames, limit);
    std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(std::max(info.channels, 1)));
    const sf_count_t got = info.channels > 0 ? sf_readf_float(file, interleaved.data(), frames) : 0;
    // Fetched before sf_close, which invalidates the handle. The channel and rate checks also wait
    // until after the close, so that the file is released on those paths.
    const int readError = sf_error(file);
    if (sf_close(file) != 0 || readError != SF_ERR_NO_ERROR || info.channels < 1 || info.samplerate < 1) {
        error = "cannot read the samples of " + path;
        return false;
    }
    std::vector<float> mono(static_cast<size_t>(got));
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) {
            sum += interleaved[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        }
        // The mean rather than the sum keeps the mix within the range of the channels.
        mono[i] = sum / static_cast<float>(info.channels);
    }
    std::vector<float> resampled = mono;
    if (info.samplerate != SAMPLE_RATE && !mono.empty()) {
        const double ratio = static_cast<double>(SAMPLE_RATE) / info.samplerate;
        // The 16 spare samples leave room for rounding in the converter's output length; the
        // vector is cut to the generated count afterwards.
        resampled.assign(static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 16, 0.0f);
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(mono.size());
        data.data_out = resampled.data();
        data.output_frames = static_cast<long>(resampled.size());
        data.src_ratio = ratio;
        const int result = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
        if (result != 0) {
            error = std::string("cannot resample ") + path + ": " + src_strerror(result);
            return false;
        }
        resampled.resize(static_cast<size_t>(data.output_frames_gen));
    }
    samples.resize(std::min(resampled.size(), maxSamples));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The upper bound maps to 32767. A full 1.0 would become 32768, which int16_t cannot hold,
        // while -1.0 maps exactly to -32768.
        samples[i] = static_cast<int16_t>(std::lrint(std::clamp(resampled[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    }
    return true;
}

// Writes the low byte first whatever the host's byte order: 199 becomes C7 00.
void PutLe16(uint8_t *out, int value)
{
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// Standard input is not stored in mFd, so it stays open.
WindowReader::~WindowReader()
{
    if (mFd >= 0 && close(mFd) != 0) {
        std::fprintf(stderr, "wakeup_demo: cannot close %s\n", mInput.c_str());
    }
}

// A maxSamples of 0 means no limit for raw input, but MAX_INPUT_SAMPLES for a sound file, which is
// held in memory whole.
bool WindowReader::Open(const std::string &input, bool raw, size_t maxSamples, std::string &error)
{
    mInput = input;
    mMaxSamples = maxSamples;
    if (!raw) {
        auto samples = std::make_shared<std::vector<int16_t>>();
        if (!LoadSoundFile(input, maxSamples == 0 ? MAX_INPUT_SAMPLES : maxSamples, *samples, error)) {
            return false;
        }
        // Hands over the whole file as one chunk. The swap leaves `samples` with the caller's
        // empty vector, so the next call reports the end. The shared pointer lets copies of the
        // function share that state.
        mSource = [samples](std::vector<int16_t> &chunk, std::string &) {
            if (samples->empty()) {
                return false;
            }
            chunk.swap(*samples);
            return true;
        };
        return true;
    }
    int fd = STDIN_FILENO;
    if (input != "-") {
        fd = mFd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "cannot open " + input + ": " + std::strerror(errno);
        return false;
    }
    mSource = RawSource(fd);
    return true;
}

// Once the source has ended it is not asked again. mTotal counts all samples accepted so far,
// including those already dropped: with a limit of 10000 and 9600 taken, a chunk of 3200 is cut to
// 400.
bool WindowReader::ReadMore(std::string &error)
{
    std::vector<int16_t> chunk;
    if (mEnded || (mMaxSamples != 0 && mTotal >= mMaxSamples) || !mSource(chunk, error)) {
        mEnded = true;
        return false;
    }
    if (mMaxSamples != 0) {
        chunk.resize(std::min(chunk.size(), mMaxSamples - mTotal));
    }
    mTotal += chunk.size();
    mHeld.insert(mHeld.end(), chunk.begin(), chunk.end());
    return true;
}

// mScanned is an index into mHeld, so it has to move with the erased front. Dropping 4800 samples
// turns a scan position of 9600 into 4800.
void WindowReader::DropBefore(size_t index)
{
    index = std::min(index, mHeld.size());
    mHeld.erase(mHeld.begin(), mHeld.begin() + static_cast<std::ptrdiff_t>(index));
    mScanned = mScanned > index ? mScanned - index : 0;
}

// Without waitForSpeech the window starts at the first held sample. `error` must be empty on
// entry, since any text in it counts as a failure. A true result with speechFound unset means the
// input ended with nothing to return.
bool WindowReader::Next(bool waitForSpeech, AudioWindow &window, std::string &error)
{
    window = AudioWindow();
    bool found = !waitForSpeech;
    size_t start = 0;
    while (!(found && mHeld.size() >= start + WINDOW_SAMPLES)) {
        // Scans whole frames; a partial one at the end waits for more samples or stays unscanned.
        for (; !found && mScanned + FRAME_SAMPLES <= mHeld.size(); mScanned += FRAME_SAMPLES) {
            const float level = FrameLevelDb(&mHeld[mScanned]);
            // The floor drops at once to a quieter frame but climbs slowly. With a floor of 30 dB,
            // a 45 dB frame raises it to 30.02 and counts as speech, being above 42.02 and 40. The
            // very first frame sets the floor to its own level and so cannot trigger.
            mFloor = mFloorSet ? std::min(level, mFloor + FLOOR_RISE_DB) : level;
            mFloorSet = true;
            if (level > mFloor + SPEECH_OVER_FLOOR_DB && level > MIN_SPEECH_DB) {
                found = true;
                start = mScanned > LEAD_SAMPLES ? mScanned - LEAD_SAMPLES : 0;
            }
        }
        if (!found && mScanned > LEAD_SAMPLES) {
            DropBefore(mScanned - LEAD_SAMPLES);  // a long quiet stream is not held
        }
        // The window is tested again before reading, so that a live stream does not block when
        // enough samples are already held. At the end of the input the loop stops and a shorter
        // window may result.
        if (!(found && mHeld.size() >= start + WINDOW_SAMPLES) && !ReadMore(error)) {
            break;
        }
    }
    if (!error.empty()) {
        return false;
    }
    if (mTotal == 0) {
        error = mInput + " holds no audio samples";
        return false;
    }
    window.inputSeconds = static_cast<double>(mTotal) / SAMPLE_RATE;
    window.speechFound = found && start < mHeld.size();
    if (window.speechFound) {
        const size_t end = std::min(mHeld.size(), start + WINDOW_SAMPLES);
        window.samples.assign(mHeld.begin() + static_cast<std::ptrdiff_t>(start), mHeld.begin() + static_cast<std::ptrdiff_t>(end));
        // Samples behind the window stay held, and the next call scans them from the front. The
        // noise floor carries over.
        DropBefore(end);
        mScanned = 0;
    }
    return true;
}

bool ReadWindow(const std::string &input, bool raw, bool waitForSpeech, AudioWindow &window, std::string &error)
{
    try {
        WindowReader reader;
        return reader.Open(input, raw, MAX_INPUT_SAMPLES, error) && reader.Next(waitForSpeech, window, error);
    } catch (const std::bad_alloc &) {
        error = "out of memory reading " + input;
        return false;
    }
}

// Unlike WindowReader::Open, this gives a maxSamples of 0 no special meaning: nothing is loaded
// and the file is reported as holding no samples.
bool ReadSoundFile(const std::string &path, size_t maxSamples, std::vector<int16_t> &samples, std::string &error)
{
    try {
        if (!LoadSoundFile(path, maxSamples, samples, error)) {
            return false;
        }
    } catch (const std::bad_alloc &) {
        error = "out of memory reading " + path;
        return false;
    }
    if (samples.empty()) {
        error = path + " holds no audio samples";
        return false;
    }
    return true;
}

// The last buffer is padded with zeros to a full frame. No samples give no buffers, and then no
// head is written.
std::vector<std::vector<uint8_t>> MakeBuffers(const std::vector<int16_t> &samples, int engineType)
{
    std::vector<std::vector<uint8_t>> buffers;
    for (size_t start = 0; start < samples.size(); start += FRAME_SAMPLES) {
        std::vector<uint8_t> buffer(FRAME_SAMPLES * 2, 0);
        const size_t count = std::min(FRAME_SAMPLES, samples.size() - start);
        std::memcpy(buffer.data(), &samples[start], count * 2);
        buffers.push_back(std::move(buffer));
    }
    if (!buffers.empty()) {
        uint8_t *head = buffers.front().data();
        // The head overwrites the first 20 bytes of frame 0, that is ten samples, so it must come
        // after the audio has been copied in.
        std::memset(head, 0, HEAD_BYTES);
        PutLe16(head + HEAD_START_FRAME, WINDOW_FIRST_FRAME);
        PutLe16(head + HEAD_END_FRAME, WINDOW_LAST_FRAME);
        PutLe16(head + HEAD_ENGINE_TYPE, engineType);
    }
    return buffers;
}

}  // namespace WakeupDemo
