// The sense ability's bookkeeping: registration limits and colours, the watched zones, removals
// that move the last entry, the halo's alpha and the reveal wave.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/VelkarSense/VelkarSenseTable.h"

namespace {

using namespace velkarsense;

// Sets the handle, the colour index and the alpha, which travels as the fourth component of
// afColour and is read back later as fAlphaScale. The other fields keep their defaults.
Registration Reg(uint32_t object, uint32_t colour = 0, float alpha = 1.0f) {
    Registration r;
    r.hObject = object;
    r.uiColourIndex = colour;
    r.afColour[3] = alpha;
    return r;
}

TEST(VelkarSenseTable, RegistrationLimitsAndColours) {
    Table t;
    // The table has to be completely full before the next line can prove a refusal, so the first
    // failure ends the test here. Both output pointers may be null when the caller wants neither
    // the index nor the clamp flag.
    for (uint32_t i = 0; i < kMaxObjects; ++i) ASSERT_EQ(t.Register(Reg(100 + i), 3, nullptr, nullptr), kRegistered);
    EXPECT_EQ(t.Register(Reg(999), 3, nullptr, nullptr), kRefusedFull);  // the 128th
    Table c;
    struct Case {
        uint32_t colour;
        Register_e result;
        bool clamped;
        uint32_t kept;
    };
    // A 3-entry colour table holds indices 2, 3 and 4.
    const Case cases[] = {{0, kRegistered, false, 0}, {1, kRegistered, false, 1}, {4, kRegistered, false, 4},
                          {5, kRegistered, true, 0},  {8, kRegistered, true, 0},  {9, kRefusedColour, false, 0}};
    // Each case takes a new handle, because a repeated one would be answered with
    // kAlreadyRegistered before its colour told anything.
    uint32_t object = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.colour);
        uint32_t index = 999;
        bool clamped = false;
        EXPECT_EQ(c.Register(Reg(object, k.colour), 3, &index, &clamped), k.result);
        EXPECT_EQ(clamped, k.clamped);
        // Colours 0 to 4 are kept as given. 5 and 8 are still registered but fall back to colour 0
        // with the clamp flag set, while 9 is refused outright and leaves no entry to look up.
        if (k.result == kRegistered) EXPECT_EQ(c.At(index).uiColourIndex, k.kept);
        ++object;
    }
    // Registered twice: the first settings stay.
    uint32_t index = 0;
    // Object 1 came in with the first case as colour 0 and alpha 1. Offering colour 4 and alpha
    // 0.25 now must change neither, though the call still hands back an index.
    EXPECT_EQ(c.Register(Reg(1, 4, 0.25f), 3, &index, nullptr), kAlreadyRegistered);
    EXPECT_EQ(c.At(index).uiColourIndex, 0u);
    EXPECT_FLOAT_EQ(c.At(index).fAlphaScale, 1.0f);
}

TEST(VelkarSenseTable, ZoneRows) {
    Table t;
    // One object more than a zone can hold. Zones are given the table index of an object, not its
    // handle, so entries 0 to 15 fill zone 500 and entry 16 is left over.
    for (uint32_t i = 0; i < 17; ++i) t.Register(Reg(10 + i), 0, nullptr, nullptr);
    EXPECT_EQ(t.AddToZone(500, 0), kZoneAdded);
    EXPECT_EQ(t.AddToZone(500, 0), kZoneHoldsIt);
    for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(t.AddToZone(500, i), kZoneAppended);
    EXPECT_EQ(t.AddToZone(500, 16), kZoneFull);  // the 17th object
    EXPECT_EQ(t.Zone(0).uiCount, 16u);
    // Entry 16 was refused by a full zone, yet it can open new ones: the limit of 16 belongs to
    // each zone. Zone 500 already takes one row, so 501 to 515 use up the rest.
    for (uint32_t z = 1; z < kMaxZones; ++z) EXPECT_EQ(t.AddToZone(500 + z, 16), kZoneAdded);
    EXPECT_EQ(t.AddToZone(999, 16), kZonesFull);  // the 17th zone
    EXPECT_EQ(t.ZoneCount(), kMaxZones);
}

TEST(VelkarSenseTable, UnregisteringByZoneNames) {
    Table t;
    t.Register(Reg(10), 0, nullptr, nullptr);
    t.AddToZone(500, 0);
    t.AddToZone(501, 0);
    const uint32_t named[] = {500};
    // The answer tells whether another zone still holds the object, which is what a caller needs
    // to know before dropping it altogether.
    EXPECT_TRUE(t.RemoveFromZones(0, named, 1));   // 501 still holds it
    EXPECT_EQ(t.Zone(0).uiCount, 0u);
    EXPECT_EQ(t.Zone(1).uiCount, 1u);
    EXPECT_FALSE(t.RemoveFromZones(0, nullptr, 0));  // no names: every zone
    EXPECT_EQ(t.Zone(1).uiCount, 0u);
}

void Collect(uint32_t object, void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(object); }

TEST(VelkarSenseTable, FlaggedLastEntryIsRemovedInTheSamePass) {
    Table t;
    for (uint32_t i = 0; i < 4; ++i) t.Register(Reg(10 + i), 0, nullptr, nullptr);
    // Entry 3 goes in ahead of entry 2, so the zone has to lose its first member and keep its
    // second.
    t.AddToZone(500, 3);
    t.AddToZone(500, 2);
    t.At(1).ucFlags |= kFlag_Delete;
    t.At(3).ucFlags |= kFlag_Delete;  // the last: moved into 1, then examined again
    std::vector<uint32_t> removed;
    // Handles 10 to 13 sit in entries 0 to 3. Removing 11 moves 13 into entry 1, where it is found
    // flagged and removed too; then 12 moves there. Stepping on after the first move would have
    // left 13 alive.
    EXPECT_EQ(t.RemoveFlagged(&Collect, &removed), 2u);
    EXPECT_EQ(removed, (std::vector<uint32_t>{11, 13}));
    ASSERT_EQ(t.Count(), 2u);
    EXPECT_EQ(t.Find(10), 0);
    EXPECT_EQ(t.Find(12), 1);
    EXPECT_EQ(t.At(2).hObject, kNone);  // freed entries are reset
    EXPECT_EQ(t.At(3).hObject, kNone);
    ASSERT_EQ(t.Zone(0).uiCount, 1u);   // the zone follows its object to its new entry
    EXPECT_EQ(t.Zone(0).aucObjects[0], 1u);
}

TEST(VelkarSenseTable, HaloAlphaOverTime) {
    struct Case {
        float t, fade, hold, alpha;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 0.0f},  {0.25f, 0.5f, 1.0f, 0.5f}, {1.0f, 0.5f, 1.0f, 1.0f}, {1.75f, 0.5f, 1.0f, 0.5f},
        {3.0f, 0.5f, 1.0f, 0.0f},  {0.0f, 0.0f, 1.0f, 1.0f},  {0.99f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},  {NAN, 0.5f, 1.0f, 0.0f},
    };
    // With a fade of 0.5 and a hold of 1, alpha rises until 0.5, stays at 1 until 1.5 and is gone
    // at 2, so 1.75 gives 0.25 / 0.5 = 0.5. Without a fade it is 1 until the hold ends and 0 from
    // that very moment. A time that is not a number gives 0.
    for (const Case& c : cases) {
        const float a = HaloAlpha(c.t, c.fade, c.hold);
        EXPECT_FALSE(std::isnan(a));
        EXPECT_FLOAT_EQ(a, c.alpha) << "t " << c.t << " fade " << c.fade << " hold " << c.hold;
    }
}

TEST(VelkarSenseTable, WaveGrowsToHalfTheRange) {
    Wave w;
    w.Setup(20.0f, 1.0f);  // radius 10 in 1 s
    EXPECT_TRUE(w.Grow(0.4f));
    EXPECT_FLOAT_EQ(w.fRadius, 4.0f);
    // Another 0.8 s would take the radius from 4 to 12, so it is cut to 10. The step that reaches
    // the limit still answers true; only the one after it answers false.
    EXPECT_TRUE(w.Grow(0.8f));
    EXPECT_FLOAT_EQ(w.fRadius, 10.0f);
    EXPECT_FALSE(w.Grow(0.1f));  // stopped growing
    Wave at;
    at.Setup(20.0f, 0.0f);  // reveal time 0: full radius at once, never NaN
    at.Grow(0.0f);
    EXPECT_FLOAT_EQ(at.fRadius, 10.0f);
}

}  // namespace
