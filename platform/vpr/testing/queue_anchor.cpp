// Compiled into every test executable. Tests link the product statically, and the stand-in
// takes the queue from whoever loads it; referring to the queue here makes the linker take it
// from the static library before it meets the stand-in, so the stand-in finds it.
#include <memory>
#include <string>

#include "message_queue.h"

void VprStandInQueueAnchor(AudioEngine::Speech::Utils::MessageQueue &queue)
{
    (void)queue.SendMsg(std::make_shared<AudioEngine::Speech::Utils::Message>(0u, 0, 0, std::string()));
}
