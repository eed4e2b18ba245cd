#include "auto_lock.h"
#include "config/kws2_info.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
constexpr int32_t STOPPED_STATES = ENROLL_STATE_CANCELLED | ENROLL_STATE_RELEASED;

// Exactly 0 or exactly one of the given single states.
bool IsOneOf(int32_t state, int32_t singleStates)
{
    return state == ENROLL_STATE_FAILED || ((state & singleStates) == state && (state & (state - 1)) == 0);
}
}  // namespace

bool EnrollEngine::AcceptsListener(int32_t state)
{
    return IsOneOf(state, ENROLL_STATE_CREATED | ENROLL_STATE_COMMITTED | ENROLL_STATE_CANCELLED);
}

bool EnrollEngine::AcceptsInit(int32_t state)
{
    return IsOneOf(state,
        ENROLL_STATE_CREATED | ENROLL_STATE_COMMITTED | ENROLL_STATE_CANCELLED | ENROLL_STATE_RELEASED);
}

bool EnrollEngine::AcceptsStart(int32_t state)
{
    constexpr int32_t STATES_ACCEPTING_START =
        ENROLL_STATE_READY | ENROLL_STATE_VPR_TRAINED | ENROLL_STATE_RECOGNIZED | ENROLL_STATE_CANCELLED;
    return (state & STATES_ACCEPTING_START) != 0;
}

bool EnrollEngine::AcceptsCommit(int32_t state)
{
    bool trained = (state & (ENROLL_STATE_VPR_TRAINING | ENROLL_STATE_VPR_TRAINED)) != 0;
    bool pruned = (state & (ENROLL_STATE_PRUNING | ENROLL_STATE_PRUNED)) != 0;
    return trained && pruned;
}

bool EnrollEngine::AcceptsCancel(int32_t state)
{
    return state != ENROLL_STATE_FAILED && (state & (ENROLL_STATE_CREATED | ENROLL_STATE_RELEASED)) == 0;
}

bool EnrollEngine::AcceptsRelease(int32_t state)
{
    return (state & (ENROLL_STATE_CREATED | ENROLL_STATE_RELEASED)) == 0;
}

bool EnrollEngine::DeliversEvents(int32_t state)
{
    return (state & STOPPED_STATES) == 0;
}

bool EnrollEngine::ChangeState(int32_t clearBits, int32_t setBits)
{
    int32_t state = mState.load();
    while (!mState.compare_exchange_weak(state, (state & ~clearBits) | setBits)) {
    }
    return true;
}

// A failure seen off the engine lock must not undo a cancel or release made meanwhile.
bool EnrollEngine::FailUnlessStopped()
{
    int32_t state = mState.load();
    do {
        if ((state & STOPPED_STATES) != 0) {
            return false;
        }
    } while (!mState.compare_exchange_weak(state, ENROLL_STATE_FAILED));
    return true;
}

// Engine lock held. Whatever the enrolment before asked for no longer belongs to this one.
void EnrollEngine::BeginGeneration()
{
    ++mGeneration;
    mUtterancePending = false;
    mCommitPending = false;
}

bool EnrollEngine::IsCurrent(uint32_t generation) const
{
    return generation == mGeneration.load();
}

bool EnrollEngine::PostTagged(const std::shared_ptr<MessageQueue> &queue, uint32_t what, uint32_t generation,
    bool pastCapacity)
{
    std::shared_ptr<Message> msg = MakeSharedNoThrow<Message>(what, static_cast<int32_t>(generation));
    if (queue == nullptr || msg == nullptr) {
        return false;
    }
    return pastCapacity ? queue->SendMsgPastCapacity(msg) : queue->SendMsg(msg);
}

// The external answers behind it in the queue belong to the new generation: the libraries of
// the old one were cancelled or replaced before it was posted.
bool EnrollEngine::PostGenerationFence()
{
    if (!PostTagged(mMsgQueue, MSG_ENROLL_NEW_GENERATION, mGeneration.load(), true)) {
        LOGE("post generation message failed");
        return false;
    }
    return true;
}

bool EnrollEngine::IsOwnMessage(const Message &msg, uint32_t what)
{
    bool external = msg.mSource == Speech::Utils::MSG_SOURCE_KWS2 || msg.mSource == Speech::Utils::MSG_SOURCE_VPR_ENROLL;
    return !external && msg.mWhat == what;
}

uint32_t EnrollEngine::GenerationOf(const Message &msg, uint32_t queueGeneration)
{
    // Only the pruner posts from outside the queue's order; it names its run's generation.
    return IsOwnMessage(msg, MSG_AC_PRUNE_DONE) ? static_cast<uint32_t>(msg.mArg1) : queueGeneration;
}

// Engine lock held: the result that ends the utterance or the commit in flight was produced.
void EnrollEngine::NoteResult(const MsgInfo &info)
{
    if (info.mEvent == ENROLL_EVENT_UTTERANCE_RESULT) {
        mUtterancePending = false;
    } else if (info.mEvent == ENROLL_EVENT_COMMIT_RESULT) {
        mCommitPending = false;
    }
}

std::shared_ptr<WakeupEngineParams> EnrollEngine::Params() const
{
    AutoLock lock(&mSettingsLock);
    return mParams;
}

std::shared_ptr<Kws2Info> EnrollEngine::Kws2InfoRecord() const
{
    AutoLock lock(&mSettingsLock);
    return mKws2Info;
}

FeaturesController EnrollEngine::GetFeatures() const
{
    AutoLock lock(&mSettingsLock);
    return mFeatures;
}

bool EnrollEngine::GetFeature(int id) const
{
    AutoLock lock(&mSettingsLock);
    return mFeatures.GetFeature(id);
}

bool EnrollEngine::IsReEnrollEncrypted()
{
    AutoLock lock(&mSettingsLock);
    return mKws2Info != nullptr && !mFeatures.mClone && mFeatures.mReEnroll && mEnrollInfo.mEncrypted &&
        mKws2Info->mPcmEncrypt;
}

}  // namespace Enroll
}  // namespace AudioEngine
