#ifndef WAKEUP_MAKE_SHARED_NO_THROW_H
#define WAKEUP_MAKE_SHARED_NO_THROW_H

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "utils/wakeup_log.h"

// Largest element count of a shared array (500 Mi elements, not bytes).
extern const int32_t MAX_SHARED_ARRAY_SIZE;

// Builds one shared object; allocation and length errors become a logged empty pointer.
// Other exceptions of T's constructor pass to the caller.
template <typename T, typename... Args>
std::shared_ptr<T> MakeSharedNoThrow(Args &&...args)
{
    try {
        return std::make_shared<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "Make shared bad alloc");
    } catch (const std::length_error &) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "Make shared length error");
    }
    return nullptr;
}

// Builds a shared array of count elements (plain numbers uninitialised, classes constructed).
// If the owning pointer cannot be made, the array is released before the failure is reported.
template <typename T>
std::shared_ptr<T> MakeSharedArrayNoThrow(int32_t count)
{
    if (count < 1 || count > MAX_SHARED_ARRAY_SIZE) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "Make shared array size is error");
        return nullptr;
    }
    try {
        return std::shared_ptr<T>(new T[count], std::default_delete<T[]>());
    } catch (const std::bad_alloc &) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "Make shared array bad alloc");
    } catch (const std::length_error &) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "Make shared array length error");
    }
    return nullptr;
}

#endif
