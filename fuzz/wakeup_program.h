/*
 * Turns fuzz bytes into host calls on a wake-up engine while scripting what the keyword and
 * voice-print libraries answer, and tells the oracle about both. The setup is drawn first; then
 * each step draws an operation and that operation's own choices. Host calls that may begin or end
 * a recognition open a new epoch, whose tag goes into the audio and keyword answers that follow
 * and lets a result be traced back. The library calls recorded in mCalls give the epochs their
 * borders and are also what the oracle judges by.
 */
#ifndef WAKEUP_FUZZ_WAKEUP_PROGRAM_H
#define WAKEUP_FUZZ_WAKEUP_PROGRAM_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generated_audio.h"
#include "host_oracle.h"
#include "keyword_answers.h"
#include "kws_script.h"
#include "library_calls.h"
#include "program_bytes.h"
#include "run_tree.h"
#include "scripted_run.h"
#include "vpr_script.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"
#include "wakeup_oracle.h"
#include "wakeup_params.h"

namespace WakeupFuzz {

// What a program sets before Init: the texts given, whether the voice print is on and whether
// the scene listens continuously (no final result ends a recognition there).
struct WakeupSetup {
    // Given through SetParameter once the listener is set, to the fresh host at the end as well.
    std::vector<std::string> textsBeforeInit;
    bool vprInUse = true;
    // Copied into each epoch, where it allows several results and makes AwaitResult return at
    // once.
    bool continuous = false;
};

// The host's listener: every call is checked against Release, wake-up results go to the
// oracle, successful init results are counted.
class CheckedWakeupListener : public AudioEngine::Wakeup::WakeupEngineListener {
public:
    // The oracle is borrowed and may be null, as for the fresh host, whose results are not judged.
    CheckedWakeupListener(std::shared_ptr<ReleaseGuard> guard, WakeupOracle *oracle)
        : mGuard(std::move(guard)), mOracle(oracle)
    {
    }

    void OnEvent(int event, int param1, int param2, const char *text, float) override
    {
        mGuard->ListenerCalled("event " + std::to_string(event));
        if (event == AudioEngine::Wakeup::EVENT_INIT_RESULT && param1 == 1) {
            ++mReady;
        }
        if (event == AudioEngine::Wakeup::EVENT_WAKEUP_RESULT && mOracle != nullptr) {
            // A null text becomes an empty string, since std::string must not be built from a null
            // pointer.
            mOracle->Delivered({param1, param2, text == nullptr ? std::string() : std::string(text)});
        }
    }
    void SetAcceleration(bool) override { mGuard->ListenerCalled("SetAcceleration"); }
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int,
        const AudioEngine::Wakeup::ReportPcmInfo &) override
    {
        mGuard->ListenerCalled("OnReportPcm");
    }

    bool Ready() const { return mReady > 0; }

private:
    std::shared_ptr<ReleaseGuard> mGuard;
    WakeupOracle *mOracle;
    // Atomic because events can arrive on an engine thread while the program's thread reads it.
    std::atomic<int> mReady {0};
};

// A program over a wake-up host (the manager or the in-car engine, given by Target): decoded
// from the fuzz input step by step, run with the oracle checked after every step, ended with
// Release and the host's destruction, then a fresh host on the same directories must initialise.
//
// Target gives: Host; CHANNELS and FRAME_BYTES; Config() (wakeup_config.json); BufferSizes();
// ParameterTexts() and Restarts(text), whether a text may cancel and restart the recognition;
// Setup(bytes), the program's WakeupSetup; ReadOrigin(result); EngineType(bytes) for the head;
// Extra(host, bytes) for the host's own calls, true when they may restart the recognition.
template <typename Target>
class WakeupProgram {
public:
    static constexpr size_t MOST_STEPS = 40;

    // The setup takes the first bytes of the input. mSetup is declared before mOracle, and so
    // initialised first, because the oracle needs vprInUse.
    explicit WakeupProgram(ProgramBytes &bytes)
        : mBytes(bytes), mSetup(Target::Setup(bytes)), mOracle(&Target::ReadOrigin, mSetup.vprInUse)
    {
    }

    void Run()
    {
        mTree.Renew({{"res/wakeup_config.json", Target::Config()}, {"lexicon/wakeup.fst", "fst"}},
            {"vpr_model", "vpr_data", "work", "backup"});
        auto host = std::make_unique<typename Target::Host>();
        Prepare(*host, mGuard, &mOracle);
        const auto deadline = std::chrono::steady_clock::now() + PROGRAM_BUDGET;
        for (size_t step = 0; step < MOST_STEPS && !mBytes.Done() && std::chrono::steady_clock::now() < deadline;
             ++step) {
            Step(*host);
            AfterStep();
        }
        if (!mReleased) {
            // The result the engine still owes must come before the program ends it.
            Await();
            Release(*host);
        }
        Timed("destruction", [&] { host.reset(); });
        AfterStep();
        // Prepare puts a new listener into mListener, so Ready speaks of the fresh host and not of
        // the destroyed one; the null oracle keeps this host's events out of the epochs.
        CheckInitialisesAfresh<typename Target::Host>(
            Params(), [this](auto &engine, const auto &guard) { Prepare(engine, guard, nullptr); },
            [this] { return mListener->Ready(); });
    }

private:
    // OPS is the count that Step draws from, so it stays last. Moving or inserting an operation
    // changes what existing inputs decode to.
    enum Op : uint8_t {
        INIT, START, START_WHEN_READY, AUDIO, END_OF_AUDIO, RELEASE_KEYWORD, PARAMETER, CANCEL, VOICE_PRINT,
        QUERY, AWAIT, EXTRA, RELEASE, PAUSE, OPS
    };

    struct Border {
        int16_t begin;
        int16_t end;
    };

    void Prepare(typename Target::Host &host, const std::shared_ptr<ReleaseGuard> &guard, WakeupOracle *oracle)
    {
        mListener = std::make_shared<CheckedWakeupListener>(guard, oracle);
        (void)host.SetListener(mListener);
        for (const auto &text : mSetup.textsBeforeInit) {
            host.SetParameter(text);
        }
    }

    AudioEngine::Wakeup::WakeupEngineParams Params() const
    {
        return WakeupParamsIn([this](const char *name) { return mTree.Path(name); }, PHRASE,
            static_cast<int32_t>(Target::CHANNELS), static_cast<int32_t>(Target::FRAME_BYTES));
    }

    // Pulls first so the counts cover the calls recorded so far: with 12 keyword calls, the
    // epoch's own begin at index 12. Withholding outlasts an epoch but the held mark does not, so
    // it is set again here.
    void NewEpoch()
    {
        mCalls.Pull();
        mOracle.NewEpoch(mSetup.continuous, mCalls.Keyword().size(), mCalls.VoicePrint().size());
        if (mWithholding) {
            mOracle.VoicePrintHeld();
        }
    }

    void Step(typename Target::Host &host)
    {
        const auto op = static_cast<Op>(mBytes.Pick(OPS));
        Trace("step " + std::to_string(op) + ", epoch tag " + std::to_string(mOracle.Tag()));
        switch (op) {
            case INIT: Init(host); break;
            case START: Start(host); break;
            case START_WHEN_READY: StartWhenReady(host); break;
            case AUDIO: Audio(host); break;
            case END_OF_AUDIO: EndOfAudio(host); break;
            case RELEASE_KEYWORD: ReleaseKeyword(); break;
            case PARAMETER: {
                const auto &texts = Target::ParameterTexts();
                const std::string &text = texts[mBytes.Pick(texts.size())];
                Timed("SetParameter", [&] { host.SetParameter(text); });
                if (Target::Restarts(text)) {
                    NewEpoch();
                }
                break;
            }
            case CANCEL:
                Timed("Cancel", [&] { host.Cancel(); });
                mNeverInitialised = false;
                NewEpoch();
                break;
            case VOICE_PRINT: VoicePrint(); break;
            case QUERY: Query(host); break;
            case AWAIT: Await(); break;
            case EXTRA:
                if (Timed("host call", [&] { return Target::Extra(host, mBytes); })) {
                    NewEpoch();
                }
                break;
            case RELEASE: Release(host); break;
            case PAUSE: std::this_thread::sleep_for(std::chrono::milliseconds(mBytes.Pick(3))); break;
            case OPS: break;
        }
    }

    void AfterStep()
    {
        mOracle.Check(mCalls);
        // Once released, the engine may make no library call after the mark that Release set.
        if (mReleased) {
            mCalls.CheckNoneSinceMark();
        }
    }

    void Init(typename Target::Host &host)
    {
        AudioEngine::Wakeup::WakeupEngineParams params = Params();
        const int result = GuardedInit(*mGuard, mReleased, [&] { return host.Init(&params); });
        // Comes before NewEpoch, so the failure marks the recognition that was running when Init
        // was refused and not the one that follows.
        if (result != 0) {
            mOracle.EngineFailed();
        }
        if (mNeverInitialised && result != 0) {
            Breach("an engine that was only given its listener and parameters accepts Init",
                "Init returned " + std::to_string(result));
        }
        mNeverInitialised = false;
        NewEpoch();
    }

    void Start(typename Target::Host &host)
    {
        // Set even when Start is refused, so the next buffer carries a head and the signal begins
        // again at sample 0. A refused Start opens no epoch, and later audio keeps the old tag.
        mHeadPending = true;
        mSamplesFed = 0;
        if (Timed("Start", [&] { return host.Start(); }) == 0) {
            NewEpoch();
        }
    }

    // Start, retried while the engine is not ready yet, then a wait until the keyword library
    // started: the audio that follows is then taken.
    void StartWhenReady(typename Target::Host &host)
    {
        mCalls.Pull();
        // Counted before Start, so that a StartRecognize recorded before the second wait begins is
        // still seen, while those of earlier recognitions are not.
        const size_t before = mCalls.Keyword().size();
        mSamplesFed = 0;
        int result = AudioEngine::Wakeup::ERR_INVALID_STATE;
        (void)WaitUntil([&] {
            mHeadPending = true;
            result = Timed("Start", [&] { return host.Start(); });
            return result != AudioEngine::Wakeup::ERR_INVALID_STATE;
        }, READY_PATIENCE);
        if (result != 0) {
            return;
        }
        NewEpoch();
        (void)WaitUntil([&] {
            mCalls.Pull();
            return mCalls.KeywordCount("StartRecognize", before) > 0;
        }, READY_PATIENCE);
    }

    // Draws every choice first, then writes whole buffers only: one tenth on one channel is 3200
    // bytes, which takes three writes of 1000 and leaves 200 unsent. The sizes must be above zero
    // or the loop would not end, and at least 16 so that the head's last word, at byte 14, fits.
    void Audio(typename Target::Host &host)
    {
        const auto kind = static_cast<AudioKind>(mBytes.Pick(AUDIO_KINDS));
        const auto &sizes = Target::BufferSizes();
        const uint32_t size = sizes[mBytes.Pick(sizes.size())];
        const size_t tenths = 1 + mBytes.Pick(MOST_TENTHS);
        const Border border = BORDERS[mBytes.Pick(BORDER_CHOICES)];
        const uint16_t engineType = Target::EngineType(mBytes);
        const size_t total = tenths * TENTH_BYTES * Target::CHANNELS;
        const auto tag = static_cast<uint8_t>(mOracle.Tag());
        for (size_t at = 0; at + size <= total; at += size) {
            std::vector<uint8_t> buffer = GeneratedAudio(kind, size, mSamplesFed, tag);
            // Two bytes a sample, counted on across buffers and Audio steps until the next Start,
            // so a 1000-byte buffer moves the signal on by 500.
            mSamplesFed += size / 2;
            if (mHeadPending) {
                mHeadPending = false;
                PutWord(buffer, HEAD_START, static_cast<uint16_t>(border.begin));
                PutWord(buffer, HEAD_END, static_cast<uint16_t>(border.end));
                PutWord(buffer, HEAD_ENGINE_TYPE, engineType);
            }
            (void)Timed("WritePCM", [&] { return host.WritePCM(buffer.data(), size); });
        }
    }

    void EndOfAudio(typename Target::Host &host)
    {
        const auto kind = static_cast<KeywordKind>(mBytes.Pick(KEYWORD_KINDS));
        const auto shape = static_cast<AnswerShape>(mBytes.Pick(ANSWER_SHAPES));
        const Border border = BORDERS[mBytes.Pick(BORDER_CHOICES)];
        Timed("SetParameter end_of_pcm", [&] { host.SetParameter("end_of_pcm"); });
        const int tag = mOracle.Tag();
        const std::string text = KeywordText(kind, tag, {PHRASE, "qing sui qing sui"}, border.begin, border.end);
        // Only finals reported as sent make an epoch due; each goes by its own tag, which need not
        // be the running one.
        for (const SentFinal &sent : mAnswers.Answer(shape, text, tag)) {
            mOracle.FinalAnswered(sent.tag, sent.engine);
        }
    }

    void ReleaseKeyword()
    {
        // An answer released now may carry an earlier tag; the epoch it names then owes the
        // result.
        for (const SentFinal &sent : mAnswers.ReleaseHeld(mBytes.Flag())) {
            mOracle.FinalAnswered(sent.tag, sent.engine);
        }
    }

    void VoicePrint()
    {
        using AudioEngine::Vpr::Testing::VprScript;
        switch (mBytes.Pick(VOICE_PRINT_OPS)) {
            case 0:
                VprScript::SetWithholdAnswers(true);
                mWithholding = true;
                // Marks the running epoch; mWithholding makes NewEpoch mark those that follow
                // until the answers are let through.
                mOracle.VoicePrintHeld();
                break;
            case 1:
                VprScript::SetWithholdAnswers(false);
                mWithholding = false;
                break;
            case 2:
                (void)VprScript::ReleaseOneHeld(mBytes.Flag());
                break;
            case 3: {
                // Bit 0 is the verdict and bit 1 the score's validity: 3 is verified with a valid
                // score, 1 verified without one (grade 5), 2 refused (grade 0).
                const uint8_t choice = mBytes.Byte();
                const bool verified = (choice & 1) != 0;
                const bool valid = (choice & 2) != 0;
                VprScript::QueueVerdicts({{verified, VERDICT_SCORES[mVerdicts++ % VERDICT_SCORES.size()], valid}});
                break;
            }
            default:
                VprScript::SetAnswerDelay(std::chrono::milliseconds(mBytes.Pick(3)));
                break;
        }
    }

    void Query(typename Target::Host &host)
    {
        const auto &texts = Target::ParameterTexts();
        const std::string &request = texts[mBytes.Pick(texts.size())];
        (void)Timed("GetParameter", [&] { return host.GetParameter(request); });
        (void)Timed("GetLanguageType", [&] { return host.GetLanguageType(); });
    }

    // The host waits for its result: withheld verification answers go out first.
    void Await()
    {
        // With answers still withheld the engine might be unable to decide, and the wait would end
        // in a breach. mWithholding is cleared too, so the next epoch is not marked as held.
        AudioEngine::Vpr::Testing::VprScript::SetWithholdAnswers(false);
        mWithholding = false;
        mOracle.AwaitResult();
    }

    void Release(typename Target::Host &host)
    {
        GuardedRelease(*mGuard, mReleased, [&] { host.Release(); });
        mNeverInitialised = false;
        // Marked after the release, so library calls made by Release itself are not held against
        // the engine.
        mCalls.Mark();
        NewEpoch();
    }

    static constexpr const char *PHRASE = "青穗青穗";
    static constexpr size_t HEAD_START = 0;
    static constexpr size_t HEAD_END = 2;
    static constexpr size_t HEAD_ENGINE_TYPE = 14;
    static constexpr size_t TENTH_BYTES = 3200;  // 0.1 s of one channel
    static constexpr size_t MOST_TENTHS = 16;
    static constexpr size_t VOICE_PRINT_OPS = 5;
    static constexpr size_t BORDER_CHOICES = 4;
    // Two ordinary spans, an empty one and one that ends before it begins.
    static constexpr Border BORDERS[BORDER_CHOICES] = {{40, 120}, {0, 0}, {10, 190}, {150, 60}};
    // One score in each of the grades 1 to 4, so four verdicts queued in a row, if verified and
    // valid, can be told apart by grade alone.
    static constexpr std::array<float, 4> VERDICT_SCORES {0.05f, 0.2f, 0.4f, 0.6f};
    static constexpr std::chrono::milliseconds READY_PATIENCE {100};

    ProgramBytes &mBytes;
    WakeupSetup mSetup;
    RunTree mTree;
    WakeupOracle mOracle;
    LibraryCalls mCalls;
    // Built on mCalls, which must stay declared above it.
    KeywordAnswers mAnswers {mCalls};
    std::shared_ptr<ReleaseGuard> mGuard = std::make_shared<ReleaseGuard>();
    std::shared_ptr<CheckedWakeupListener> mListener;
    // True until the first Init, Cancel or Release; while it holds, a refused Init is a breach.
    bool mNeverInitialised = true;
    bool mReleased = false;
    bool mHeadPending = true;
    bool mWithholding = false;
    size_t mSamplesFed = 0;
    size_t mVerdicts = 0;
};

}  // namespace WakeupFuzz

#endif
