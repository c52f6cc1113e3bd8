// The look helper's turning speed, setters and the three turning methods, and the animated
// distance: table rows with their boundaries, and whole turns run frame by frame on a fake
// object behind the facade's object table.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Helper/DistanceHelper.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// One fake object: its rows and position, read and written through the object table.
struct MoveFakeObject {
    // The three rows start as the identity frame at the origin, facing +z. The tests that turn the
    // object rely on this, since they measure every turn from at = (0, 0, 1).
    BUVector3 side{1, 0, 0}, up{0, 1, 0}, at{0, 0, 1}, pos{0, 0, 0};
    int sets = 0;
    int safeSets = 0;
};
MoveFakeObject gMoveObj;

// Any output pointer may be null, and only the rows asked for are copied out. The handle is
// ignored, so every read finds the one fake object.
void MoveFakeGetPos(GameObjHandle, GetObjParams*, BUVector3* x, BUVector3* y, BUVector3* z, BUVector3* p) {
    if (x) *x = gMoveObj.side;
    if (y) *y = gMoveObj.up;
    if (z) *z = gMoveObj.at;
    if (p) *p = gMoveObj.pos;
}
// The side row is rebuilt from at and up, so later reads get a complete frame although callers
// pass only two rows. A null position leaves the stored one as it was, which lets a pure turn keep
// the object in place.
void MoveFakeStore(const BUVector3* up, const BUVector3* at, const BUVector3* pos) {
    BXMatrix3 m;
    m.FromAtAndWantedUp(BXVector3(*at), BXVector3(*up));
    gMoveObj.side = m.row[0];
    gMoveObj.up = m.row[1];
    gMoveObj.at = m.row[2];
    if (pos) gMoveObj.pos = *pos;
}
void MoveFakeSetPos(GameObjHandle h, GetObjParams*, const BUVector3* up, const BUVector3* at, const BUVector3* pos) {
    // The tests hand the helper 0x1234, yet the write must arrive with kGameObjHandle_Held. A
    // helper that passed its own argument through would fail here.
    EXPECT_EQ(h, kGameObjHandle_Held) << "written back to the object the read found";
    ++gMoveObj.sets;
    MoveFakeStore(up, at, pos);
}
void MoveFakeSafeSetPos(GameObjHandle, GetObjParams*, const BUVector3* up, const BUVector3* at, const BUVector3* pos) {
    ++gMoveObj.safeSets;
    MoveFakeStore(up, at, pos);
}

// Swaps the global object table for one backed by the fakes and puts the old one back on
// destruction, so a test leaves no pointer to its own stack behind. It must be alive for every
// helper call that reads or writes the object.
class MoveTableScope {
public:
    MoveTableScope() : mpSaved(gpAPIGameObj) {
        // Entries not filled in below stay null pointers, so code run under this scope may use
        // only the four functions set here.
        std::memset(&mTable, 0, sizeof mTable);
        mTable.GetPos = &MoveFakeGetPos;
        mTable.GetLocalPos = &MoveFakeGetPos;
        mTable.SetPos = &MoveFakeSetPos;
        mTable.SafeSetPos = &MoveFakeSafeSetPos;
        gpAPIGameObj = &mTable;
        // Resets the object and its write counters. A test that needs another starting pose has to
        // set gMoveObj after creating the scope, or this line overwrites it.
        gMoveObj = MoveFakeObject();
    }
    ~MoveTableScope() { gpAPIGameObj = mpSaved; }

private:
    APIGameObj* mpSaved;
    APIGameObj mTable;
};

TEST(MoveHelper, RotateSpeedRows) {
    MoveHelper h;
    struct Case {
        const char* name;
        float dt, angle, expected;
    };
    // With the default zone of about 0.349 to 0.873 rad, the speed climbs linearly from 0.0873 to
    // 3.1416 rad/s. An angle of 0.6108652 is the middle of the zone, so the speed is 0.0873 + 0.5
    // * 3.0543 = 1.6144, and 0.1 s gives 0.1614. The result is the step for this frame, never more
    // than the angle left: 3.14 for one second is cut to 2.
    const Case cases[] = {
        {"below the zone: minimum speed", 0.1f, 0.1f, 0.0087266f},
        {"capped by the remaining angle, sign kept", 1.0f, -2.0f, -2.0f},
        {"at the zone maximum: maximum speed", 0.1f, 0.8726646f, 0.31415927f},
        {"half way through the zone", 0.1f, 0.6108652f, 0.1*(0.0872665f + 0.5f*(3.1415927f - 0.0872665f))},
        {"just below the zone minimum", 1.0f, 0.3490657f, 0.0872665f},
        {"zero angle", 1.0f, 0.0f, 0.0f},
        {"negative small angle", 0.1f, -0.1f, -0.0087266f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(h.GetRotateSpeed(c.dt, c.angle), c.expected, 1e-6f);
    }
}

TEST(MoveHelper, SettersAndModeRule) {
    MoveHelper h;
    EXPECT_EQ(h.muiTargetKind, MoveHelper::kTarget_Direction);
    EXPECT_EQ(h.muiUpdateMode, MoveHelper::kUpdate_Rotate);
    EXPECT_FLOAT_EQ(h.mfLookZoneMin, 0.3490658f);
    h.SetLookUpdate(0);
    EXPECT_EQ(h.muiUpdateMode, 0u) << "up (0,1,0): mode 0 kept";
    // The up vector (0, 0.8, 0.6) has unit length but leans towards z. That alone moves the helper
    // out of mode 0, without a call to SetLookUpdate.
    h.SetLookAt(BXVector3(0, 0, 1), BXVector3(0, 0.8f, 0.6f));
    EXPECT_EQ(h.muiUpdateMode, 1u) << "a tilted up switches mode 0 to 1";
    h.SetLookUpdate(0);
    EXPECT_EQ(h.muiUpdateMode, 1u) << "mode 0 is refused while up is not straight";
    h.SetLookUpdate(3);
    EXPECT_EQ(h.muiUpdateMode, 3u);
    // The limits are passed in the wrong order on purpose, here and for the speeds below: the
    // setters must sort them, so min stays at or below max.
    h.SetLookZone(0.9f, 0.2f);
    EXPECT_FLOAT_EQ(h.mfLookZoneMin, 0.2f);
    EXPECT_FLOAT_EQ(h.mfLookZoneMax, 0.9f);
    h.SetLookMaxSpeed(4.0f, 1.0f);
    EXPECT_FLOAT_EQ(h.mfTurnSpeedMin, 1.0f);
    EXPECT_FLOAT_EQ(h.mfTurnSpeedMax, 4.0f);
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(BXVector3(1, 0, 0), BXVector3(0, 1, 0));
    h.SetLookOri(ori);
    EXPECT_EQ(h.mvLookDir, ori.row[2]);
    EXPECT_EQ(h.mvLookUp, ori.row[1]);
    h.SetLookPos(BXVector3(1, 2, 3), BXVector3(0, 1, 0));
    EXPECT_EQ(h.muiTargetKind, MoveHelper::kTarget_Position);
}

// Runs UpdateLook until the remaining angle is 0 or the frames run out; the frames taken.
int MoveRunTurn(MoveHelper& h, float dt, int maxFrames) {
    // The first frame counts as 1, and -1 means the turn never finished, so callers can test for a
    // result above 0.
    for (int i = 1; i <= maxFrames; ++i) {
        if (h.UpdateLook(dt, 0x1234, false, false) == 0.0f) return i;
    }
    return -1;
}

TEST(MoveHelper, TurnsReachTheWantedDirectionInEveryMode) {
    struct Case {
        const char* name;
        uint32_t mode;
        BXVector3 look;
        bool opposite;
    };
    const Case cases[] = {
        {"rotate: a quarter turn", MoveHelper::kUpdate_Rotate, BXVector3(1, 0, 0), false},
        {"rotate: exactly opposite starts turning", MoveHelper::kUpdate_Rotate, BXVector3(0, 0, -1), true},
        {"quaternion: a quarter turn", MoveHelper::kUpdate_Quaternion, BXVector3(-1, 0, 0), false},
        {"axis: a quarter turn about y", MoveHelper::kUpdate_Axis, BXVector3(1, 0, 0), false},
        {"axis: the other side", MoveHelper::kUpdate_Axis, BXVector3(-1, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTableScope scope;
        MoveHelper h;
        h.mvTurnAxis = BXVector3(0, 1, 0);
        h.SetLookUpdate(c.mode);
        h.SetLookAt(c.look, BXVector3(0, 1, 0));
        // One frame is run by itself so the start of the turn can be checked. The threshold below
        // equals about 0.8 degrees, while full speed covers 180 / 30 = 6 degrees in a frame. The
        // opposite direction matters most here, because the cross product of the two vectors is
        // zero and gives no axis to turn about.
        h.UpdateLook(1.0f / 30.0f, 0x1234, false, false);
        const BXVector3 at1(gMoveObj.at);
        EXPECT_LT(at1.z, 1.0f - 1e-4f) << "turned on the first frame";
        // Mode 1 turns about the unnormalised cross product, so its last degrees close slowly
        // (about 45 s at the 5°/s minimum speed): the frames allowed cover that.
        const int frames = MoveRunTurn(h, 1.0f / 30.0f, 3000);
        EXPECT_GT(frames, 0);
        EXPECT_NEAR(MathUtil::Get3DVectorAngle(BXVector3(gMoveObj.at), c.look), 0.0f, 0.01f);
        EXPECT_NEAR(gMoveObj.up.y, 1.0f, 1e-3f) << "up stays up";
    }
}

TEST(MoveHelper, AlignedAxisIsLeftAndReportsZero) {
    MoveTableScope scope;
    MoveHelper h;
    // The wanted direction is about 0.0005 rad away from the current one, half of the 0.001 limit.
    // The object keeps its exact direction, but the write-back still happens once, through the
    // safe function because the last argument is true.
    h.SetLookAt(BXVector3(0.0005f, 0, 1), BXVector3(0, 1, 0));
    EXPECT_EQ(h.UpdateLook(1.0f / 30.0f, 0x1234, false, true), 0.0f);
    EXPECT_EQ(gMoveObj.at.z, 1.0f) << "within 0.001 rad: not turned";
    EXPECT_EQ(gMoveObj.safeSets, 1) << "safe write-back";
    EXPECT_EQ(gMoveObj.sets, 0);
}

TEST(MoveHelper, LookAtOwnPositionLooksAlongZ) {
    MoveTableScope scope;
    gMoveObj.pos = BUVector3(2, 0, 2);
    // The side row is set together with at so the frame stays consistent: up (0, 1, 0) crossed
    // with at (1, 0, 0) gives (0, 0, -1).
    gMoveObj.at = BUVector3(1, 0, 0);
    gMoveObj.side = BUVector3(0, 0, -1);
    MoveHelper h;
    // Target and object share one position, so their difference has no direction. The helper must
    // then fall back to +z instead of normalising a zero vector.
    h.SetLookPos(BXVector3(2, 0, 2), BXVector3(0, 1, 0));
    h.UpdateLook(0.1f, 0x1234, false, false);
    EXPECT_EQ(h.mvLookDir, BXVector3(0, 0, 1));
    EXPECT_EQ(h.mbChanged, 0);
    EXPECT_EQ(h.mvLastPos, BXVector3(2, 0, 2));
}

TEST(MoveHelper, TeleportTurnsAtOnceWithoutChangingTheHelper) {
    MoveTableScope scope;
    MoveHelper h;
    h.SetLookPos(BXVector3(0, 0, -5), BXVector3(0, 1, 0));
    // The object at the origin faces the target at z = -5 after this single call. mbChanged stays
    // 1, whereas UpdateLook clears it in the test above, so a later update still sees the new
    // target.
    h.TeleportLook(0x1234, false);
    EXPECT_NEAR(gMoveObj.at.z, -1.0f, 1e-6f);
    EXPECT_EQ(h.mbChanged, 1) << "the helper's own state stays";
}

TEST(DistanceHelper, ApproachDelayAndJump) {
    DistanceHelper d(10.0f, 2.0f);
    // The distance goes from 10 to 20 at 2 units per second, which is 1 unit per half-second
    // update. The tenth update arrives and returns false, so the loop body counts only nine; the
    // limit of 100 stops a helper that never arrives.
    d = 20.0f;
    int updates = 0;
    while (d.Update(0.5f) && updates < 100) ++updates;
    EXPECT_EQ(d.mfCurrent, 20.0f);
    EXPECT_EQ(updates, 9) << "active for ten half-second updates: the tenth reaches 20 and reports inactive";
    EXPECT_FALSE(d.Update(0.5f));

    DistanceHelper jump(1.0f, 0.0f);
    jump.mfWanted = 5.0f;
    EXPECT_FALSE(jump.Update(0.1f)) << "speed 0: at the wanted value at once";
    EXPECT_EQ(jump.mfCurrent, 5.0f);

    DistanceHelper delayed(4.0f, 0.0f);
    delayed.mfHoldTime = 0.5f;
    delayed.mfRest = 7.0f;
    // This update uses up the whole hold time, takes mfRest as the wanted value and already moves
    // in the same call: 4 + 3 * 0.5 = 5.5.
    EXPECT_TRUE(delayed.Update(0.5f));
    EXPECT_EQ(delayed.mfWanted, 7.0f);
    EXPECT_EQ(delayed.mfSpeed, 3.0f) << "a delayed change moves at 3 units per second when no speed was set";
    EXPECT_FLOAT_EQ(delayed.mfCurrent, 5.5f);
    delayed = 100.0f;
    EXPECT_EQ(delayed.mfWanted, 7.0f) << "ignored while the delayed change runs";
}

}  // namespace
