/*
 * Tests of the slot pool for preprocessing objects. MedPpCreate claims the first slot whose mark
 * is 0 and returns null when none is left, and MedPpCheckPtrValid accepts a pointer only if it is
 * the start of a claimed slot in the pool's array.
 */
#include "signal/preproc/med_pp_pool.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "vex_log.h"

namespace {
// The pool is told the slot size but no offset for the mark, so used has to stay the first field.
struct Slot {
    int16_t used;
    int32_t payload;
};

TEST(MedPpPoolTest, ClaimsFreeSlotsInOrder)
{
    Slot slots[2] = {};
    MedPpPool pool = {nullptr, 0, 0};
    EXPECT_EQ(MedPpCreate(&pool, slots, 0, sizeof(Slot)), nullptr);
    EXPECT_EQ(MedPpCreate(&pool, slots, 2, sizeof(Slot)), &slots[0]);
    EXPECT_EQ(MedPpCreate(&pool, slots, 2, sizeof(Slot)), &slots[1]);
    EXPECT_EQ(MedPpCreate(&pool, slots, 2, sizeof(Slot)), nullptr);
    // Clearing the mark is all it takes to free a slot.
    slots[0].used = 0;
    EXPECT_EQ(MedPpCreate(&pool, slots, 2, sizeof(Slot)), &slots[0]);
}

TEST(MedPpPoolTest, ValidPointersAreClaimedSlotsOfTheArray)
{
    Slot slots[2] = {};
    // Marked as used, so it can be refused only for lying outside the array.
    Slot foreign = {1, 0};
    MedPpPool empty = {nullptr, 0, 0};
    MedPpPool pool = {nullptr, 0, 0};
    ASSERT_EQ(MedPpCreate(&pool, slots, 2, sizeof(Slot)), &slots[0]);
    struct Case {
        const MedPpPool *pool;
        const void *obj;
        int16_t result;
    };
    const Case cases[] = {
        {&pool, &slots[0], 0},
        {&pool, &slots[1], 1},  // not claimed
        {&pool, &foreign, 1},
        {&pool, &slots[2], 1},  // one past the array
        {&pool, reinterpret_cast<const char *>(&slots[0]) + 2, 1},
        {&pool, nullptr, 2},
        {&empty, &slots[0], 2},
    };
    WakeupTest::LogCapture capture;
    for (const Case &c : cases) {
        EXPECT_EQ(MedPpCheckPtrValid(c.pool, c.obj), c.result) << c.obj;
    }
    // Matches the two rows that give 2: a null object and a pool without an array.
    EXPECT_EQ(capture.Count("MedPpCheckPtrValid targetObj <private>, objArray <private>"), 2U);
    EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "med_pp_comm", "MedPpCheckPtrValid targetObj <private>, objArray <private>"));
}
}  // namespace
