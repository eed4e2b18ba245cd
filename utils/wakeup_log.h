#ifndef WAKEUP_LOG_H
#define WAKEUP_LOG_H

#include "vex_log.h"

// Log domains of the engine and utility code and of the plain signal-processing functions.
#define WAKEUP_LOG_DOMAIN 0xD002561U
#define SIGNAL_LOG_DOMAIN 0xD0014B1U

// Engine and utility lines: "function<line>: " prefix, explicit tag.
#define WAKEUP_LOG_TAGGED(level, tag, fmt, ...)                                                    \
    do {                                                                                           \
        static const VexLogDict wakeupLogDict = {"%{public}s<%{public}d>: " fmt};                  \
        (void)VexLogPrintDict(VEX_LOG_TYPE_CORE, (level), WAKEUP_LOG_DOMAIN, (tag), &wakeupLogDict, \
            "%{public}s<%{public}d>: " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__);                \
    } while (0)

// Shorthands using the tag the source file declares as `LOG_TAG` (a constant, not a macro).
#define LOGD(fmt, ...) WAKEUP_LOG_TAGGED(VEX_LOG_DEBUG, LOG_TAG, fmt, ##__VA_ARGS__)
#define LOGI(fmt, ...) WAKEUP_LOG_TAGGED(VEX_LOG_INFO, LOG_TAG, fmt, ##__VA_ARGS__)
#define LOGW(fmt, ...) WAKEUP_LOG_TAGGED(VEX_LOG_WARN, LOG_TAG, fmt, ##__VA_ARGS__)
#define LOGE(fmt, ...) WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, LOG_TAG, fmt, ##__VA_ARGS__)

// Signal-processing lines: no prefix, own domain, explicit tag.
#define SIGNAL_LOG(level, tag, fmt, ...)                                                           \
    do {                                                                                           \
        static const VexLogDict signalLogDict = {fmt};                                             \
        (void)VexLogPrintDictNew(VEX_LOG_TYPE_CORE, (level), SIGNAL_LOG_DOMAIN, (tag), &signalLogDict, \
            fmt, ##__VA_ARGS__);                                                                   \
    } while (0)
#define SIGNAL_LOGE(tag, fmt, ...) SIGNAL_LOG(VEX_LOG_ERROR, tag, fmt, ##__VA_ARGS__)

#endif
