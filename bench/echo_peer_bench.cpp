// Echo cancellation per 20 ms frame and its echo return loss enhancement, side by side with
// speexdsp's echo canceller and WebRTC's.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "signal/preproc/chain_session.h"
#include "signal/signal_test_util.h"

namespace {
constexpr size_t FRAME = PRE_PROC_FRAME_LEN;
// WebRTC's audio processing takes 10 ms at a time, so a 20 ms frame goes to it in two halves.
constexpr size_t HALF = FRAME / 2;
constexpr int RATE = 16000;

// A far-end talker (voiced bursts of 0.5 s every 0.8 s); the near end hears it through a short
// echo path 8 dB down, in noise.
struct EchoSignal {
    static constexpr size_t LENGTH = 10 * RATE;
    // In samples, bursts start at 4000, 16800, 29600 and so on, and each lasts 8000.
    static constexpr size_t FIRST = RATE / 4;
    static constexpr size_t ON = RATE / 2;
    static constexpr size_t PERIOD = RATE * 4 / 5;
    static constexpr size_t SKIP = 3 * RATE;
    std::vector<int16_t> far = std::vector<int16_t>(LENGTH, 0);
    std::vector<int16_t> near;

    EchoSignal()
    {
        WakeupTest::AddVoicedBursts(far, FIRST, ON, PERIOD, 12000.0);
        constexpr double MINUS_8_DB = 0.398;
        // An amplitude factor of 0.398 is 10^(-8/20), or 8 dB down; the three gains come to 0.398,
        // -0.199 and 0.0995.
        near = WakeupTest::Echo(far, {{24, MINUS_8_DB}, {25, -0.5 * MINUS_8_DB}, {60, 0.25 * MINUS_8_DB}});
        std::vector<int16_t> noise = WakeupTest::Noise(LENGTH, 60, 9);
        for (size_t i = 0; i < LENGTH; ++i) {
            // The sum is formed in int, so it can't wrap before the clamp: 32760 + 60 gives 32820
            // and is held at 32767.
            near[i] = static_cast<int16_t>(std::clamp(near[i] + noise[i], -32768, 32767));
        }
    }
};

template <int16_t MODE>
class Ours {
public:
    // Delay of the output against the microphone in samples. Erle shifts its output window by this
    // much, so a wrong value would compare different stretches of the signal.
    static constexpr size_t LATENCY = MODE == 3 ? 2 * FRAME : FRAME;

    void Process(const int16_t *mic, const int16_t *ref, int16_t *out)
    {
        (void)mChain.Process(mic, ref, out);
    }

private:
    // Static because it runs in the initialiser of mChain, before the object is complete. It
    // starts from the default table and changes two entries, the echo mode being the template
    // argument.
    static WakeupTest::NvTable Table()
    {
        WakeupTest::NvTable table = WakeupTest::DefaultNvTable();
        table[WakeupTest::NV_AEC] = MODE;
        table[WakeupTest::NV_ANR_ENABLE] = 0;
        return table;
    }

    WakeupTest::ChainSession mChain{Table()};
};

class Speex {
public:
    static constexpr size_t LATENCY = 0;

    // The second argument is the filter length: two frames, or 40 ms of echo tail.
    Speex() : mState(speex_echo_state_init(FRAME, 2 * FRAME))
    {
        int rate = RATE;
        // speexdsp assumes 8000 Hz until told otherwise, so the rate must be set before the first
        // frame.
        speex_echo_ctl(mState, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    ~Speex()
    {
        speex_echo_state_destroy(mState);
    }
    void Process(const int16_t *mic, const int16_t *ref, int16_t *out)
    {
        speex_echo_cancellation(mState, mic, ref, out);
    }

private:
    SpeexEchoState *mState;
};

class WebRtc {
public:
    static constexpr size_t LATENCY = 0;

    WebRtc() : mApm(webrtc::AudioProcessing::Create())
    {
        mApm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
        mApm->echo_cancellation()->Enable(true);
        // The format fields are set once here, since Process replaces only the samples.
        for (webrtc::AudioFrame *frame : {&mFar, &mNear}) {
            frame->sample_rate_hz_ = RATE;
            frame->num_channels_ = 1;
            frame->samples_per_channel_ = HALF;
        }
    }
    void Process(const int16_t *mic, const int16_t *ref, int16_t *out)
    {
        for (size_t half = 0; half < FRAME; half += HALF) {
            std::copy(ref + half, ref + half + HALF, mFar.data_);
            std::copy(mic + half, mic + half + HALF, mNear.data_);
            // The far end has to be analysed before the near-end half that contains its echo, or
            // the canceller would lack the reference for it.
            mApm->AnalyzeReverseStream(&mFar);
            // WebRTC expects the delay to be set again before each ProcessStream call while echo
            // cancellation is on. It is 0 because the two signals come straight from memory, with
            // no device buffers between them.
            mApm->set_stream_delay_ms(0);
            mApm->ProcessStream(&mNear);
            // ProcessStream works in place, so mNear now holds the cleaned half.
            std::copy(mNear.data_, mNear.data_ + HALF, out + half);
        }
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> mApm;
    webrtc::AudioFrame mFar;
    webrtc::AudioFrame mNear;
};

template <typename Peer>
void Frame(benchmark::State &state)
{
    EchoSignal signal;
    Peer peer;
    std::vector<int16_t> out(FRAME);
    size_t position = 0;
    for (auto _ : state) {
        peer.Process(signal.near.data() + position, signal.far.data() + position, out.data());
        benchmark::DoNotOptimize(out.data());
        // With 160000 samples and frames of 320, the position wraps to 0 after 499 frames, and
        // position + FRAME stays within both signals. The peer isn't reset at the wrap and keeps
        // its adapted state.
        position = (position + FRAME) % (signal.near.size() - FRAME);
    }
}

// Echo return loss enhancement over the middle of the far-end bursts after the first seconds,
// each output aligned by its latency.
template <typename Peer>
void Erle(benchmark::State &state)
{
    EchoSignal signal;
    std::vector<int16_t> out(signal.near.size(), 0);
    for (auto _ : state) {
        // A new peer for each pass makes it adapt from the beginning, so the result doesn't depend
        // on the number of iterations. The energies below use the output of the last pass.
        Peer peer;
        for (size_t f = 0; f + FRAME <= out.size(); f += FRAME) {
            peer.Process(signal.near.data() + f, signal.far.data() + f, out.data() + f);
        }
    }
    // Cuts 50 ms off both ends of a burst to keep onsets and decays out, which leaves 6400 of the
    // 8000 samples.
    constexpr size_t MARGIN = RATE / 20;
    double nearEnergy = 0.0;
    double outEnergy = 0.0;
    // The latency is part of the bound so that the shifted output window stays inside the buffer.
    // The bursts that count start at 55200 to 144800, eight of them, the same for each peer.
    for (size_t burst = EchoSignal::FIRST; burst + EchoSignal::ON + Peer::LATENCY <= out.size();
         burst += EchoSignal::PERIOD) {
        if (burst < EchoSignal::SKIP) {
            continue;
        }
        size_t count = EchoSignal::ON - 2 * MARGIN;
        nearEnergy += WakeupTest::MeanSquare(signal.near, burst + MARGIN, count);
        outEnergy += WakeupTest::MeanSquare(out, burst + MARGIN + Peer::LATENCY, count);
    }
    // Both sums cover the same number of equal windows, so the difference in decibels is the ratio
    // of average energies; higher means more echo removed.
    state.counters["erle_db"] = WakeupTest::Decibel(nearEnergy) - WakeupTest::Decibel(outEnergy);
}
}  // namespace

BENCHMARK_TEMPLATE(Frame, Ours<1>)->Name("EchoFrameMode1/ours");
// The peers have no modes. They are registered again under the Mode3 names so that each group of
// results shows all three side by side.
BENCHMARK_TEMPLATE(Frame, Speex)->Name("EchoFrameMode1/speexdsp");
BENCHMARK_TEMPLATE(Frame, WebRtc)->Name("EchoFrameMode1/webrtc");
BENCHMARK_TEMPLATE(Frame, Ours<3>)->Name("EchoFrameMode3/ours");
BENCHMARK_TEMPLATE(Frame, Speex)->Name("EchoFrameMode3/speexdsp");
BENCHMARK_TEMPLATE(Frame, WebRtc)->Name("EchoFrameMode3/webrtc");
BENCHMARK_TEMPLATE(Erle, Ours<1>)->Name("EchoErleMode1/ours");
BENCHMARK_TEMPLATE(Erle, Ours<3>)->Name("EchoErleMode3/ours");
BENCHMARK_TEMPLATE(Erle, Speex)->Name("EchoErleMode1/speexdsp");
BENCHMARK_TEMPLATE(Erle, WebRtc)->Name("EchoErleMode1/webrtc");
BENCHMARK_TEMPLATE(Erle, Speex)->Name("EchoErleMode3/speexdsp");
BENCHMARK_TEMPLATE(Erle, WebRtc)->Name("EchoErleMode3/webrtc");
