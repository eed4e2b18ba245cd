/*
 * Hands out equal-sized slots of a caller's static array and checks pointers against it. The
 * in-use flag at the start of a slot is the only record of ownership, so the owner releases a slot
 * by zeroing that flag.
 */
#include "signal/preproc/med_pp_pool.h"

#include <cstddef>

#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "med_pp_comm";

int16_t *SlotFlag(void *objArray, int32_t objSize, int32_t index)
{
    return reinterpret_cast<int16_t *>(static_cast<char *>(objArray) + static_cast<ptrdiff_t>(objSize) * index);
}
}  // namespace

void *MedPpCreate(MedPpPool *pool, void *objArray, int32_t objNum, int32_t objSize)
{
    if (pool == nullptr || objArray == nullptr || objNum < 1 || objSize < static_cast<int32_t>(sizeof(int16_t))) {
        return nullptr;
    }
    pool->objArray = objArray;
    pool->objNum = objNum;
    pool->objSize = objSize;
    for (int32_t i = 0; i < objNum; ++i) {
        int16_t *flag = SlotFlag(objArray, objSize, i);
        if (*flag == 0) {
            *flag = 1;
            // The flag sits at offset 0, so its address is the slot's address. The rest of the
            // slot is handed over as it was left.
            return flag;
        }
    }
    return nullptr;
}

int16_t MedPpCheckPtrValid(const MedPpPool *pool, const void *obj)
{
    if (pool == nullptr || obj == nullptr || pool->objArray == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "MedPpCheckPtrValid targetObj %{private}p, objArray %{private}p", obj,
            pool == nullptr ? nullptr : pool->objArray);
        return 2;
    }
    if (pool->objSize <= 0) {
        return 1;
    }
    // Compared as addresses so that a pointer outside the array is never turned into an index.
    auto first = reinterpret_cast<uintptr_t>(pool->objArray);
    auto target = reinterpret_cast<uintptr_t>(obj);
    auto size = static_cast<uintptr_t>(pool->objSize);
    // The order matters: the unsigned difference would wrap for a target below the array. With two
    // slots of 100 bytes, offset 150 fails the remainder test and offset 200 gives index 2, which
    // is out of range.
    if (target < first || (target - first) % size != 0 || (target - first) / size >= static_cast<uintptr_t>(pool->objNum)) {
        return 1;
    }
    return MedPpSlotFlag(obj) == 1 ? 0 : 1;
}
