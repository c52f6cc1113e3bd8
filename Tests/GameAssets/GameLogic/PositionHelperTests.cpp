// Position helpers without objects (fixed points, whatever the offset type) and loose position
// helpers on world axes: clamped lag per direction, snapping back, decay and resets.
#include <gtest/gtest.h>

#include <cfloat>

#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

namespace {

// Checks position helpers that refer to no object, so the results follow from plain vectors. A
// plain helper then returns its offset; a loose one returns an anchor that may trail behind that
// true position. The trailing distance, the drift, is limited per direction by liberty flags and
// per axis by a maximum, and shrinks through return speeds or a timed reset. The loose tests go
// through one small wrapper that sets the new point and then updates.
TEST(PositionHelper, WithoutAnObjectThePositionIsTheOffsetWhateverTheType) {
    const BXVector3 offset(1, 2, 3);
    // A turn of 1 radian about y would change the offset's x and z, so an applied frame would show
    // in GetPos.
    BXMatrix3 frame;
    frame.FromAxisAngle(BXVector3(0, 1, 0), 1.0f);
    for (uint32_t type = 0; type <= 3; ++type) {
        SCOPED_TRACE(type);
        const PositionHelper h(kInvalidGameObjHandle, 7, &offset, Enums::PositionOffsetType_e(type), &frame);
        EXPECT_EQ(h.GetPos(), offset);
        EXPECT_EQ(h.GetFlags(), PositionHelper::kFlag_HasOffset) << "no bone without an object";
    }
    PositionHelper point;
    EXPECT_EQ(point.GetObjHandle(), kInvalidGameObjHandle);
    EXPECT_EQ(point.GetBoneIndex(), PositionHelper::kNoBone);
    point.Init(BXVector3(0, 0, 0.0001f));
    EXPECT_EQ(point.GetFlags(), 0) << "an offset of squared length 1e-8 counts as none";
}

TEST(PositionHelper, ArgsBlockAndComparison) {
    uint8_t bytes[ParamDescBlocks::PositionHelperArgs::kSize] = {};
    // Block layout as used here: object handle at bytes 12 to 15, three offset floats from 16,
    // bone at 28 to 31, offset type at 32. Floats have their highest byte last, so 0x3F at byte 19
    // alone makes x 0.5.
    for (int i = 12; i < 16; ++i) bytes[i] = 0xFF;  // no object
    bytes[16 + 3] = 0x3F;                            // offset x = 0.5
    bytes[16 + 2] = 0x00;
    for (int i = 28; i < 32; ++i) bytes[i] = 0xFF;  // no bone
    bytes[32] = 3;
    ParamDescBlocks::PositionHelperArgs args{};
    ASSERT_TRUE(ParamDescBlocks::PositionHelperArgs::Read(bytes, sizeof bytes, args));
    EXPECT_FALSE(ParamDescBlocks::PositionHelperArgs::Read(bytes, sizeof bytes - 1, args)) << "short block";
    const PositionHelper h(&args);
    EXPECT_EQ(h.GetObjHandle(), kInvalidGameObjHandle);
    EXPECT_EQ(h.GetBoneIndex(), PositionHelper::kNoBone);
    EXPECT_EQ(h.GetPos(), BXVector3(0.5f, 0, 0));
    PositionHelper copy;
    copy = h;
    EXPECT_TRUE(copy == h);
    // The position is the same 0.5 as before, but Init replaces type 3, and equality compares the
    // type too.
    copy.Init(BXVector3(0.5f, 0, 0));
    EXPECT_FALSE(copy == h) << "another offset type";
}

// A loose helper on a fixed point (world axes) with the given liberty flags.
struct Loose {
    LoosePositionHelper h;
    // Speeds default to zero, so drift doesn't decay and only the flags, the maximum of 2 per axis
    // or a reset can reduce it.
    explicit Loose(uint8_t liberty, const BXVector3& speeds = BXVector3(0, 0, 0)) {
        h.Init(BXVector3(0, 0, 0));
        h.InitLooseness(speeds, BXVector3(2, 2, 2), kInvalidGameObjHandle, liberty, kInvalidGameObjHandle);
    }
    // The new point must be set before Update, which works out the lag from the step since the
    // last one. Init leaves the looseness settings in place.
    void MoveTo(const BXVector3& p, float dt) {
        h.Init(p);
        h.Update(dt);
    }
};

TEST(LoosePositionHelper, LagPerDirectionOfTheReferenceAxes) {
    struct Case {
        const char* name;
        uint8_t liberty;
        BXVector3 move;
        BXVector3 expected;
    };
    // Drift is the anchor minus the true position. A move of 5 along x gives -5, clamped to -2, so
    // the anchor stands at 3; a move of 1 gives -1, kept only if the negative side is free.
    const Case cases[] = {
        {"no liberty: the true position", 0, BXVector3(1, 0, 0), BXVector3(1, 0, 0)},
        // Moving +x leaves the anchor behind on the negative side.
        {"only +side: a negative drift snaps back", LoosePositionHelper::kLiberty_SidePos, BXVector3(1, 0, 0),
         BXVector3(1, 0, 0)},
        {"only -side: the negative drift is kept", LoosePositionHelper::kLiberty_SideNeg, BXVector3(1, 0, 0),
         BXVector3(0, 0, 0)},
        {"lag clamped to the maximum distance", LoosePositionHelper::kLiberty_All, BXVector3(5, 0, 0),
         BXVector3(3, 0, 0)},
        {"up only: the side axis follows", LoosePositionHelper::kLiberty_UpNeg | LoosePositionHelper::kLiberty_UpPos,
         BXVector3(1, 1, 0), BXVector3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loose l(c.liberty);
        l.MoveTo(c.move, 0.1f);
        EXPECT_EQ(l.h.GetPos(), c.expected);
        BXVector3 truePos;
        l.h.GetTruePos(truePos);
        EXPECT_EQ(truePos, c.move);
    }
}

TEST(LoosePositionHelper, DriftDecaysAtTheReturnSpeed) {
    Loose l(LoosePositionHelper::kLiberty_All, BXVector3(1, 1, 1));
    l.MoveTo(BXVector3(1, 0, 0), 0.5f);
    // Drift -1 decays by dt·|c|·speed = 0.5: the anchor lags by 0.5.
    EXPECT_FLOAT_EQ(l.h.GetPos().x, 0.5f);
    BXVector3 drift;
    l.h.GetDrift(drift);
    EXPECT_FLOAT_EQ(drift.x, -0.5f);
    // Disabling clears the drift at once, with no Update in between.
    l.h.EnableLooseness(false);
    EXPECT_FALSE(l.h.IsLoosenessEnabled());
    l.h.GetDrift(drift);
    EXPECT_EQ(drift, BXVector3(0, 0, 0));
}

TEST(LoosePositionHelper, ResetOfZeroDurationsEndsAfter10Milliseconds) {
    Loose l(LoosePositionHelper::kLiberty_All);
    l.MoveTo(BXVector3(2, 0, 0), 0.1f);
    ASSERT_EQ(l.h.GetPos(), BXVector3(0, 0, 0)) << "a lag of the whole maximum distance";
    l.h.ResetLooseness(BXVector3(0, 0, 0));
    EXPECT_TRUE(l.h.IsResetRunning());
    // The target stays the same, so only the reset moves the anchor. Zero durations are raised to
    // 0.01 s; after 0.005 s the allowed lag is 2 * 0.5 = 1, which puts the anchor at 2 - 1 = 1.
    l.MoveTo(BXVector3(2, 0, 0), 0.005f);
    EXPECT_TRUE(l.h.IsResetRunning()) << "half of 0.01 s";
    EXPECT_FLOAT_EQ(l.h.GetPos().x, 1.0f) << "the allowed lag shrank by half";
    l.MoveTo(BXVector3(2, 0, 0), 0.005f);
    EXPECT_FALSE(l.h.IsResetRunning());
    EXPECT_EQ(l.h.GetPos(), BXVector3(2, 0, 0));
}

TEST(LoosePositionHelper, ResetAndDisableSwitchesDirectionsOffAtTheEnd) {
    Loose l(LoosePositionHelper::kLiberty_All);
    // A duration of 0.1 s per axis, then the directions to switch off when the reset ends, here
    // all of them.
    ResetAndDisableAnchorLoosenessData data{{0.1f, 0.1f, 0.1f}, LoosePositionHelper::kLiberty_All};
    l.h.ResetAndDisableLooseness(data);
    l.MoveTo(BXVector3(1, 0, 0), 0.05f);
    EXPECT_TRUE(l.h.IsLoosenessEnabled());
    // 0.05 + 0.06 passes the 0.1 s, which ends the reset; with no direction left free, looseness
    // as a whole reads as disabled.
    l.MoveTo(BXVector3(1, 0, 0), 0.06f);
    EXPECT_FALSE(l.h.IsResetRunning());
    EXPECT_FALSE(l.h.IsLoosenessEnabled());
    // A step of 3 is more than the maximum lag, so any remaining looseness would leave the anchor
    // at 2.
    l.MoveTo(BXVector3(4, 0, 0), 0.1f);
    EXPECT_EQ(l.h.GetPos(), BXVector3(4, 0, 0));
}

}  // namespace
