// The priority stack: one table of cases, each a run of operations on a fresh stack and what
// the stack answers afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

namespace {

// Checks what a priority stack with room for ten entries answers after short runs of adds and
// removals. Each case is a function holding both its operations and its expectations, and gets a
// new stack, so cases can't affect one another. Entries are reached through the handle their add
// returned, and a failed lookup leaves the caller's outputs as they were.
struct Record {
    int value = -1;  // -1: the caller's default record
};
using Stack = PriorityHelper<Record, 10>;

struct StackCase {
    const char* name;
    std::function<void(Stack&)> check;
};

TEST(PriorityHelper, StacksAnswerAsTheirEntriesSay) {
    const StackCase cases[] = {
        {"empty: no top handle, the default record untouched",
         [](Stack& s) {
             EXPECT_EQ(s.GetHighestPriorityHandle(), kPriorityHelperNone);
             Record out;
             EXPECT_FALSE(s.GetHighestPriorityElement(out));
             EXPECT_EQ(out.value, -1);
             // 77 is a marker: still being there afterwards shows that a failed lookup doesn't
             // write the priority.
             uint32_t priority = 77;
             EXPECT_FALSE(s.GetElementFromHandle(12345, out, &priority));
             EXPECT_EQ(priority, 77u);
         }},
        {"two entries of priority 5: slot 1 on top, also after slot 0's removal",
         [](Stack& s) {
             const uint32_t first = s.Add({1}, 5);
             const uint32_t second = s.Add({2}, 5);
             EXPECT_EQ(s.GetHighestPriorityHandle(), second);
             s.Remove(first);
             EXPECT_EQ(s.GetHighestPriorityHandle(), second);
             // Removal closes the gap: the second entry moves down to slot 0 but keeps its handle,
             // so a handle must not be taken for a slot index.
             EXPECT_EQ(s.GetEntry(0).uiHandle, second);
             Record out;
             EXPECT_TRUE(s.GetHighestPriorityElement(out));
             EXPECT_EQ(out.value, 2);
         }},
        {"priority 0 alone is the top",
         [](Stack& s) {
             // A search for the top that began at 0 and accepted only larger priorities would miss
             // this entry.
             const uint32_t h = s.Add({3}, 0);
             EXPECT_EQ(s.GetHighestPriorityHandle(), h);
         }},
        {"AddOverwrite on a held priority keeps the count and kills the old handle",
         [](Stack& s) {
             const uint32_t old = s.AddOverwrite({1}, 4);
             s.AddOverwrite({2}, 9);
             // Priority 4 is held, so its entry is replaced under a new handle; 9 was not, so it
             // took a new slot, which makes the count 2.
             const uint32_t fresh = s.AddOverwrite({3}, 4);
             EXPECT_NE(fresh, old);
             EXPECT_EQ(s.GetCount(), 2u);
             Record out;
             uint32_t priority = 0;
             EXPECT_FALSE(s.GetElementFromHandle(old, out));
             EXPECT_TRUE(s.GetElementFromHandle(fresh, out, &priority));
             EXPECT_EQ(out.value, 3);
             EXPECT_EQ(priority, 4u);
         }},
        {"the eleventh Add is refused and changes nothing",
         [](Stack& s) {
             // A failed ASSERT returns from this lambda only, so the remaining cases still run.
             for (uint32_t i = 0; i < 10; ++i) ASSERT_NE(s.Add({int(i)}, i), kPriorityHelperFull);
             const uint32_t top = s.GetHighestPriorityHandle();
             EXPECT_EQ(s.Add({99}, 99), kPriorityHelperFull);
             // 99 matches no held priority, so there is nothing to replace and a free slot would
             // be needed.
             EXPECT_EQ(s.AddOverwrite({99}, 99), kPriorityHelperFull);
             EXPECT_EQ(s.GetCount(), 10u);
             EXPECT_EQ(s.GetHighestPriorityHandle(), top);
         }},
        {"handles are 100,000 or more, so 0 never names an entry",
         [](Stack& s) {
             EXPECT_GE(s.Add({1}, 1), kPriorityHelperHandleStep);
             Record out;
             // The top handle of an empty stack can therefore go straight into a lookup, which
             // simply fails.
             EXPECT_FALSE(s.GetElementFromHandle(kPriorityHelperNone, out));
         }},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stack stack;
        c.check(stack);
    }
}

}  // namespace
