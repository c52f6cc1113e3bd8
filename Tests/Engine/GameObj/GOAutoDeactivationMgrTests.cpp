// Auto-deactivation: hysteresis around the deactivation distance, the field-of-view scale of
// a camera reference, messages 86 and 138 with the sphere-on-wall cache, the physics body's far
// flag, and the array's growth and shrinking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"

namespace {

// Objects are placed along x only, so the distance between two of them is simply the difference of
// their x values.
void Place(GOGameObj* o, float x) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(x, 0.0f, 0.0f));
    o->SetPos(m, false, true, false);
}

// Fixture around the world's auto-deactivation manager. A test gives objects their distances,
// names a reference object, moves it, and runs the object manager's Update, after which the flags
// and the recorded messages show what was switched. No reference is set by SetUp, so each test
// chooses when the distances start to count.
class GOAutoDeactivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RecorderLogic::Register();
        mpReference = MakeObj(0.0f);
    }
    // Drops the reference so that the manager does not go on measuring from this test's object.
    void TearDown() override { Ad().RemoveReferenceGameObject(); }

    static GOAutoDeactivationMgr& Ad() { return *gpGameObjMgrPtr->GetAutoDeactivationMgr(); }

    // A listed, running plain object at x.
    GOGameObj* MakeObj(float x) {
        GOGameObj* o = new GOGameObj(0, kGOType_GameObj);
        o->GetHandle();
        Place(o, x);
        o->SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(o);
        return o;
    }

    // Appends the payloads of message 86 sent to one object, in the order they were logged, and
    // returns how many it added. A payload that is not four bytes long is entered as 0.
    uint32_t Payloads86(GameObjHandle h, std::vector<uint32_t>* out) {
        uint32_t n = 0;
        for (const auto& r : test::RecorderLogic::Log()) {
            if (r.uiMessage != kMsg_AutoDeactivationChanged || r.hTarget != h) continue;
            uint32_t v = 0;
            if (r.payload.size() == 4) std::memcpy(&v, r.payload.data(), 4);
            out->push_back(v);
            ++n;
        }
        return n;
    }

    test::LogicTestEnv mEnv;
    GOGameObj* mpReference = nullptr;
};

TEST_F(GOAutoDeactivationTest, HysteresisAroundTheDistance) {
    // The object stays at 0; the reference walks; distance 20, margin 5.
    struct Case {
        const char* name;
        float referenceX;
        bool inRange;  // after the update
    };
    // The order matters, because one object runs through all the cases and each starts from the
    // state the last one left. That is why 24 is in, coming from 20, while 22 is out, coming from
    // 25.5.
    const Case cases[] = {
        {"at the distance: in", 20.0f, true},
        {"between distance and distance + 5: stays in", 24.0f, true},
        {"exactly distance + 5: stays in", 25.0f, true},
        {"beyond distance + 5: out", 25.5f, false},
        {"back between: stays out", 22.0f, false},
        {"just beyond the distance: stays out", 20.01f, false},
        {"at the distance: back in", 20.0f, true},
        {"far away: out", 100.0f, false},
        {"near: in", 0.0f, true},
    };
    GOGameObj* o = mEnv.MakeObject("Watched", "RecorderLogic");
    Place(o, 0.0f);
    o->SetDeactivableDistances(GODeactivableDistances{20.0f, 0.0f});
    Ad().SetReferenceGameObject(mpReference);
    // Cleared after the setup, so that only messages caused by the walk are compared.
    test::RecorderLogic::Log().clear();
    std::vector<uint32_t> expected;
    bool was = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(mpReference, c.referenceX);
        gpGameObjMgrPtr->Update(1.0f / 30.0f);
        EXPECT_EQ((o->GetFlags() & kGOFlag_InRange) != 0, c.inRange);
        EXPECT_TRUE(o->GetFlags() & kGOFlag_Active) << "switching off by distance keeps the active bit";
        EXPECT_EQ(o->IsRunning(), c.inRange);
        EXPECT_EQ((o->GetFlags() & kGOFlag_Registered) != 0, c.inRange);
        // A message is due only when the state changes. The walk changes it at 25.5, 20, 100 and
        // 0, which gives the payloads 0, 1, 0, 1.
        if (c.inRange != was) expected.push_back(c.inRange ? 1u : 0u);
        was = c.inRange;
    }
    std::vector<uint32_t> payloads;
    Payloads86(o->GetHandle(), &payloads);
    EXPECT_EQ(payloads, expected) << "message 86: 0 when switched off, 1 when back";
}

TEST_F(GOAutoDeactivationTest, ObjectsSwitchedOffByCodeStayOff) {
    GOGameObj* o = MakeObj(0.0f);
    o->SetDeactivableDistances(GODeactivableDistances{20.0f, 0.0f});
    // Switching off by code clears the active bit, which switching off by distance leaves set.
    // That bit tells the two apart when the reference comes back.
    o->DeActivate(false);
    Ad().SetReferenceGameObject(mpReference);
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_FALSE(o->IsRunning());
    // A full trip out of range and back gives the manager its chance to switch the object on by
    // mistake.
    Place(mpReference, 100.0f);
    gpGameObjMgrPtr->Update(0.0f);
    Place(mpReference, 0.0f);
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_FALSE(o->GetFlags() & kGOFlag_Active);
    EXPECT_FALSE(o->IsRunning()) << "not switched on by distance";
    EXPECT_TRUE(Ad().Contains(o)) << "the entry stays";
}

TEST_F(GOAutoDeactivationTest, CameraReferenceScalesDistancesByHalfFieldOfView) {
    struct Case {
        const char* name;
        float fov;
        float objectX;
        bool inRange;
    };
    // tan(fov/2): pi/2 -> 1, pi/3 -> 0.577, 2.0 -> 1.557. Distance 20: out beyond 25 scaled.
    const Case cases[] = {
        {"right angle: plain distances, 30 is out", 1.5707964f, 30.0f, false},
        {"right angle: 25 stays in", 1.5707964f, 25.0f, true},
        {"narrow lens: 40 x 0.577 = 23 stays in", 1.0471976f, 40.0f, true},
        {"narrow lens: 44 x 0.577 = 25.4 is out", 1.0471976f, 44.0f, false},
        {"wide lens: 17 x 1.557 = 26.5 is out", 2.0f, 17.0f, false},
        {"wide lens: 16 x 1.557 = 24.9 stays in", 2.0f, 16.0f, true},
    };
    GOCamera::StaticInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* camera = new GOCamera(0);
        camera->GetHandle();
        camera->SetFieldOfView(c.fov);
        camera->SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(camera);
        GOGameObj* o = MakeObj(c.objectX);
        o->SetDeactivableDistances(GODeactivableDistances{20.0f, 0.0f});
        // The camera is never moved, so the object's x is the distance before scaling. The field
        // of view scales that distance, and the limits of 20 and 25 stay as they are.
        Ad().SetReferenceGameObject(camera);
        gpGameObjMgrPtr->Update(0.0f);
        EXPECT_EQ(o->IsRunning(), c.inRange);
        // Both objects are killed, and one more update lets the kill pass remove them before the
        // next case builds its own pair.
        o->Kill();
        camera->Kill();
        gpGameObjMgrPtr->Update(0.0f);
    }
}

// Leaving the range takes the object out of the cache silently; coming back asks its logic for the
// parameters through message 138 and enters it again.
TEST_F(GOAutoDeactivationTest, SphereOnWallObjectsLeaveAndRejoinTheCache) {
    GOGameObj* o = mEnv.MakeObject("Climber", "RecorderLogic");
    Place(o, 0.0f);
    o->SetFlags(o->GetFlags() | kGOFlag_SphereOnWall);
    o->SetDeactivableDistances(GODeactivableDistances{10.0f, 0.0f});
    Ad().SetReferenceGameObject(mpReference);
    test::RecorderLogic::Log().clear();
    // The limit is 10 plus the margin of 5, so 50 is well outside and 5 is well inside.
    Place(mpReference, 50.0f);
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_EQ(gpSphereOnWallObjs->Find(o), nullptr);
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_SphereOnWallParams), 0);
    Place(mpReference, 5.0f);
    gpGameObjMgrPtr->Update(0.0f);
    ASSERT_EQ(test::RecorderLogic::Count(kMsg_SphereOnWallParams), 1);
    for (const auto& r : test::RecorderLogic::Log()) {
        if (r.uiMessage != kMsg_SphereOnWallParams) continue;
        ASSERT_EQ(r.payload.size(), 8u);
        uint32_t words[2];
        std::memcpy(words, r.payload.data(), 8);
        // The message offers these two words as defaults. The logic here leaves them alone, so the
        // first one turns up as the collision mask of the new cache entry.
        EXPECT_EQ(words[0], 0x00010001u);
        EXPECT_EQ(words[1], 0xFFFFFFFFu);
    }
    const ObjEnvPrimCache::ObjEnvPrimEntry* e = gpSphereOnWallObjs->Find(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mMaterial.mAttrib.uiCollisionMask, 0x00010001u);
    // A second departure checks that an entry made on return can be removed like the first one.
    Place(mpReference, 50.0f);
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_EQ(gpSphereOnWallObjs->Find(o), nullptr);
}

TEST_F(GOAutoDeactivationTest, PhysicsDistanceMarksTheBodyFar) {
    struct Case {
        const char* name;
        float referenceX;
        bool far;
    };
    // These cases also build on each other: 14 and 12 both lie between the limits, yet one is near
    // and the other far, because each keeps the state before it.
    const Case cases[] = {
        {"within", 8.0f, false},
        {"between 10 and 15: unchanged", 14.0f, false},
        {"beyond 15: far", 15.5f, true},
        {"between again: still far", 12.0f, true},
        {"at 10: near", 10.0f, false},
    };
    GOGameObj* o = MakeObj(0.0f);
    auto* body = new PSRigidBodyGO;
    o->SetPhysic(body);
    EXPECT_EQ(body->GetOwner(), o);
    // The first distance switches the object, the second only marks its body. Zero in the first
    // means never, so the object keeps running even at 15.5.
    o->SetDeactivableDistances(GODeactivableDistances{0.0f, 10.0f});
    Ad().SetReferenceGameObject(mpReference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(mpReference, c.referenceX);
        gpGameObjMgrPtr->Update(0.0f);
        EXPECT_EQ((body->GetEntityFlags() & PSRigidBodyGO::kEntityFlag_Far) != 0, c.far);
        EXPECT_TRUE(o->IsRunning()) << "a deactivation distance of never keeps the object on";
    }
}

TEST_F(GOAutoDeactivationTest, WithoutAReferenceNothingSwitches) {
    GOGameObj* o = MakeObj(100.0f);
    // At x 100 with a distance of 1, a measurement from a reference at the origin would switch
    // this object off, so staying on shows that none was made.
    o->SetDeactivableDistances(GODeactivableDistances{1.0f, 0.0f});
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_TRUE(o->IsRunning());
    Ad().SetReferenceGameObject(mpReference);
    mpReference->Kill();
    gpGameObjMgrPtr->Update(0.0f);  // the kill pass runs at its end
    gpGameObjMgrPtr->Update(0.0f);
    EXPECT_TRUE(o->IsRunning()) << "a reference that no longer resolves switches nothing";
}

// Uses a manager of its own, so that the world's objects do not enter the counts. The capacity
// starts at 500, grows in steps of 32 and never falls below 500 here.
TEST_F(GOAutoDeactivationTest, ArrayGrowsByItsStepAndShrinksBack) {
    GOAutoDeactivationMgr ad;
    std::vector<GOGameObj*> objects;
    for (uint32_t i = 0; i < 501; ++i) objects.push_back(new GOGameObj(i, kGOType_GameObj));
    for (uint32_t i = 0; i < 500; ++i) ASSERT_TRUE(ad.AddDeactivableGameObject(objects[i]));
    EXPECT_EQ(ad.GetCapacity(), 500u);
    ASSERT_TRUE(ad.AddDeactivableGameObject(objects[500]));
    EXPECT_EQ(ad.GetCapacity(), 532u) << "the 501st grows the array by 32";
    // Adding a listed object again succeeds without a second entry, so the count stays at 501.
    EXPECT_TRUE(ad.AddDeactivableGameObject(objects[3])) << "present: only restarted";
    EXPECT_EQ(ad.GetCount(), 501u);
    ad.RemoveDeactivableGameObject(objects[0]);
    // Count and capacity are read after an update has followed the removal, so the test does not
    // say when before that the entry goes.
    ad.Update(0.0f);
    EXPECT_EQ(ad.GetCount(), 500u);
    EXPECT_EQ(ad.GetCapacity(), 500u) << "500 left: back to the minimum";
    EXPECT_FALSE(ad.Contains(objects[0]));
    EXPECT_TRUE(ad.Contains(objects[500]));
    for (GOGameObj* o : objects) delete o;
}

}  // namespace
