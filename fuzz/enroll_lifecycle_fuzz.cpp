// Host call sequences against the enrolment engine, with the keyword and voice-print answers
// withheld, released, reordered and chosen by the input; the oracle (enroll_oracle.h) aborts on
// the first invariant broken: one result per accepted utterance, commit results of the same
// enrolment, installed files changed only by a successful commit, a fresh engine initialising
// on the same directories after Release.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "enroll_engine.h"
#include "enroll_engine_listener.h"
#include "enroll_oracle.h"
#include "generated_audio.h"
#include "host_oracle.h"
#include "keyword_answers.h"
#include "kws_script.h"
#include "library_calls.h"
#include "program_bytes.h"
#include "run_tree.h"
#include "scripted_run.h"
#include "support/enrolment_params.h"
#include "vpr_script.h"
#include "wakeup_conf.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"

namespace {
using namespace WakeupFuzz;
using AudioEngine::Enroll::EnrollEngine;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using AudioEngine::Vpr::Testing::VprScript;

// Every listener call is checked against Release; results go to the oracle.
class CheckedEnrollListener : public AudioEngine::Enroll::EnrollEngineListener {
public:
    // oracle may be null: a listener without one still checks every call against the guard but
    // judges no results. The fresh engine at the end of a program is listened to this way.
    CheckedEnrollListener(std::shared_ptr<ReleaseGuard> guard, EnrollOracle *oracle)
        : mGuard(std::move(guard)), mOracle(oracle)
    {
    }

    // The guard is asked first, so a call that comes too late is caught before it can alter the
    // ready count or the oracle's sessions. mReady is atomic because the engine may call from its
    // own thread while the program reads Ready().
    void OnEvent(int event, int param1, int, const char *, float) override
    {
        mGuard->ListenerCalled("event " + std::to_string(event));
        if (event == AudioEngine::Wakeup::ENROLL_EVENT_INIT_RESULT && param1 == 1) {
            ++mReady;
        }
        if (mOracle != nullptr) {
            mOracle->Delivered(event, param1);
        }
    }

    bool Ready() const { return mReady > 0; }

private:
    std::shared_ptr<ReleaseGuard> mGuard;
    // Not owned. It belongs to the EnrollProgram, whose Run destroys the engine before the oracle
    // goes.
    EnrollOracle *mOracle;
    std::atomic<int> mReady {0};
};

// One program decoded from the input: the constructor lays out the directories and the oracle, and
// Run takes steps from the bytes. Each step makes its engine or library call on this thread and
// tells the oracle what the host did, while the listener reports what came back.
class EnrollProgram {
public:
    static constexpr size_t MOST_STEPS = 40;

    explicit EnrollProgram(ProgramBytes &bytes) : mBytes(bytes)
    {
        std::vector<std::pair<std::string, std::string>> files = {{"res/wakeup_config.json", "{}"}};
        // The literal names begin with the separator, so "dict" + list gives
        // dict/kws2_domainDict_13.dat.
        for (const std::string &list : {AudioEngine::Wakeup::WakeupConf::GetCmdListNormal(),
                 AudioEngine::Wakeup::WakeupConf::GetCmdList(), std::string("/kws2_domainDict_13.dat"),
                 std::string("/kws2_domainDict_14.dat")}) {
            files.emplace_back("dict" + list, "commands\n");
        }
        mTree.Renew(files, {"lexicon", "vpr_model", "vpr_data", "backup", "work", "dsp_base", "condict"});
        // Must follow Renew: Installed() digests the tree on disk, and that digest is the baseline
        // for the first CheckInstalled.
        mOracle = std::make_unique<EnrollOracle>(Installed());
        if (mBytes.Flag()) {
            mTextsBeforeInit.push_back("multi_cmds");
        }
    }

    void Run()
    {
        auto engine = std::make_unique<EnrollEngine>();
        Prepare(*engine, mGuard, mOracle.get());
        const auto deadline = std::chrono::steady_clock::now() + PROGRAM_BUDGET;
        // A program ends at 40 steps, at the end of its bytes or when its time budget is spent,
        // whichever comes first. The budget is checked only between steps, so a step under way is
        // finished.
        for (size_t step = 0; step < MOST_STEPS && !mBytes.Done() && std::chrono::steady_clock::now() < deadline;
             ++step) {
            Step(*engine);
            mOracle->CheckInstalled([this] { return Installed(); });
            if (mReleased) {
                mCalls.CheckNoneSinceMark();
            }
        }
        if (!mReleased) {
            // What the engine still owes must come before the program ends it.
            Await();
            Release(*engine);
        }
        // Destroyed by hand rather than at the end of the scope, so that the destructor is timed
        // and the two checks below also cover what it did.
        Timed("destruction", [&] { engine.reset(); });
        mCalls.CheckNoneSinceMark();
        mOracle->CheckInstalled([this] { return Installed(); });
        // The fresh engine gets no oracle, since its events belong to none of the recorded
        // sessions. Prepare replaces mListener, and the last lambda reads the member when called,
        // so it asks the new listener and not the first engine's.
        CheckInitialisesAfresh<EnrollEngine>(
            Params(), [this](auto &engine, const auto &guard) { Prepare(engine, guard, nullptr); },
            [this] { return mListener->Ready(); });
    }

private:
    // Step picks an operation by its number, so inserting or reordering values changes what an
    // existing input does. OPS is the count and must stay last.
    enum Op : uint8_t {
        INIT, START, START_WHEN_READY, AUDIO, END_OF_AUDIO, RELEASE_KEYWORD, PARAMETER, CANCEL, STOP, COMMIT,
        VOICE_PRINT, KEYWORD_SETUP, AWAIT, RELEASE, PAUSE, OPS
    };

    struct Border {
        int begin;
        int end;
    };

    // Leaves out the engine's working directory and the two directories of input files. Everything
    // else in the tree counts as installed, backup included, which is why the oracle lets the
    // files settle after a commit.
    uint64_t Installed() const { return TreeDigest(mTree.Path(""), {"work", "res", "dict"}); }

    // Built anew for each use from the same tree, so a repeated Init and the fresh engine work on
    // the same directories.
    AudioEngine::Wakeup::WakeupEngineParams Params() const
    {
        std::string root = mTree.Path("");
        root.pop_back();  // the tree's own path, without the separator a name would follow
        return WakeupTest::EnrolmentParamsBelow(root, PHRASE.word, FRAME_BYTES);
    }

    // Runs before any Init, for the program's engine and again for the fresh one, so both start
    // with the same early texts.
    void Prepare(EnrollEngine &engine, const std::shared_ptr<ReleaseGuard> &guard, EnrollOracle *oracle)
    {
        mListener = std::make_shared<CheckedEnrollListener>(guard, oracle);
        (void)engine.SetListener(mListener);
        for (const auto &text : mTextsBeforeInit) {
            engine.SetParameter(text);
        }
    }

    void Step(EnrollEngine &engine)
    {
        const auto op = static_cast<Op>(mBytes.Pick(OPS));
        Trace("step " + std::to_string(op));
        switch (op) {
            case INIT: Init(engine); break;
            case START: Start(engine, false); break;
            case START_WHEN_READY: Start(engine, true); break;
            case AUDIO: Audio(engine); break;
            case END_OF_AUDIO: EndOfAudio(engine); break;
            case RELEASE_KEYWORD:
                // Each entry returned is one final answer that went out, and so one more utterance
                // result the oracle may wait for.
                for (size_t sent = mAnswers.ReleaseHeld(mBytes.Flag()).size(); sent > 0; --sent) {
                    mOracle->FinalAnswered();
                }
                break;
            case PARAMETER: {
                const std::string &text = PARAMETER_TEXTS[mBytes.Pick(PARAMETER_TEXTS.size())];
                Timed("SetParameter", [&] { engine.SetParameter(text); });
                break;
            }
            case CANCEL:
                Timed("Cancel", [&] { engine.Cancel(); });
                // Marked after the call returns, so results delivered while Cancel is running
                // still count for the session it ends.
                mOracle->NewSession(true);
                break;
            case STOP:
                Timed("Stop", [&] { engine.Stop(); });
                mOracle->Stopped();
                break;
            case COMMIT:
                mOracle->Committing();
                // A non-zero return means the commit was refused; the count made above is taken
                // back, or AwaitResults would wait for a result nobody owes.
                if (Timed("Commit", [&] { return engine.Commit(); }) != 0) {
                    mOracle->CommitRefused();
                }
                break;
            case VOICE_PRINT: VoicePrint(); break;
            case KEYWORD_SETUP: KeywordSetup(); break;
            case AWAIT: Await(); break;
            case RELEASE: Release(engine); break;
            case PAUSE: std::this_thread::sleep_for(std::chrono::milliseconds(mBytes.Pick(3))); break;
            case OPS: break;
        }
    }

    void Init(EnrollEngine &engine)
    {
        AudioEngine::Wakeup::WakeupEngineParams params = Params();
        // Only an accepted Init begins a session. After a refused one the old session goes on,
        // with its counts and its cancelled state.
        if (GuardedInit(*mGuard, mReleased, [&] { return engine.Init(&params); }) == 0) {
            mOracle->NewSession(false);
        }
    }

    // The host waits for its results: withheld voice-print answers go out first.
    void Await()
    {
        // Withholding stays off after this step, until a later VoicePrint step turns it on again.
        VprScript::SetWithholdAnswers(false);
        mOracle->AwaitResults();
    }

    // whenReady: retried while the engine is not ready yet.
    void Start(EnrollEngine &engine, bool whenReady)
    {
        // Read once, outside the retry loop, so that every attempt passes the same value and the
        // number of bytes used does not depend on timing.
        const bool isLast = mBytes.Flag();
        mSamplesFed = 0;
        (void)WaitUntil([&] {
            // Each attempt is counted and, if refused, withdrawn, so however many retries are
            // needed an accepted Start adds exactly one utterance. Only ERR_INVALID_STATE is
            // retried, and only with whenReady; any other result ends the wait at once.
            mOracle->UtteranceStarting();
            const int result = Timed("Start", [&] { return engine.Start(isLast); });
            if (result != 0) {
                mOracle->UtteranceRefused();
            }
            return !whenReady || result != AudioEngine::Wakeup::ERR_INVALID_STATE;
        }, READY_PATIENCE);
    }

    void Audio(EnrollEngine &engine)
    {
        const auto kind = static_cast<AudioKind>(mBytes.Pick(AUDIO_KINDS));
        const uint32_t size = BUFFER_SIZES[mBytes.Pick(BUFFER_SIZES.size())];
        // From 3200 to 80000 bytes. The loop writes whole buffers only: with 3200 bytes, a size of
        // 1280 is written twice and the last 640 bytes are dropped, and a size of 6400 is not
        // written at all.
        const size_t total = (1 + mBytes.Pick(MOST_TENTHS)) * TENTH_BYTES;
        // Writes are refused until the worker took the start: a patient host retries the first.
        bool patient = mBytes.Flag();
        for (size_t at = 0; at + size <= total; at += size) {
            // Generated from the count of samples accepted so far, so the signal runs on from
            // buffer to buffer and from one AUDIO step to the next. A refused buffer does not
            // advance the count (two bytes make a sample).
            std::vector<uint8_t> buffer = GeneratedAudio(kind, size, mSamplesFed, 0);
            int result = 0;
            (void)WaitUntil([&] {
                result = Timed("WritePCM", [&] { return engine.WritePCM(buffer.data(), size); });
                return !patient || result != AudioEngine::Wakeup::ERR_INVALID_STATE;
            }, READY_PATIENCE);
            // Later buffers get one attempt each; otherwise every refused write could cost the
            // full READY_PATIENCE.
            patient = false;
            mSamplesFed += result == 0 ? size / 2 : 0;
        }
    }

    // Ends the utterance, then has the keyword library answer it. All choices are read before the
    // engine is called. The shape decides how many answers go out now, and only those are reported
    // as final; ones held back are reported by RELEASE_KEYWORD when they are sent.
    void EndOfAudio(EnrollEngine &engine)
    {
        const auto kind = static_cast<KeywordKind>(mBytes.Pick(KEYWORD_KINDS));
        const auto shape = static_cast<AnswerShape>(mBytes.Pick(ANSWER_SHAPES));
        const Border border = BORDERS[mBytes.Pick(BORDERS.size())];
        Timed("SetParameter end_of_pcm", [&] { engine.SetParameter("end_of_pcm"); });
        const std::string text = KeywordText(kind, 0, PHRASE, border.begin, border.end);
        for (size_t sent = mAnswers.Answer(shape, text, 0).size(); sent > 0; --sent) {
            mOracle->FinalAnswered();
        }
    }

    void VoicePrint()
    {
        switch (mBytes.Pick(VOICE_PRINT_OPS)) {
            case 0: VprScript::SetWithholdAnswers(true); break;
            case 1: VprScript::SetWithholdAnswers(false); break;
            case 2: (void)VprScript::ReleaseOneHeld(mBytes.Flag()); break;
            case 3: VprScript::QueueTrainCodes({CODES[mBytes.Pick(CODES.size())]}); break;
            case 4: VprScript::QueueCommitCodes({CODES[mBytes.Pick(CODES.size())]}); break;
            case 5: VprScript::QueueLearnCodes({CODES[mBytes.Pick(CODES.size())]}); break;
            case 6: Refuse(); break;
            default: VprScript::SetAnswerDelay(std::chrono::milliseconds(mBytes.Pick(3))); break;
        }
    }

    // The voice print refuses the next call of one stage at once, without an answer.
    void Refuse()
    {
        switch (mBytes.Pick(3)) {
            case 0: VprScript::RefuseTrains(1); break;
            case 1: VprScript::RefuseCommits(1); break;
            default: VprScript::RefuseLearns(1); break;
        }
    }

    // How the keyword library builds lexicons and prunes.
    void KeywordSetup()
    {
        switch (mBytes.Pick(3)) {
            case 0: KwsScript::QueueLexiconOutcome(mBytes.Flag() ? LexiconOutcome::FAIL : LexiconOutcome::SUCCEED); break;
            case 1: KwsScript::SetPruneOutcome(mBytes.Flag() ? LexiconOutcome::FAIL : LexiconOutcome::SUCCEED); break;
            // Gives pass 1, 2 or 3, never 0.
            default: KwsScript::FailPrunePass(1 + static_cast<int>(mBytes.Pick(3))); break;
        }
    }

    // The mark is set last, so library calls made while Release runs are allowed and only those
    // after its return count against the engine. The new session is a cancelled one and owes no
    // utterance results.
    void Release(EnrollEngine &engine)
    {
        GuardedRelease(*mGuard, mReleased, [&] { engine.Release(); });
        mOracle->NewSession(true);
        mCalls.Mark();
    }

    static constexpr uint32_t FRAME_BYTES = 640;
    static constexpr size_t TENTH_BYTES = 3200;
    static constexpr size_t MOST_TENTHS = 25;
    // Cases 0 to 6 and the default, which takes 7. A case added to VoicePrint needs a higher count
    // here, or it is never picked.
    static constexpr size_t VOICE_PRINT_OPS = 8;
    static constexpr std::chrono::milliseconds READY_PATIENCE {100};
    static inline const KeywordWord PHRASE {"小蓝小蓝", "xiao3 lan2 xiao3 lan2"};
    static inline const std::vector<uint32_t> BUFFER_SIZES {640, 640, 1280, 320, 6400};
    // Besides an ordinary span, there is an empty one (0 to 0) and one that ends before it begins
    // (120 to 40). A repeated entry is picked more often: 50 to 129 has two chances in five.
    static inline const std::vector<Border> BORDERS {{50, 129}, {50, 129}, {0, 0}, {10, 190}, {120, 40}};
    static inline const std::vector<int> CODES {0, 0, 3, -1};
    static inline const std::vector<std::string> PARAMETER_TEXTS {"multi_cmds", "skip_frame", "reEnroll",
        "language=en", "not a parameter", ""};

    ProgramBytes &mBytes;
    RunTree mTree;
    std::unique_ptr<EnrollOracle> mOracle;
    std::vector<std::string> mTextsBeforeInit;
    LibraryCalls mCalls;
    // Built from mCalls, which must therefore be declared before it.
    KeywordAnswers mAnswers {mCalls};
    std::shared_ptr<ReleaseGuard> mGuard = std::make_shared<ReleaseGuard>();
    std::shared_ptr<CheckedEnrollListener> mListener;
    bool mReleased = false;
    // Samples accepted since the last START step, which sets it back to 0 even if that Start is
    // refused.
    size_t mSamplesFed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RunScripted<EnrollProgram>(data, size);
    return 0;
}
