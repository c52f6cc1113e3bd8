// The arena's crate throw: when a flight counts as come down.
#include <gtest/gtest.h>

#include "GameAssets/GameLogic/Main/Misc/DemoCrateThrow.h"

namespace {

// Checks the landing rule on bare heights, always from a start of 0.5. After a peak of 1.4 a crate
// at 0.55 is down, being within 0.05 of the start; a peak of 0.6 is too small a rise to count.
TEST(DemoCrateThrow, ComesDownOnlyAfterRisingAndBackAtItsStartHeight) {
    struct Case {
        const char* name;
        float highest, now;
        bool landed;
    };
    const Case cases[] = {
        {"still at rest: never rose", 0.5f, 0.5f, false},
        {"barely rose", 0.6f, 0.5f, false},
        {"rising", 1.2f, 1.2f, false},
        {"falling, not yet down", 1.4f, 0.6f, false},
        {"back within 0.05", 1.4f, 0.55f, true},
        {"below its start (sunk into the ground)", 1.4f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DemoCrateThrow::HasLanded(0.5f, c.highest, c.now), c.landed);
    }
}

}  // namespace
