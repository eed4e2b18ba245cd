#ifndef VEX_MEMORY_H
#define VEX_MEMORY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Allocator option that purges the calling thread's cache. */
enum { VEX_M_PURGE_THREAD_CACHE = -1002 };

/* Sets an allocator option; 0 when the allocator accepted it. */
int VexMallocOption(int option, int value);

#ifdef __cplusplus
}
#endif

#endif
