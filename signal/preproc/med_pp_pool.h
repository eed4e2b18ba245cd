#ifndef WAKEUP_MED_PP_POOL_H
#define WAKEUP_MED_PP_POOL_H

#include <cstdint>

// A fixed pool of equal-sized slots in static storage. Every slot type is standard layout and
// begins with an int16 in-use flag: 0 free, 1 claimed.
struct MedPpPool {
    void *objArray;
    int32_t objNum;
    int32_t objSize;
};

// Claims the first free slot and records the array in the descriptor; null when none is free or
// objNum is below 1.
void *MedPpCreate(MedPpPool *pool, void *objArray, int32_t objNum, int32_t objSize);

// 0: obj is a claimed slot of the pool; 1: it is not; 2: obj or the pool's array is null.
int16_t MedPpCheckPtrValid(const MedPpPool *pool, const void *obj);

// The in-use flag that begins every slot.
inline int16_t MedPpSlotFlag(const void *slot)
{
    return *static_cast<const int16_t *>(slot);
}

#endif
