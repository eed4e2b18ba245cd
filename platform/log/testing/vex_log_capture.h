#ifndef VEX_LOG_CAPTURE_H
#define VEX_LOG_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every line the service accepts, whatever the print threshold. */
typedef void (*VexLogSink)(int level, unsigned int domain, const char *tag, const char *text, void *context);

/* Installs a sink (null removes it); returns once no call into the previous sink is running. */
void VexLogSetSink(VexLogSink sink, void *context);

/* Formats like the service would, into buf (always terminated); returns the text length. */
int VexLogFormat(char *buf, unsigned long size, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif
