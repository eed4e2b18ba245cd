// Noise reduction per 20 ms frame and its attenuation in speech pauses, side by side with
// speexdsp's preprocessor and WebRTC's noise suppression.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "signal/preproc/chain_session.h"
#include "signal/preproc/reduce_noise.h"
#include "signal/signal_test_util.h"

namespace {
constexpr size_t FRAME = PRE_PROC_FRAME_LEN;
// WebRTC works on 10 ms blocks, which is 160 samples at this rate.
constexpr size_t HALF = FRAME / 2;
constexpr size_t RATE = 16000;
constexpr size_t RUN_FRAMES = 100;  // 2 s

// A noisy speech-like signal: 0.5 s voiced bursts every second from 1 s on, in white noise.
struct NoisySpeech {
    static constexpr size_t LENGTH = 10 * RATE;
    static constexpr size_t FIRST = RATE;
    static constexpr size_t ON = RATE / 2;
    static constexpr size_t PERIOD = RATE;
    // Measurement starts at 4 s, so the bursts at 1, 2 and 3 s serve only to let the suppressors
    // adapt.
    static constexpr size_t SKIP = 4 * RATE;  // convergence
    std::vector<int16_t> clean = std::vector<int16_t>(LENGTH, 0);
    std::vector<int16_t> noisy = WakeupTest::Noise(LENGTH, 1000, 5);

    NoisySpeech()
    {
        WakeupTest::AddVoicedBursts(clean, FIRST, ON, PERIOD, 9000.0);
        for (size_t i = 0; i < LENGTH; ++i) {
            // The sum is formed as int, so it cannot wrap before the clamp: 32000 + 1000 gives
            // 32767.
            noisy[i] = static_cast<int16_t>(std::clamp(noisy[i] + clean[i], -32768, 32767));
        }
    }
};

// The three adapters share one shape: default construction, then Process on FRAME samples in
// place. That lets the templates below take any of them as the peer. Each object carries its state
// from frame to frame, so frames must be passed in signal order.
class Ours {
public:
    void Process(int16_t *frame)
    {
        (void)mChain.Process(frame, frame, frame);
    }

private:
    WakeupTest::ChainSession mChain{WakeupTest::DefaultNvTable()};
};

class Speex {
public:
    Speex() : mState(speex_preprocess_state_init(FRAME, RATE))
    {
        int on = 1;
        int off = 0;
        // Voice activity detection is off by default (setting it only prints a warning).
        speex_preprocess_ctl(mState, SPEEX_PREPROCESS_SET_DENOISE, &on);
        // Gain control and dereverberation are switched off so that the comparison covers noise
        // reduction alone.
        speex_preprocess_ctl(mState, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(mState, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    }
    ~Speex()
    {
        speex_preprocess_state_destroy(mState);
    }
    void Process(int16_t *frame)
    {
        speex_preprocess_run(mState, frame);
    }

private:
    SpeexPreprocessState *mState;
};

class WebRtc {
public:
    WebRtc() : mApm(webrtc::AudioProcessing::Create())
    {
        mApm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
        mApm->noise_suppression()->Enable(true);
        // The frame's format is set once and stays the same for all calls: 160 mono samples at 16
        // kHz.
        mFrame.sample_rate_hz_ = RATE;
        mFrame.num_channels_ = 1;
        mFrame.samples_per_channel_ = HALF;
    }
    void Process(int16_t *frame)
    {
        // One 320-sample frame goes through as two halves, each copied in, processed and copied
        // back before the next.
        for (size_t half = 0; half < FRAME; half += HALF) {
            std::copy(frame + half, frame + half + HALF, mFrame.data_);
            mApm->ProcessStream(&mFrame);
            std::copy(mFrame.data_, mFrame.data_ + HALF, frame + half);
        }
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> mApm;
    webrtc::AudioFrame mFrame;
};

template <typename Peer>
void Frame(benchmark::State &state)
{
    NoisySpeech signal;
    Peer peer;
    std::vector<int16_t> frame(FRAME);
    size_t position = 0;
    for (auto _ : state) {
        // Processing overwrites the frame, so a fresh copy is taken each time; otherwise the peer
        // would be fed its own output.
        std::copy(signal.noisy.begin() + position, signal.noisy.begin() + position + FRAME, frame.begin());
        peer.Process(frame.data());
        benchmark::DoNotOptimize(frame.data());
        // The signal has 160000 samples, so the position wraps at 159680, which is 499 whole
        // frames. The last start is 159360, and the copy never runs past the end.
        position = (position + FRAME) % (signal.noisy.size() - FRAME);
    }
}

// A whole 2 s run (100 frames) from set-up to release.
template <typename Peer>
void TwoSecondRun(benchmark::State &state)
{
    NoisySpeech signal;
    std::vector<int16_t> buffer(RUN_FRAMES * FRAME);
    for (auto _ : state) {
        std::copy(signal.noisy.begin(), signal.noisy.begin() + buffer.size(), buffer.begin());
        // Built inside the loop, so that set-up and destruction count towards the time.
        Peer peer;
        for (size_t f = 0; f < RUN_FRAMES; ++f) {
            peer.Process(buffer.data() + f * FRAME);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

void TwoSecondReduceNoise(benchmark::State &state)
{
    NoisySpeech signal;
    // The array deleter is needed because a shared_ptr<short> would otherwise release the new[]
    // memory with plain delete.
    std::shared_ptr<short> pcm(new short[RUN_FRAMES * FRAME], std::default_delete<short[]>());
    for (auto _ : state) {
        // The buffer is reused, so it is refilled to give each run the same noisy input.
        std::copy(signal.noisy.begin(), signal.noisy.begin() + RUN_FRAMES * FRAME, pcm.get());
        AudioEngine::SpeechUtils::ReduceNoise(pcm, RUN_FRAMES * FRAME);
        benchmark::DoNotOptimize(pcm.get());
    }
}

// Level change in the pauses (the attenuation) and in the bursts, each output aligned to its
// input by its latency; measured after the first seconds.
template <typename Peer>
void Attenuation(benchmark::State &state)
{
    NoisySpeech signal;
    std::vector<int16_t> output;
    for (auto _ : state) {
        // The peer works in place on this copy, leaving signal.noisy as the reference. After the
        // loop, output holds the last iteration's result, from which the counters are computed.
        output = signal.noisy;
        Peer peer;
        for (size_t f = 0; f + FRAME <= output.size(); f += FRAME) {
            peer.Process(output.data() + f);
        }
    }
    // The delay found here is added to each output position below, so that input and output
    // windows cover the same sound.
    size_t lag = WakeupTest::BestLag(signal.noisy, output, NoisySpeech::SKIP, 2 * RATE, 3 * FRAME);
    double pauseIn = 0.0, pauseOut = 0.0, speechIn = 0.0, speechOut = 0.0;
    // 800 samples, or 50 ms, are left out at each edge of a burst, keeping the transitions out of
    // both levels.
    constexpr size_t MARGIN = RATE / 20;
    // The bound includes the lag so that the shifted windows stay inside the output. With no lag
    // the last burst used starts at 144000; with any lag it is the one at 128000.
    for (size_t burst = NoisySpeech::FIRST; burst + NoisySpeech::PERIOD + lag <= output.size();
         burst += NoisySpeech::PERIOD) {
        if (burst < NoisySpeech::SKIP) {
            continue;
        }
        // Both windows come to 6400 samples. For the burst at 64000, speech is measured from 64800
        // to 71200 and the pause from 72800 to 79200.
        size_t speechLen = NoisySpeech::ON - 2 * MARGIN;
        speechIn += WakeupTest::MeanSquare(signal.noisy, burst + MARGIN, speechLen);
        speechOut += WakeupTest::MeanSquare(output, burst + MARGIN + lag, speechLen);
        size_t pause = burst + NoisySpeech::ON + MARGIN;
        size_t pauseLen = NoisySpeech::PERIOD - NoisySpeech::ON - 2 * MARGIN;
        // Sums suffice without averaging: input and output add up the same number of equally long
        // windows, so the count cancels in the level difference.
        pauseIn += WakeupTest::MeanSquare(signal.noisy, pause, pauseLen);
        pauseOut += WakeupTest::MeanSquare(output, pause + lag, pauseLen);
    }
    // The two differences have opposite signs: attenuation is positive when the pauses get
    // quieter, speech change is positive when the bursts get louder.
    state.counters["attenuation_db"] = WakeupTest::Decibel(pauseIn) - WakeupTest::Decibel(pauseOut);
    state.counters["speech_change_db"] = WakeupTest::Decibel(speechOut) - WakeupTest::Decibel(speechIn);
    state.counters["latency_samples"] = static_cast<double>(lag);
}
}  // namespace

BENCHMARK_TEMPLATE(Frame, Ours)->Name("NoiseFrame/ours");
BENCHMARK_TEMPLATE(Frame, Speex)->Name("NoiseFrame/speexdsp");
BENCHMARK_TEMPLATE(Frame, WebRtc)->Name("NoiseFrame/webrtc");
// ReduceNoise takes the whole buffer in one call, so it has its own function; the shared name
// prefix keeps it beside the peers' two-second runs.
BENCHMARK(TwoSecondReduceNoise)->Name("NoiseRun2s/ours");
BENCHMARK_TEMPLATE(TwoSecondRun, Speex)->Name("NoiseRun2s/speexdsp");
BENCHMARK_TEMPLATE(TwoSecondRun, WebRtc)->Name("NoiseRun2s/webrtc");
// The reported time here covers set-up and the full 10 s signal, 500 frames; the result of
// interest is in the counters.
BENCHMARK_TEMPLATE(Attenuation, Ours)->Name("NoiseAttenuation/ours");
BENCHMARK_TEMPLATE(Attenuation, Speex)->Name("NoiseAttenuation/speexdsp");
BENCHMARK_TEMPLATE(Attenuation, WebRtc)->Name("NoiseAttenuation/webrtc");
