// Host call sequences of the "cancel and try again" kind with late library answers: nothing of
// one enrolment reaches the next, one commit and one utterance at a time, and a commit that
// does not go through leaves the earlier installed enrolment byte for byte.
#include <future>
#include <map>

#include "config/wakeup_utils.h"
#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "support/disk_fault.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngine;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

// Forces races between host calls, queued messages and late library answers into a fixed order,
// then checks what each leaves behind. A row lists steps that Run carries out one by one; the gate
// listener can stop the worker inside an event, and the voice-print script can hold back its
// answers. Each row starts from a tree with earlier installed files and an engine in the state
// ENROLLED, with one accepted utterance that isn't committed. The test notes files, events and
// calls beforehand and compares only what came later. A last test runs two engines side by side
// and releases one.
constexpr int32_t ENROLLED = ENROLL_STATE_RECOGNIZED | ENROLL_STATE_VPR_TRAINED | ENROLL_STATE_PRUNED;

// Holds the worker inside the delivery of a pass event while the test makes its calls.
class GateListener : public RecordingEnrollListener {
public:
    void OnEvent(int event, int param1, int param2, const char *text, float value) override
    {
        // Recorded before the gate is looked at, so the pass event is already in the list while
        // the worker is held.
        RecordingEnrollListener::OnEvent(event, param1, param2, text, value);
        if (event != ENROLL_EVENT_KWS2_PASS_3) {
            return;
        }
        std::unique_lock<std::mutex> lock(mGateLock);
        // An open gate lets the pass through, which is what Settle needs for its own
        // notifications.
        if (!mArmed) {
            return;
        }
        mHeld = true;
        mGateCond.notify_all();
        // Waiting gives up mGateLock, so Open can take it on the test thread while the worker
        // sleeps here.
        mGateCond.wait(lock, [&] { return !mArmed; });
        mHeld = false;
    }

    void Arm()
    {
        // Has to be called before the pass notification is sent; otherwise the worker may slip
        // through the gate.
        std::lock_guard<std::mutex> guard(mGateLock);
        mArmed = true;
    }

    bool WaitHeld()
    {
        // False after ten seconds without a held worker, so a lost notification fails the test
        // instead of hanging it.
        std::unique_lock<std::mutex> lock(mGateLock);
        return mGateCond.wait_for(lock, std::chrono::seconds(10), [&] { return mHeld; });
    }

    void Open()
    {
        // Does no harm when nobody is waiting, so a failed row can call it without knowing whether
        // the worker is held.
        std::lock_guard<std::mutex> guard(mGateLock);
        mArmed = false;
        mGateCond.notify_all();
    }

private:
    // Separate from the recording lock of the base class, so events can still be read while the
    // worker is stopped at the gate.
    std::mutex mGateLock;
    std::condition_variable mGateCond;
    bool mArmed = false;
    bool mHeld = false;
};

// Order within a row is the whole point: HOLD before a call leaves its message in the queue, and
// WITHHOLD before COMMIT or END_MARK keeps the voice print's answer away until RELEASE_ANSWERS.
enum class Step {
    HOLD,             // the worker is held inside a listener call
    LET_GO,
    WITHHOLD,         // voice-print answers wait until released
    RELEASE_ANSWERS,  // ... and reach the engine's queue
    START,            // accepted; the utterance's end mark answers with a recognised word
    START_REFUSED,
    AUDIO,            // the utterance's audio, once the worker lets it in
    END_MARK,
    KWS_QUEUED,       // what the keyword engine sent has reached the engine's queue
    LATE_FINAL,       // the keyword engine sends a final result of its own
    WAIT_TRAIN,       // the voice print was asked to train the utterance
    COMMIT,
    COMMIT_REFUSED,
    WAIT_VPR_COMMIT,  // the voice print was asked to commit
    CANCEL,
    INIT,
    RELEASE,          // beside a held worker it runs on, and the row ends when it returned
};

// Carries only the kind and the first parameter; codes and texts are not compared in these rows.
struct Event {
    int event;
    int param1;
    bool operator==(const Event &other) const { return event == other.event && param1 == other.param1; }
};

struct Row {
    const char *name;
    std::vector<Step> steps;
    std::vector<Event> events;          // what the host gets after the steps began
    int32_t state;                      // final state
    std::vector<std::string> vprCalls;  // what the voice print saw after the steps began
    // When false, the files must equal the earlier enrolment; when true, they must differ from it.
    bool installs;                      // the installed files change
    int commitCode = 0;                 // the voice print's answer to Commit
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

// Lets GoogleTest show readable events when two lists differ.
std::ostream &operator<<(std::ostream &out, const Event &e) { return out << "{" << e.event << "," << e.param1 << "}"; }

const Event INIT_READY {ENROLL_EVENT_INIT_RESULT, 1};
const Event ACCEPTED {ENROLL_EVENT_UTTERANCE_RESULT, 1};
const Event COMMITTED {ENROLL_EVENT_COMMIT_RESULT, 1};
const Event COMMIT_FAILED {ENROLL_EVENT_COMMIT_RESULT, 0};

// Most sequences come in pairs that differ in when the answer arrives, before or after the
// competing host call; both must end alike for the host. The table is a function-local static, so
// it is built on first use and the returned reference stays valid.
const std::vector<Row> &Rows()
{
    using S = Step;
    // Take the first row: with the worker held, Commit is accepted but only queued; Cancel ends
    // that enrolment and Init begins another. Once let go, the worker drops the old commit, so the
    // voice print sees Cancel and Init but no Commit, and the host gets just the init result. In
    // the last row the voice print answers with code 5: the commit fails, the state becomes failed
    // and the earlier files stay.
    static const std::vector<Row> rows = {
        {"CommitCancelInit_CommitQueued", {S::HOLD, S::COMMIT, S::CANCEL, S::INIT, S::LET_GO}, {INIT_READY},
            ENROLL_STATE_READY, {"Cancel", "Init"}, false},
        {"CommitCancelInit_AnswerBeforeCancel",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::HOLD, S::RELEASE_ANSWERS, S::CANCEL, S::INIT, S::LET_GO},
            {INIT_READY}, ENROLL_STATE_READY, {"Commit", "Cancel", "Init"}, false},
        {"CommitCancelInit_AnswerAfterCancel",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::CANCEL, S::RELEASE_ANSWERS, S::INIT}, {INIT_READY},
            ENROLL_STATE_READY, {"Commit", "Cancel", "Init"}, false},
        {"StartCancelInit_StartQueued", {S::HOLD, S::START, S::CANCEL, S::INIT, S::LET_GO}, {INIT_READY},
            ENROLL_STATE_READY, {"Init"}, false},
        {"StartCancelInit_ResultBeforeCancel",
            {S::START, S::AUDIO, S::HOLD, S::END_MARK, S::KWS_QUEUED, S::CANCEL, S::INIT, S::LET_GO}, {INIT_READY},
            ENROLL_STATE_READY, {"Init"}, false},
        {"StartCancelInit_ResultAfterCancel",
            {S::START, S::AUDIO, S::CANCEL, S::LATE_FINAL, S::KWS_QUEUED, S::INIT}, {INIT_READY},
            ENROLL_STATE_READY, {"Init"}, false},
        {"CommitRelease_AnswerBeforeRelease",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::HOLD, S::RELEASE_ANSWERS, S::RELEASE, S::LET_GO}, {},
            ENROLL_STATE_RELEASED, {"Commit", "Cancel", "Cancel"}, false},
        {"CommitRelease_AnswerAfterRelease",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::RELEASE, S::RELEASE_ANSWERS}, {},
            ENROLL_STATE_RELEASED, {"Commit", "Cancel", "Cancel"}, false},
        {"StartStart_ResultAfterSecondStart", {S::START, S::AUDIO, S::START_REFUSED, S::END_MARK}, {ACCEPTED},
            ENROLLED, {"Train"}, false},
        {"StartStart_ResultBeforeSecondStart",
            {S::START, S::AUDIO, S::HOLD, S::END_MARK, S::KWS_QUEUED, S::START_REFUSED, S::LET_GO}, {ACCEPTED},
            ENROLLED, {"Train"}, false},
        {"CommitCommit_AnswerAfterSecondCommit",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::COMMIT_REFUSED, S::RELEASE_ANSWERS}, {COMMITTED},
            ENROLL_STATE_COMMITTED, {"Commit"}, true},
        {"CommitCommit_AnswerBeforeSecondCommit",
            {S::WITHHOLD, S::COMMIT, S::WAIT_VPR_COMMIT, S::HOLD, S::RELEASE_ANSWERS, S::COMMIT_REFUSED, S::LET_GO},
            {COMMITTED}, ENROLL_STATE_COMMITTED, {"Commit"}, true},
        {"StartWhileVerdictPending_VerdictAfterSecondStart",
            {S::WITHHOLD, S::START, S::AUDIO, S::END_MARK, S::WAIT_TRAIN, S::START_REFUSED, S::RELEASE_ANSWERS},
            {ACCEPTED}, ENROLLED, {"Train"}, false},
        {"StartWhileVerdictPending_VerdictBeforeSecondStart",
            {S::WITHHOLD, S::START, S::AUDIO, S::END_MARK, S::WAIT_TRAIN, S::HOLD, S::RELEASE_ANSWERS,
                S::START_REFUSED, S::LET_GO},
            {ACCEPTED}, ENROLLED, {"Train"}, false},
        {"CommitRefusedByTheVoicePrint", {S::COMMIT}, {COMMIT_FAILED}, ENROLL_STATE_FAILED, {"Commit"}, false, 5},
    };
    return rows;
}

// Every file an enrolment installs, with its content, below root.
std::map<std::string, std::string> InstalledSet(const TempDir &root)
{
    // Voice-print directories are left out; the comparison covers the model, the lexicon and the
    // backup set.
    std::map<std::string, std::string> files;
    files["dsp_model.bin"] = FileContent(root.File("dsp_model.bin"));
    for (const char *dir : {"lexicon", "backup"}) {
        for (const std::string &name : DirectoryEntries(root.File(dir))) {
            std::string path = std::string(dir) + "/" + name;
            files[path] = FileContent(root.File(path));
        }
    }
    return files;
}

// Hashes of a set, so that a difference is readable.
std::map<std::string, size_t> Hashes(const std::map<std::string, std::string> &files)
{
    // std::hash need only agree within one run of the program, which is enough because both sets
    // are hashed in the same test.
    std::map<std::string, size_t> hashes;
    for (const auto &[name, content] : files) {
        hashes[name] = std::hash<std::string>()(content);
    }
    return hashes;
}

// The enrolment a host made before: models, a lexicon and a backup set.
void WriteEarlierEnrolment(const TempDir &root)
{
    // These short texts can't be mistaken for the output of a commit, so a replaced file is sure
    // to change the set.
    root.Write("dsp_model.bin", "earlier model");
    root.Write("lexicon/wakeup.fst", "earlier graph");
    root.Write("backup/enroll_phrase.txt", "earlier phrase");
    root.Write("backup/enroll_1.pcm", "earlier audio");
}

class EnrollEngineGenerationTest : public EnrollEngineFixture, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        // The base class creates the directory tree first; the earlier files are then written into
        // it.
        EnrollEngineFixture::SetUp();
        WriteEarlierEnrolment(mDirs);
        // mListener and mGate now share one object, so the inherited wait helpers see the events
        // that pass the gate.
        mListener = mGate;
        ASSERT_EQ(mEngine->SetListener(mListener), ERR_OK);
        InitReady();
        ASSERT_EQ(AcceptedUtterance().param1, 1);
        // The result event alone doesn't show that pruning is finished, so the start state is
        // awaited with all three bits set.
        WaitUntil([&] { return EnrollEngineTestPeer::State(*mEngine) == ENROLLED; });
    }

    // A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure
    // after each step.
    void Run(Step step)
    {
        std::vector<uint8_t> audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
        switch (step) {
            case Step::HOLD:
                mGate->Arm();
                ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
                ASSERT_TRUE(mGate->WaitHeld());
                // The fixture's own note for the RELEASE step, used on the test thread only and
                // distinct from the listener's flag of the same name.
                mHeld = true;
                return;
            case Step::LET_GO:
                mGate->Open();
                mHeld = false;
                return;
            case Step::WITHHOLD:
                VprScript::SetWithholdAnswers(true);
                return;
            case Step::RELEASE_ANSWERS:
                VprScript::ReleaseWithheld();
                // With no answer pending, the released ones have reached the engine; if the worker
                // is held, they lie in its queue behind the current event.
                WaitUntil([] { return VprScript::PendingAnswers() == 0; });
                return;
            case Step::START:
                // Queued before Start so that the answer is ready whenever the end mark comes.
                // Rows that cancel first simply never use it.
                KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0,
                    KeywordResult("wakeup", WORD_BEGIN, WORD_END)}});
                ASSERT_EQ(mEngine->Start(false), ERR_OK);
                return;
            case Step::START_REFUSED:
                EXPECT_EQ(mEngine->Start(false), ERR_INVALID_STATE);
                return;
            case Step::AUDIO:
                // The worker may not have begun the recognition yet, so the first write is
                // retried. The whole audio is 200 * 320 = 64000 bytes, so 99 more writes follow,
                // each of which must be accepted at once.
                ASSERT_EQ(WriteFirst(audio, FRAME_BYTES), ERR_OK);
                for (size_t at = FRAME_BYTES; at < audio.size(); at += FRAME_BYTES) {
                    ASSERT_EQ(mEngine->WritePCM(audio.data() + at, FRAME_BYTES), ERR_OK);
                }
                return;
            case Step::END_MARK:
                mEngine->SetParameter("end_of_pcm");
                return;
            case Step::KWS_QUEUED:
                // Without this wait, the cancel or start in the next step could overtake the final
                // result, and the row would test the other order.
                ASSERT_TRUE(KwsScript::WaitForCallbacks());
                return;
            case Step::LATE_FINAL:
                ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_FINAL_RESULT, 0, 0,
                    KeywordResult("wakeup", WORD_BEGIN, WORD_END)}));
                return;
            case Step::WAIT_TRAIN:
                // The utterance in SetUp was trained too, so only a count above the starting one
                // belongs to this row.
                WaitUntil([&] { return VprScript::Calls("Train").size() > mTrainsBefore; });
                return;
            case Step::COMMIT:
                ASSERT_EQ(mEngine->Commit(), ERR_OK);
                return;
            case Step::COMMIT_REFUSED:
                EXPECT_EQ(mEngine->Commit(), ERR_INVALID_STATE);
                return;
            case Step::WAIT_VPR_COMMIT:
                // SetUp never commits, so the first recorded commit is the row's own.
                WaitUntil([] { return !VprScript::Calls("Commit").empty(); });
                return;
            case Step::CANCEL:
                mEngine->Cancel();
                return;
            case Step::INIT:
                mRecord = MakeParams();
                ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
                return;
            case Step::RELEASE:
                if (!mHeld) {
                    mEngine->Release();
                    return;
                }
                // Release waits for the held worker; the enrolment has ended once the state says so.
                mRelease = std::async(std::launch::async, [&] { mEngine->Release(); });
                WaitUntil([&] { return EnrollEngineTestPeer::State(*mEngine) == ENROLL_STATE_RELEASED; });
                return;
        }
    }

    // The host's events after the steps began, without the pass events that hold the worker.
    std::vector<Event> EventsSince(size_t first)
    {
        // Pass events are left out because HOLD and Settle cause them; they say nothing about the
        // sequence under test.
        std::vector<Event> events;
        std::vector<EnrollEvent> all = mListener->Events();
        for (size_t i = first; i < all.size(); ++i) {
            if (all[i].event != ENROLL_EVENT_KWS2_PASS_3) {
                events.push_back({all[i].event, all[i].param1});
            }
        }
        return events;
    }

    std::vector<std::string> VprCallsSince(size_t first)
    {
        std::vector<std::string> names;
        std::vector<AudioEngine::Vpr::Testing::RecordedCall> calls = VprScript::Calls();
        for (size_t i = first; i < calls.size(); ++i) {
            // Parameter traffic is skipped so that the rows list only operations that change the
            // course of an enrolment.
            if (calls[i].operation != "GetParameter" && calls[i].operation != "SetParameter") {
                names.push_back(calls[i].operation);
            }
        }
        return names;
    }

    // Everything posted to a live worker so far has been handled: a pass event comes back.
    void Settle()
    {
        // Needs an open gate and a running worker, so it is of no use once the engine has been
        // released.
        size_t before = mListener->WaitFor(ENROLL_EVENT_KWS2_PASS_3, 0).size();
        ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_KWS2_PASS_3, before + 1).size(), before + 1);
    }

    std::shared_ptr<GateListener> mGate = std::make_shared<GateListener>();
    // Valid only when Release runs beside a held worker. The destructor of a future from
    // std::async waits for its task, so the gate must be open before the fixture goes; being a
    // member of the derived class, it is joined before the engine is destroyed.
    std::future<void> mRelease;
    bool mHeld = false;
    size_t mTrainsBefore = 0;
    // Number of events of each kind before the steps; kinds not yet seen count as 0.
    std::map<int, size_t> mEventsBefore;
};

TEST_P(EnrollEngineGenerationTest, SequenceEndsWithItsOwnEventsStateAndFiles)
{
    const Row &row = GetParam();
    // Set for every row, even those without a commit; the default 0 lets the commit succeed.
    VprScript::QueueCommitCodes({row.commitCode});
    const std::map<std::string, std::string> before = InstalledSet(mDirs);
    const size_t firstEvent = mListener->Events().size();
    for (const EnrollEvent &e : mListener->Events()) {
        ++mEventsBefore[e.event];
    }
    const size_t firstVprCall = VprScript::Calls().size();
    mTrainsBefore = VprScript::Calls("Train").size();
    for (Step step : row.steps) {
        Run(step);
        // The gate is opened before giving up, or the worker would stay blocked while the fixture
        // is torn down.
        if (HasFatalFailure()) {
            mGate->Open();
            return;
        }
    }
    std::map<int, size_t> awaited;
    for (const Event &expected : row.events) {
        ++awaited[expected.event];
    }
    for (const auto &[event, count] : awaited) {
        // WaitFor counts from the beginning, so the earlier events are added: SetUp left one
        // utterance result, and a row that expects another waits for 1 + 1 = 2. Running out of
        // time isn't reported here but by the comparison of the lists below.
        mListener->WaitFor(event, mEventsBefore[event] + count);
    }
    // An asynchronous Release must have returned before the results are read. In the other rows
    // with a live worker, Settle gives leftover messages the chance to produce an unwanted event
    // first.
    if (mRelease.valid()) {
        ASSERT_EQ(mRelease.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    } else if (row.state != ENROLL_STATE_RELEASED) {
        Settle();
    }
    EXPECT_EQ(EventsSince(firstEvent), row.events);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), row.state);
    EXPECT_EQ(VprCallsSince(firstVprCall), row.vprCalls);
    const std::map<std::string, std::string> after = InstalledSet(mDirs);
    if (row.installs) {
        EXPECT_NE(Hashes(after), Hashes(before));
        EnrollInfo info;
        // The earlier phrase file was plain text, so reading back the word borders 50 and 129
        // shows that the new enrolment was installed and not merely that something changed.
        EXPECT_EQ(WakeupUtils::GetEnrollInfo(mDirs.File("backup/enroll_phrase.txt"), info), 0);
        EXPECT_EQ(info.mSentences[0].mBeginFrame, WORD_BEGIN);
        EXPECT_EQ(info.mSentences[0].mEndFrame, WORD_END);
    } else {
        EXPECT_EQ(Hashes(after), Hashes(before));
    }
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique,
// so new rows have to keep to that.
INSTANTIATE_TEST_SUITE_P(HostSequences, EnrollEngineGenerationTest, testing::ValuesIn(Rows()),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Two enrolments in two trees: releasing one leaves the other's work and state alone.
class TwoEnrolmentsTest : public EnrollEngineFixture {};

// The second engine gets its own tree and listener, and its state and working files are noted
// before the first is released.
TEST_F(TwoEnrolmentsTest, ReleasingOneLeavesTheOtherAlone)
{
    InitReady();
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    // The fixture's helpers act on mEngine and mListener, so moving the first engine aside lets
    // the same helpers drive the second.
    std::unique_ptr<EnrollEngine> released = std::move(mEngine);
    std::shared_ptr<RecordingEnrollListener> releasedListener = mListener;
    TempDir otherDirs;
    MakeEnrolmentTree(otherDirs);
    WriteEarlierEnrolment(otherDirs);
    mEngine = std::make_unique<EnrollEngine>();
    mListener = std::make_shared<RecordingEnrollListener>();
    ASSERT_EQ(mEngine->SetListener(mListener), ERR_OK);
    WakeupEngineParams otherRecord = EnrolmentParams(otherDirs);
    ASSERT_EQ(mEngine->Init(&otherRecord), ERR_OK);
    // at() throws when no event came within the time limit, so a missing result ends the test
    // instead of reading past the end.
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_INIT_RESULT).at(0).param1, 1);
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    WaitUntil([&] { return EnrollEngineTestPeer::State(*mEngine) == ENROLLED; });
    const int32_t state = EnrollEngineTestPeer::State(*mEngine);
    const std::string work = EnrollEngineTestPeer::WorkPath(*mEngine);
    const std::vector<std::string> entries = DirectoryEntries(otherDirs.File("work"));
    const std::string phrase = FileContent(work + "enroll_phrase.txt");
    const std::string audio = FileContent(work + "enroll_1.pcm");
    // Two empty strings would compare equal later and prove nothing, so there must be audio here.
    ASSERT_FALSE(audio.empty());

    released->Release();
    EXPECT_EQ(EnrollEngineTestPeer::State(*released), ENROLL_STATE_RELEASED);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), state);
    EXPECT_EQ(DirectoryEntries(otherDirs.File("work")), entries);
    EXPECT_EQ(FileContent(work + "enroll_phrase.txt"), phrase);
    EXPECT_EQ(FileContent(work + "enroll_1.pcm"), audio);
    // Beyond unchanged files, the remaining enrolment must still be able to commit, and its backup
    // must hold the same audio that was in the work directory.
    EXPECT_EQ(mEngine->Commit(), ERR_OK);
    EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
    EXPECT_EQ(FileContent(otherDirs.File("backup/enroll_1.pcm")), audio);
}

}  // namespace
