#ifndef VEX_MEMORY_CONTROL_H
#define VEX_MEMORY_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes every later VexMallocOption call return result without acting (0 restores the default). */
void VexMemoryForceResult(int result);

/* Number of VexMallocOption calls so far and the arguments of the last one. */
int VexMemoryCallCount(void);
int VexMemoryLastOption(void);
int VexMemoryLastValue(void);

#ifdef __cplusplus
}
#endif

#endif
