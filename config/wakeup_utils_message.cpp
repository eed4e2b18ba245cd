#include "config/wakeup_utils.h"
#include "utils/make_shared_no_throw.h"

namespace AudioEngine {
namespace Wakeup {

bool WakeupUtils::SendMessage(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t id)
{
    if (queue == nullptr) {
        return false;
    }
    // A failed allocation reaches the queue as null, which it refuses with its own warning.
    return queue->SendMsg(MakeSharedNoThrow<Speech::Utils::Message>(static_cast<uint32_t>(id)));
}

}  // namespace Wakeup
}  // namespace AudioEngine
