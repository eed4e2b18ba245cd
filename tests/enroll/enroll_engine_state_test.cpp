// Every host operation in every state of the enrolment engine.
#include <climits>
#include <cstdlib>
#include <map>

#include "enroll/enroll_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

// The order matters: NameOf uses the value as an index into its table of names. A new state also
// has to be added to the list of values at the instantiation, or it is not tested.
enum class Reached { CREATED, INITIALIZING, FAILED, READY, RECOGNIZING, RECOGNIZED, TRAINING, TRAINED, COMMITTED,
    CANCELLED, RELEASED };
enum class Operation { SET_LISTENER, INIT, START, WRITE_PCM, COMMIT };

const char *NameOf(Reached state)
{
    // One entry for each enumerator, in the same order. The names become part of the generated
    // test names, so they may hold only letters, digits and underscores.
    static const char *const names[] = {"Created", "Initializing", "Failed", "Ready", "Recognizing", "Recognized",
        "Training", "Trained", "Committed", "Cancelled", "Released"};
    return names[static_cast<int>(state)];
}

const char *NameOf(Operation operation)
{
    static const char *const names[] = {"SetListener", "Init", "Start", "WritePCM", "Commit"};
    return names[static_cast<int>(operation)];
}

// Result of each operation by state; states not named refuse it.
int Expected(Reached state, Operation operation)
{
    // Holds the accepted pairs alone. Init in Released is listed and gives ERR_OK, for example,
    // while Start in Released is absent and falls through to the refusal below.
    const std::map<Operation, std::map<Reached, int>> accepted = {
        {Operation::SET_LISTENER, {{Reached::CREATED, ERR_OK}, {Reached::FAILED, ERR_OK},
                                      {Reached::COMMITTED, ERR_OK}, {Reached::CANCELLED, ERR_OK}}},
        {Operation::INIT, {{Reached::CREATED, ERR_OK}, {Reached::FAILED, ERR_OK}, {Reached::COMMITTED, ERR_OK},
                              {Reached::CANCELLED, ERR_OK}, {Reached::RELEASED, ERR_OK}}},
        // While training, the previous utterance's verdict is pending.
        {Operation::START, {{Reached::READY, ERR_OK}, {Reached::RECOGNIZED, ERR_OK}, {Reached::TRAINED, ERR_OK},
                               {Reached::CANCELLED, ERR_OK}}},
        {Operation::WRITE_PCM, {{Reached::RECOGNIZING, ERR_OK}}},
        {Operation::COMMIT, {{Reached::TRAINING, ERR_OK}, {Reached::TRAINED, ERR_OK}}},
    };
    // at() throws for an operation without a row, so a new operation needs one even if every state
    // refuses it.
    auto row = accepted.at(operation);
    auto it = row.find(state);
    if (it != row.end()) {
        return it->second;
    }
    // Init reports a refusal with a code of its own; the other operations share ERR_INVALID_STATE.
    return operation == Operation::INIT ? ERR_INIT_FAILED : ERR_INVALID_STATE;
}

class EnrollEngineStateTest : public EnrollEngineFixture,
                              public testing::WithParamInterface<std::tuple<Reached, Operation>> {
protected:
    // Drives a fresh engine to the given state through its public calls and scripted answers.
    // Where the engine works in the background, it waits for an event or a recorded call before
    // returning, so that the operation under test meets the intended state and not the one before
    // it. It returns void because the ASSERT macros require that.
    void Reach(Reached state)
    {
        switch (state) {
            case Reached::CREATED:
                return;
            case Reached::INITIALIZING:
                // Without a completion answer the engine stays in the middle of its
                // initialisation.
                KwsScript::SetInitComplete(std::nullopt);
                ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
                return;
            case Reached::FAILED:
                // Init itself still returns ERR_OK here; the failure arrives later as an event,
                // which has to be awaited before the state is reached.
                KwsScript::SetInitComplete(5);
                ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
                ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_INIT_RESULT).size(), 1u);
                return;
            default:
                break;
        }
        InitReady();
        if (state == Reached::RECOGNIZING) {
            ASSERT_EQ(mEngine->Start(false), ERR_OK);
            // One frame is written and no end mark follows, so the utterance stays open.
            std::vector<uint8_t> audio = ToneBurst(2, 0, 0);
            ASSERT_EQ(WriteFirst(audio, FRAME_BYTES), ERR_OK);
        } else if (state == Reached::RECOGNIZED) {
            // A failure result ends the recognition without starting any training.
            Utterance(KeywordResult("failure", 0, 0));
            ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT).size(), 1u);
        } else if (state == Reached::TRAINING) {
            // Set before the utterance, since an answer to the training request would move the
            // engine on to Trained.
            VprScript::SetWithholdAnswers(true);
            Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
            // No event is awaited in this state, so the recorded Train call is polled instead. The
            // deadline keeps a broken engine from hanging the test; the assertion after the loop
            // then reports the missing call.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (VprScript::Calls("Train").empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(VprScript::Calls("Train").size(), 1u);
        } else if (state == Reached::TRAINED || state == Reached::COMMITTED) {
            ASSERT_EQ(AcceptedUtterance().param1, 1);
        }
        // A second step on top of the first: Committed continues from the trained engine above,
        // while Cancelled and Released start from a ready one.
        if (state == Reached::COMMITTED) {
            ASSERT_EQ(mEngine->Commit(), ERR_OK);
            ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).size(), 1u);
        } else if (state == Reached::CANCELLED) {
            mEngine->Cancel();
        } else if (state == Reached::RELEASED) {
            mEngine->Release();
        }
    }

    int Apply(Operation operation)
    {
        std::vector<uint8_t> audio = ToneBurst(2, 0, 0);
        switch (operation) {
            case Operation::SET_LISTENER:
                return mEngine->SetListener(std::make_shared<RecordingEnrollListener>());
            case Operation::INIT:
                // A member and not a local, so the record outlives this call while the
                // initialisation goes on in the background. It is also separate from mRecord,
                // whose paths an earlier Init has already rewritten.
                mSecondRecord = MakeParams();
                return mEngine->Init(&mSecondRecord);
            case Operation::START:
                return mEngine->Start(false);
            case Operation::WRITE_PCM:
                return mEngine->WritePCM(audio.data(), FRAME_BYTES);
            case Operation::COMMIT:
                return mEngine->Commit();
        }
        return ERR_FAILED;
    }

    WakeupEngineParams mSecondRecord;
};

TEST_P(EnrollEngineStateTest, OperationIsAcceptedOnlyInItsStates)
{
    auto [state, operation] = GetParam();
    Reach(state);
    EXPECT_EQ(Apply(operation), Expected(state, operation));
}

// Eleven states times five operations give 55 tests, of which 16 expect acceptance.
INSTANTIATE_TEST_SUITE_P(AllStates, EnrollEngineStateTest,
    testing::Combine(testing::Values(Reached::CREATED, Reached::INITIALIZING, Reached::FAILED, Reached::READY,
                         Reached::RECOGNIZING, Reached::RECOGNIZED, Reached::TRAINING, Reached::TRAINED,
                         Reached::COMMITTED, Reached::CANCELLED, Reached::RELEASED),
        testing::Values(Operation::SET_LISTENER, Operation::INIT, Operation::START, Operation::WRITE_PCM,
            Operation::COMMIT)),
    [](const testing::TestParamInfo<std::tuple<Reached, Operation>> &info) {
        // Gives names such as Ready_Start, which are unique because each pair occurs once.
        return std::string(NameOf(std::get<0>(info.param))) + "_" + NameOf(std::get<1>(info.param));
    });

class EnrollEngineLifecycleTest : public EnrollEngineFixture {};

// A fresh engine would take a real listener, and a ready one would refuse it with
// ERR_INVALID_STATE. ERR_FAILED in both cases shows that the null check comes before the state
// check.
TEST_F(EnrollEngineLifecycleTest, NullListenerIsRefusedInEveryState)
{
    EXPECT_EQ(mEngine->SetListener(nullptr), ERR_FAILED);
    InitReady();
    EXPECT_EQ(mEngine->SetListener(nullptr), ERR_FAILED);
}

TEST_F(EnrollEngineLifecycleTest, InitResolvesTheCallersRecordInPlaceAndAppendsTmpEachTime)
{
    InitReady();
    char resolved[PATH_MAX];
    // The engine stores resolved paths, so the expected root is resolved as well; a temporary
    // directory reached through a symbolic link would otherwise not match.
    ASSERT_NE(realpath(mDirs.Path().c_str(), resolved), nullptr);
    std::string root = resolved;
    EXPECT_EQ(mRecord.mWorkPath, root + "/work//tmp");
    EXPECT_EQ(mRecord.mResPath, root + "/res/");
    // A ready engine refuses Init, so it is cancelled before the same record is passed in again.
    mEngine->Cancel();
    ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
    // The second call resolves "/work//tmp" to "/work/tmp" and then appends "//tmp" once more.
    // Callers that reuse a record therefore get a deeper directory each time.
    EXPECT_EQ(mRecord.mWorkPath, root + "/work/tmp//tmp");
}

TEST_F(EnrollEngineLifecycleTest, CancelOrReleaseOnAFreshEngineDoNothing)
{
    LogCapture logs;
    mEngine->Cancel();
    EXPECT_TRUE(logs.Has("engine state(1), no need to cancel"));
    mEngine->Release();
    EXPECT_TRUE(logs.Has("engine state(1) not need to release"));
    // Accepted in Created but refused in Released, so this shows that the Release above did not
    // change the state.
    EXPECT_EQ(mEngine->SetListener(mListener), ERR_OK);
}

}  // namespace
