/*
 * Builds and takes down the messages that MessageQueue carries: a code in mWhat plus optional
 * numbers, text, shared objects or a raw pointer. Each constructor sets only the members it has
 * arguments for. Text and shared objects are taken by value and moved in, so the message holds its
 * own share of them.
 */
#include "message_queue.h"

#include <utility>

namespace AudioEngine {
namespace Speech {
namespace Utils {

Message::Message(uint32_t what) : mWhat(what) {}

Message::Message(uint32_t what, int32_t arg1) : mWhat(what), mArg1(arg1) {}

Message::Message(uint32_t what, int32_t arg1, int32_t arg2, float floatArg)
    : mWhat(what), mArg1(arg1), mArg2(arg2), mFloatArg(floatArg)
{
}

Message::Message(uint32_t what, int32_t arg1, int32_t arg2, std::string strArg)
    : mWhat(what), mArg1(arg1), mArg2(arg2), mStrArg(std::move(strArg))
{
}

Message::Message(uint32_t what, int32_t arg1, int32_t arg2, float floatArg, std::string strArg)
    : mWhat(what), mArg1(arg1), mArg2(arg2), mFloatArg(floatArg), mStrArg(std::move(strArg))
{
}

Message::Message(uint32_t what, std::shared_ptr<void> obj1) : mWhat(what), mObj1(std::move(obj1)) {}

Message::Message(uint32_t what, std::shared_ptr<void> obj1, std::shared_ptr<void> obj2)
    : mWhat(what), mObj1(std::move(obj1)), mObj2(std::move(obj2))
{
}

// ptr is borrowed, so whatever it points to must stay alive until the receiver has finished with
// it.
Message::Message(uint32_t what, void *ptr) : mWhat(what), mPtr(ptr) {}

Message::Message(uint32_t what, void *ptr, int32_t arg1) : mWhat(what), mArg1(arg1), mPtr(ptr) {}

Message::~Message()
{
    // The raw pointer is not ours; the shared objects go newest first, then the text.
    mPtr = nullptr;
    // Explicit resets fix this order whatever order the members are declared in.
    mObj3.reset();
    mObj2.reset();
    mObj1.reset();
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
