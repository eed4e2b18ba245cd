/*
 * Turns each engine notification into a Message stamped with this listener's source number and
 * sends it to the queue given at construction, while acceleration requests skip the queue and go
 * straight to the host's listener.
 */
#include "kws/local_asr_engine_listener.h"

#include <utility>

#include "utils/make_shared_no_throw.h"
#include "wakeup_engine_types.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

LocalAsrEngineListener::LocalAsrEngineListener(std::shared_ptr<MessageQueue> queue, int source,
    std::shared_ptr<WakeupEngineListener> listener)
    : mSource(source), mListener(std::move(listener)), mMsgQueue(std::move(queue))
{
}

LocalAsrEngineListener::~LocalAsrEngineListener()
{
    mMsgQueue.reset();
    mListener.reset();
}

void LocalAsrEngineListener::Notify(int type, int first, int second, const std::string &text)
{
    auto msg = MakeSharedNoThrow<Message>(static_cast<uint32_t>(type), first, second, text);
    if (msg == nullptr) {
        return;
    }
    msg->mSource = mSource;
    // One notification type is swallowed here, and with a null queue every notification is dropped
    // silently, just like one whose message could not be allocated.
    if (type == static_cast<int>(KWS2_NOTIFY_DROPPED_4) || mMsgQueue == nullptr) {
        return;
    }
    (void)mMsgQueue->SendMsg(msg);
}

void LocalAsrEngineListener::SetAcceleration(bool on)
{
    if (mListener != nullptr) {
        mListener->SetAcceleration(on);
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
