// The physics utility: the floor test, the ballistic launch direction (with its degenerate
// inputs), the ray record, the order of collision-flag edits, the module records, the throw
// impulse, and a launch flown by the real physics world landing on its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Tests/Engine/Physic/PhysicsTestWorld.h"

namespace {

// Works in both directions: the fakes write here what the utility passed them, and primitives,
// hasPhysic, killed and radius are the answers a test can set before a call.
struct PhysicSeen {
    std::vector<std::string> ops;
    PSRayIntersectionIn ray;
    PSPhysicParams params;
    std::vector<uint8_t> module;
    BUVector3 impulse, point;
    uint32_t impulseFlags = 0, pointFlags = 0;
    // With two primitives the valid indexes are 0 and 1.
    uint32_t primitives = 2;
    bool hasPhysic = true;
    bool killed = false;
    float radius = 1.0f;
};
// Global because the API tables hold plain function pointers, which cannot carry a test's own
// state. PhysicTablesScope resets it for each test.
PhysicSeen gPhys;

// Each fake logs its name, the primitive index and the flags in decimal, so flags 0x20 on
// primitive 0 read "ColPrimFlagsAdd 0 32". The shared list keeps the order across all the
// functions.
#define PHYS_OP(name)                                                                     \
    void PhysFake##name(GameObjHandle, GetObjParams*, uint32_t index, uint32_t flags) {   \
        gPhys.ops.push_back(std::string(#name) + " " + std::to_string(index) + " " + std::to_string(flags)); \
    }
PHYS_OP(ColPrimFlagsAdd)
PHYS_OP(ColPrimFlagsRemove)
PHYS_OP(ColPrimCollisionFlagsObjAdd)
PHYS_OP(ColPrimCollisionFlagsObjRemove)
PHYS_OP(ColPrimNoCRFlagsObjAdd)
PHYS_OP(ColPrimNoCRFlagsObjRemove)
PHYS_OP(ColPrimCollisionFlagsEnvAdd)
PHYS_OP(ColPrimCollisionFlagsEnvRemove)
PHYS_OP(ColPrimNoCRFlagsEnvAdd)
PHYS_OP(ColPrimNoCRFlagsEnvRemove)
PHYS_OP(ColPrimDisableCollisionFlagsAdd)
PHYS_OP(ColPrimDisableCollisionFlagsRemove)
#undef PHYS_OP

uint32_t PhysFakeNb(GameObjHandle, GetObjParams*) { return gPhys.primitives; }
bool PhysFakeHas(GameObjHandle, GetObjParams*) { return gPhys.hasPhysic; }
bool PhysFakeKilled(GameObjHandle, GetObjParams*) { return gPhys.killed; }
// A fixed handle unlike the ones the tests pass in, so finding it in a record proves that the
// utility looked the handle up here.
GameObjHandle PhysFakeGetGameObj(GameObjHandle, GetObjParams*) { return 0x00ABCDEFu; }
// Keeps the request and leaves the output alone; the 2 is there to be recognised as Raycast's own
// result.
uint32_t PhysFakeRay(const PSRayIntersectionIn& in, PSRayIntersectionOut&) {
    gPhys.ray = in;
    return 2;
}
void PhysFakeGetParams(GameObjHandle, GetObjParams*, PSPhysicParams& p) {
    p = PSPhysicParams();
    // A value the tests do not set themselves, so it survives only if the caller reads the
    // parameters before writing them back.
    p.fFriction = 0.25f;
}
void PhysFakeSetParams(GameObjHandle h, GetObjParams*, const PSPhysicParams& p) {
    EXPECT_EQ(h, kGameObjHandle_Self);
    gPhys.params = p;
}
// Answers with flags 0x6 at each call, whatever was written before. Bit 0 is clear and two others
// are set, so a caller that touches more than bit 0 is noticed. The buffer must have room for a
// whole PSMoveByAnimationParams.
void PhysFakeModuleGet(uint32_t, void* p) {
    PSMoveByAnimationParams r;
    r.uiFlags = 0x6;
    std::memcpy(p, &r, sizeof r);
}
void PhysFakeModuleSet(uint32_t, const void* p) {
    uint32_t size;
    // Module records carry their own byte size in the second word, after the tag, so records of
    // different types can be captured here without knowing which one it is.
    std::memcpy(&size, static_cast<const uint8_t*>(p) + 4, 4);
    gPhys.module.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
}
void PhysFakeImpulse(GameObjHandle, GetObjParams*, const BUVector3& impulse, uint32_t fi, const BUVector3* point,
                     uint32_t fp) {
    gPhys.impulse = impulse;
    gPhys.impulseFlags = fi;
    // A missing point is noted as (99, 99, 99), which cannot be mistaken for a real point at the
    // origin.
    gPhys.point = point ? *point : BUVector3(99, 99, 99);
    gPhys.pointFlags = fp;
}
void PhysFakeBSphere(GameObjHandle, GetObjParams*, BUVector3* c, float* r) {
    if (c) *c = BUVector3(0, 0, 0);
    if (r) *r = gPhys.radius;
}
// Axes equal to the world's and a position of (10, 0, 0), so going from local to world space is
// just adding 10 to x. Each output may be null.
void PhysFakeGetPos(GameObjHandle, GetObjParams*, BUVector3* x, BUVector3* y, BUVector3* z, BUVector3* p) {
    if (x) *x = BUVector3(1, 0, 0);
    if (y) *y = BUVector3(0, 1, 0);
    if (z) *z = BUVector3(0, 0, 1);
    if (p) *p = BUVector3(10, 0, 0);
}
// In local space; with the position above, the centre of mass lies at (10, 0.5, 0) in the world.
void PhysFakeCom(GameObjHandle, GetObjParams*, BUVector3& c) { c = BUVector3(0, 0.5f, 0); }

// Swaps the three global API tables for fakes as long as it lives. The globals point into this
// object, so it must outlive each call into the utility; it is the first local of the tests that
// use it.
class PhysicTablesScope {
public:
    // The real tables are saved in the initialiser list, before the body redirects the globals.
    PhysicTablesScope() : mpPhys(gpAPIPhysic), mpObj(gpAPIGameObj), mp3d(gpAPI3dObj) {
        // Entries that get no fake stay null, so a call to one of them stops the test instead of
        // reaching the engine.
        std::memset(&mPhys, 0, sizeof mPhys);
        std::memset(&mObj, 0, sizeof mObj);
        std::memset(&m3d, 0, sizeof m3d);
// The semicolon is part of the macro, which lets the uses below stand side by side.
#define PHYS_SET(name) mPhys.name = &PhysFake##name;
        PHYS_SET(ColPrimFlagsAdd) PHYS_SET(ColPrimFlagsRemove) PHYS_SET(ColPrimCollisionFlagsObjAdd)
        PHYS_SET(ColPrimCollisionFlagsObjRemove) PHYS_SET(ColPrimNoCRFlagsObjAdd) PHYS_SET(ColPrimNoCRFlagsObjRemove)
        PHYS_SET(ColPrimCollisionFlagsEnvAdd) PHYS_SET(ColPrimCollisionFlagsEnvRemove) PHYS_SET(ColPrimNoCRFlagsEnvAdd)
        PHYS_SET(ColPrimNoCRFlagsEnvRemove) PHYS_SET(ColPrimDisableCollisionFlagsAdd)
        PHYS_SET(ColPrimDisableCollisionFlagsRemove)
#undef PHYS_SET
        mPhys.ColPrimGetNb = &PhysFakeNb;
        mPhys.RayIntersect = &PhysFakeRay;
        mPhys.GetPhysicParams = &PhysFakeGetParams;
        mPhys.SetPhysicParams = &PhysFakeSetParams;
        mPhys.ModuleGetParams = &PhysFakeModuleGet;
        mPhys.ModuleSetParams = &PhysFakeModuleSet;
        mPhys.ApplyImpulse = &PhysFakeImpulse;
        mPhys.GetCenterOfMassLocal = &PhysFakeCom;
        mObj.HasPhysic = &PhysFakeHas;
        mObj.IsKilled = &PhysFakeKilled;
        mObj.GetGameObj = &PhysFakeGetGameObj;
        mObj.GetPos = &PhysFakeGetPos;
        m3d.GetBSphere = &PhysFakeBSphere;
        gpAPIPhysic = &mPhys;
        gpAPIGameObj = &mObj;
        gpAPI3dObj = &m3d;
        // Each scope starts with an empty log and the default answers, so nothing carries over
        // from the test before.
        gPhys = PhysicSeen();
    }
    // Puts the real tables back even when an ASSERT leaves the test early, since the destructor
    // runs on return as well.
    ~PhysicTablesScope() {
        gpAPIPhysic = mpPhys;
        gpAPIGameObj = mpObj;
        gpAPI3dObj = mp3d;
    }

private:
    APIPhysic* mpPhys;
    APIGameObj* mpObj;
    API3dObj* mp3d;
    APIPhysic mPhys;
    APIGameObj mObj;
    API3dObj m3d;
};

TEST(PhysicUtil, FloorTest) {
    struct Case {
        const char* name;
        BXVector3 normal;
        // Null means the world's Y axis; otherwise the normal is measured against the given
        // direction.
        const BXVector3* up;
        bool expected;
    };
    static const BXVector3 side(1, 0, 0);
    // The two values near 0.6 fix the limit. The downward normal shows that the sign counts, and
    // the last two cases that a given up replaces Y: (1, 0, 0) lies along it, (0, 1, 0) is at
    // right angles to it.
    const Case cases[] = {
        {"0.6 is not a floor", BXVector3(0, 0.6f, 0), nullptr, false},
        {"0.61 is a floor", BXVector3(0, 0.61f, 0), nullptr, true},
        {"a downward normal", BXVector3(0, -1, 0), nullptr, false},
        {"against a given up", BXVector3(1, 0, 0), &side, true},
        {"a wall against a given up", BXVector3(0, 1, 0), &side, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhysicUtil::IsFloor(c.normal, c.up), c.expected);
    }
}

TEST(PhysicUtil, IdealVelocityForFixedSpeed) {
    // Gravity of 10 keeps the numbers easy to check by hand.
    const BXVector3 g(0, -10, 0);
    struct Case {
        const char* name;
        BXVector3 to;
        float speed;
        BXVector3 gravity;
        // preferShort picks between the two flights that can reach one target. A zero vector is
        // the answer when there is no launch to offer.
        bool preferShort, requireTwo;
        BXVector3 expected;
    };
    // For the target 10 below at speed 10, straight down takes 0.73 s and straight up first 2.73
    // s. Level range is at most speed² / g = 100 / 10 = 10, so 100 away has no solution and 10
    // away has just the 45 degree one.
    const Case cases[] = {
        {"10 below, short flight: straight down", BXVector3(0, -10, 0), 10, g, true, false, BXVector3(0, -1, 0)},
        {"10 below, long flight: straight up first", BXVector3(0, -10, 0), 10, g, false, false, BXVector3(0, 1, 0)},
        {"too slow to reach", BXVector3(100, 0, 0), 10, g, true, false, BXVector3(0, 0, 0)},
        {"zero speed", BXVector3(5, 0, 0), 0, g, true, false, BXVector3(0, 0, 0)},
        {"zero gravity", BXVector3(5, 0, 0), 10, BXVector3(0, 0, 0), true, false, BXVector3(0, 0, 0)},
        {"at the start: no flight time", BXVector3(0, 0, 0), 10, g, true, true, BXVector3(0, 0, 0)},
        {"level 10 m at 10 m/s: 45 degrees", BXVector3(10, 0, 0), 10, g, true, false,
         BXVector3(0.70710677f, 0.70710677f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BXVector3 v =
            PhysicUtil::GetIdealVelocityForFixedSpeed(BXVector3(0, 0, 0), c.to, c.speed, c.gravity, c.preferShort,
                                                      c.requireTwo);
        // The tolerance leaves room for the 45 degree case: at the limit of the range the two
        // solutions meet, and there a tiny rounding error moves the direction noticeably.
        EXPECT_NEAR(v.x, c.expected.x, 2e-3f);
        EXPECT_NEAR(v.y, c.expected.y, 2e-3f);
        EXPECT_NEAR(v.z, c.expected.z, 2e-3f);
    }
    // Any solution is a unit direction, and both flights of one target differ.
    const BXVector3 lo = PhysicUtil::GetIdealVelocityForFixedSpeed(BXVector3(0, 1, 0), BXVector3(6, 0, 3), 12, g,
                                                                   true, true);
    const BXVector3 hi = PhysicUtil::GetIdealVelocityForFixedSpeed(BXVector3(0, 1, 0), BXVector3(6, 0, 3), 12, g,
                                                                   false, true);
    EXPECT_NEAR(lo.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(hi.Length(), 1.0f, 1e-4f);
    // The longer flight is the steeper one, so its direction has the larger y.
    EXPECT_LT(lo.y, hi.y);
}

// The launch flown by the physics world itself (gravity (0, -10, 0), 60 steps a second): the
// body passes within half a unit of the target.
TEST(PhysicUtil, BallisticLaunchLandsOnTargetInThePhysicsWorld) {
    struct Case {
        const char* name;
        BXVector3 from, to;
        float speed;
        bool preferShort;
    };
    const Case cases[] = {
        {"short throw onto a crate target", BXVector3(0, 1, 0), BXVector3(6, 0.5f, 3), 9.0f, true},
        {"lob over the same distance", BXVector3(0, 1, 0), BXVector3(6, 0.5f, 3), 9.0f, false},
        {"throw up onto a ledge", BXVector3(0, 0.5f, 0), BXVector3(-4, 3, 2), 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so the body of an earlier throw cannot get in the way.
        test::PhysicsTestWorld world;
        PSRigidBodyGO* body = world.Box(c.from);
        const BXVector3 dir =
            PhysicUtil::GetIdealVelocityForFixedSpeed(c.from, c.to, c.speed, BXVector3(0, -10, 0), c.preferShort, false);
        // A solution has length 1 and a failure length 0. Without this stop a failed solve would
        // merely drop the box and be reported as a miss.
        ASSERT_GT(dir.SquaredLength(), 0.5f);
        // The direction is a unit vector, so it has to be scaled by the same speed the solver was
        // given.
        body->SetLinearVelocity(dir * c.speed);
        float best = 1e9f;
        // 600 steps are 10 s, ample for the slowest case here: the lob needs about 1.7 s.
        for (int f = 0; f < 600; ++f) {
            world.Mgr().Update(1.0f / 60.0f);
            const BXVector3 p(body->GetPosition());
            // The closest approach is kept because the body moves in steps and seldom stops
            // exactly on the target. At 9 units a second a step covers 0.15, well inside the 0.5
            // allowed.
            best = std::fmin(best, (p - c.to).Length());
        }
        EXPECT_LT(best, 0.5f);
    }
}

TEST(PhysicUtil, RaycastRecord) {
    PhysicTablesScope scope;
    PSRayIntersectionOut out;
    // The masks and flags all have different values, so two arguments swapped on the way into the
    // record would show.
    EXPECT_EQ(PhysicUtil::Raycast(BXVector3(1, 2, 3), BXVector3(0, -5, 0), 0.25f, 0x11, 0x22, kGameObjHandle_Self,
                                  out, 0x4, 0x55, 0x66),
              2u);
    const PSRayIntersectionIn& r = gPhys.ray;
    EXPECT_EQ(r.uiTag, 0x4E3F0003u);
    // The size belongs to the record's layout: a field added to or taken from the structure
    // changes it.
    EXPECT_EQ(r.uiSize, 76u);
    EXPECT_EQ(r.vOrigin, BUVector3(1, 2, 3));
    EXPECT_EQ(r.vDelta, BUVector3(0, -5, 0));
    EXPECT_EQ(r.fRadius, 0.25f);
    EXPECT_EQ(r.uiFlags, 0x4u);
    EXPECT_EQ(r.uiObjMask, 0x11u);
    EXPECT_EQ(r.uiEnvMask, 0x22u);
    EXPECT_EQ(r.uiExcludedMask, 0x55u);
    EXPECT_EQ(r.uiEnvExcludedMask, 0x66u);
    EXPECT_EQ(r.hIgnored, 0x00ABCDEFu) << "the caller's real handle";
    EXPECT_EQ(r.hRequester, 0x00ABCDEFu) << "in both handle fields";
    EXPECT_EQ(r.uiDisableMask, 0u) << "constructor value";
}

TEST(PhysicUtil, CollisionFlagEditsInOrder) {
    PhysicTablesScope scope;
    // Each field gets its own number, so a log entry tells which field it came from as well as
    // which function was called.
    SetAllObjColPrimData d;
    d.uiFlagsAdd = 1;
    d.uiFlagsRemove = 2;
    d.uiColObjAdd = 3;
    d.uiColObjRemove = 4;
    d.uiNoCRObjAdd = 5;
    d.uiNoCRObjRemove = 6;
    d.uiColEnvAdd = 7;
    d.uiColEnvRemove = 8;
    d.uiNoCREnvAdd = 9;
    d.uiNoCREnvRemove = 10;
    d.uiDisableColAdd = 11;
    d.uiDisableColRemove = 0;  // zero: no call
    // Index 1 rather than 0, so that an index left at zero would be seen in the log.
    PhysicUtil::SetObjColPrim(0x10, nullptr, 1, &d);
    // Within each pair the remove comes before the add, so a flag named in both ends up set.
    // Eleven entries for twelve fields, as the zero one makes no call.
    const std::vector<std::string> expected = {
        "ColPrimCollisionFlagsObjRemove 1 4", "ColPrimCollisionFlagsEnvRemove 1 8", "ColPrimCollisionFlagsObjAdd 1 3",
        "ColPrimCollisionFlagsEnvAdd 1 7",    "ColPrimFlagsRemove 1 2",             "ColPrimFlagsAdd 1 1",
        "ColPrimNoCRFlagsObjRemove 1 6",      "ColPrimNoCRFlagsEnvRemove 1 10",     "ColPrimNoCRFlagsObjAdd 1 5",
        "ColPrimNoCRFlagsEnvAdd 1 9",         "ColPrimDisableCollisionFlagsAdd 1 11"};
    EXPECT_EQ(gPhys.ops, expected);

    struct Case {
        const char* name;
        GameObjHandle object;
        uint32_t index;
        bool killed, hasPhysic;
    };
    // Each case breaks one condition and leaves the others good, so a refusal can have only that
    // cause. Index 2 equals the count and is the first one out of range.
    const Case refused[] = {
        {"index equal to the count", 0x10, 2, false, true},
        {"no object", kInvalidGameObjHandle, 0, false, true},
        {"killed", 0x10, 0, true, true},
        {"no physics", 0x10, 0, false, false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        gPhys.ops.clear();
        gPhys.killed = c.killed;
        gPhys.hasPhysic = c.hasPhysic;
        PhysicUtil::SetObjColPrim(c.object, nullptr, c.index, &d);
        EXPECT_TRUE(gPhys.ops.empty());
    }
    // The refused cases leave killed and hasPhysic changed in the global, so they are set back
    // before the next calls.
    gPhys.killed = false;
    gPhys.hasPhysic = true;
    gPhys.ops.clear();
    // A freshly made record asks for no edits, so the one field set here gives one call for each
    // primitive.
    SetAllObjColPrimData one;
    one.uiFlagsAdd = 0x20;
    PhysicUtil::SetAllObjColPrim(0x10, nullptr, &one);
    EXPECT_EQ(gPhys.ops, (std::vector<std::string>{"ColPrimFlagsAdd 0 32", "ColPrimFlagsAdd 1 32"}));
    gPhys.ops.clear();
    // An object without primitives gives the loop nothing to visit, so the same record now makes
    // no call.
    gPhys.primitives = 0;
    PhysicUtil::SetAllObjColPrim(0x10, nullptr, &one);
    EXPECT_TRUE(gPhys.ops.empty()) << "no primitives";
}

TEST(PhysicUtil, GravityAndModuleRecords) {
    PhysicTablesScope scope;
    // Setting gravity is a read, a change and a write back: the friction of 0.25 comes from the
    // fake's read and must arrive in the write.
    PhysicUtil::SetGravity(0, -20, 1);
    EXPECT_EQ(gPhys.params.vGravity, BUVector3(0, -20, 1));
    EXPECT_EQ(gPhys.params.fFriction, 0.25f) << "the rest read back unchanged";

    const BXVector3 offset(0, 1, 0);
    PhysicUtil::SetFollowPositionParams(3, BXVector3(4, 5, 6));
    // Stops the test on a wrong size, because the copy below reads 32 bytes from the captured
    // vector.
    ASSERT_EQ(gPhys.module.size(), 32u);
    PSFollowPositionParams f;
    std::memcpy(&f, gPhys.module.data(), 32);
    EXPECT_EQ(f.uiTag, 0x4E3F000Eu);
    EXPECT_EQ(f.vTarget, BUVector3(4, 5, 6));
    EXPECT_EQ(f.vDirection, BUVector3(0, 0, 0)) << "offset zero when not given";
    PhysicUtil::SetFollowPositionParams(3, BXVector3(4, 5, 6), &offset);
    std::memcpy(&f, gPhys.module.data(), 32);
    EXPECT_EQ(f.vDirection, BUVector3(0, 1, 0));

    const BXVector3 first(1, 2, 3);
    // Bit 0 follows the bool: 0x6 read plus bit 0 gives 0x7.
    PhysicUtil::SetMoveByAnimationParams(4, true, &first, nullptr);
    ASSERT_EQ(gPhys.module.size(), 84u);
    PSMoveByAnimationParams m;
    std::memcpy(&m, gPhys.module.data(), 84);
    EXPECT_EQ(m.uiFlags, 0x7u) << "bit 0 set, the other bits as read";
    EXPECT_EQ(m.vLinearOffset, BUVector3(1, 2, 3));
    EXPECT_EQ(m.vLinearScale, BUVector3(1, 1, 1));
    // The fake answers 0x6 again, not the 0x7 just written, so with bit 0 off the flags stay 0x6.
    PhysicUtil::SetMoveByAnimationParams(4, false);
    std::memcpy(&m, gPhys.module.data(), 84);
    EXPECT_EQ(m.uiFlags, 0x6u);
    // Either velocity may be null; the angular one is left out here and is written as zero.
    PhysicUtil::SetMoveByAnimResidualVelocity(4, &first, nullptr);
    std::memcpy(&m, gPhys.module.data(), 84);
    EXPECT_EQ(m.vResidualLinear, BUVector3(1, 2, 3));
    EXPECT_EQ(m.vResidualAngular, BUVector3(0, 0, 0));
}

TEST(PhysicUtil, ThrowImpulse) {
    PhysicTablesScope scope;
    struct Case {
        const char* name;
        bool point, spin;
        BXVector3 pointAt;
        BXVector3 expectedPoint;
    };
    // Radius 1, object at (10, 0, 0) with world axes and its centre of mass 0.5 above it: the
    // impulse goes in at a world point (pointFlags bit 0 clear), the centre of mass plus the
    // offset.
    const Case cases[] = {
        {"no point: at the centre of mass", false, false, BXVector3(), BXVector3(10, 0.5f, 0)},
        {"a point relative to the centre of mass", true, false, BXVector3(11, 0.5f, 0), BXVector3(11, 0.5f, 0)},
        {"spin without a point: behind the centre", false, true, BXVector3(), BXVector3(9.95f, 0.5f, 0)},
        {"spin with a point far enough: kept", true, true, BXVector3(11, 0.5f, 0), BXVector3(11, 0.5f, 0)},
    };
    const BXVector3 axis(0, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The impulse is the direction times the strength, (1, 0, 0) * 5, and is the same with or
        // without a point or spin.
        PhysicUtil::ThrowObj(0x10, BXVector3(1, 0, 0), 5.0f, c.point ? &c.pointAt : nullptr, c.spin ? &axis : nullptr);
        EXPECT_EQ(gPhys.impulse, BUVector3(5, 0, 0));
        EXPECT_EQ(gPhys.impulseFlags, 2u);
        EXPECT_EQ(gPhys.pointFlags, 2u);
        EXPECT_NEAR(gPhys.point.x, c.expectedPoint.x, 1e-6f);
        EXPECT_NEAR(gPhys.point.y, c.expectedPoint.y, 1e-6f);
        EXPECT_NEAR(gPhys.point.z, c.expectedPoint.z, 1e-6f);
    }
    // With radius 0 the offset is nothing, so the point is the plain centre of mass. The exact
    // comparison below would also fail on a NaN from a division by zero.
    gPhys.radius = 0.0f;
    PhysicUtil::ThrowObj(0x10, BXVector3(1, 0, 0), 5.0f, nullptr, &axis);
    EXPECT_EQ(gPhys.point, BUVector3(10, 0.5f, 0)) << "a zero radius spins nothing and divides by nothing";
}

}  // namespace
