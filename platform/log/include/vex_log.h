#ifndef VEX_LOG_H
#define VEX_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Log levels of the platform log service. */
enum VexLogLevel {
    VEX_LOG_DEBUG = 3,
    VEX_LOG_INFO = 4,
    VEX_LOG_WARN = 5,
    VEX_LOG_ERROR = 6,
    VEX_LOG_FATAL = 7,
};

/* Log type of the engine's own lines. */
enum { VEX_LOG_TYPE_CORE = 3 };

/* Dictionary record that names the format text of a line. */
typedef struct VexLogDict {
    const char *format;
} VexLogDict;

/*
 * The format is printf-like; a conversion may carry a "{public}" or "{private}" marker after its
 * '%'. Private arguments are never printed.
 */
int VexLogPrintDict(int type, int level, unsigned int domain, const char *tag, const VexLogDict *dict,
    const char *format, ...);
int VexLogPrintDictNew(int type, int level, unsigned int domain, const char *tag, const VexLogDict *dict,
    const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif
