#ifndef WAKEUP_NO_THROW_CALL_H
#define WAKEUP_NO_THROW_CALL_H

#include <exception>
#include <utility>

#include "utils/wakeup_log.h"

// Entry guard of readers whose only possible exception is exhausted memory (strings, lists and
// JSON trees they build): the exception becomes `fallback` and one error line naming the
// operation, so it never reaches the host.
template <typename Result, typename Body>
Result CallNoThrow(const char *tag, const char *operation, Result fallback, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception &error) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "%{public}s failed: %{public}s", operation, error.what());
    } catch (...) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "%{public}s failed", operation);
    }
    return fallback;
}

template <typename Body>
void CallNoThrow(const char *tag, const char *operation, Body &&body) noexcept
{
    CallNoThrow(tag, operation, true, [&body] {
        std::forward<Body>(body)();
        return true;
    });
}

#endif
