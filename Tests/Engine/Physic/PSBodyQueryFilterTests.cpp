// The body filters of the world's ray and sphere-cast queries (disabled bodies, dying owners,
// the environment-physics query flag, bodies moved since their data were computed) and the
// sphere-cast hit message, all through the ray-cast manager.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace {

// The translation sits in row 3 of the matrix; the rest stays identity, so objects are moved but
// never turned.
BUMatrix At(const BUVector3& p) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, p);
    return m;
}

// A unit box body owned by an object at the origin, registered in the world.
struct OwnedBox {
    // The shape and mass are set up before the body is attached, and the object is placed before
    // the body is registered. The activation state comes last, so that the body is active whatever
    // the earlier calls did to it. The half extents of 0.5 make the box span -0.5 to 0.5 on each
    // axis.
    OwnedBox(test::LogicTestEnv& env, tools::RaycastWorld& w, const char* name, const std::string& logic = "") {
        obj = env.MakeObject(name, logic);
        body = new PSRigidBodyGO;
        body->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        PSPhysicParams p;
        body->SetPhysicParams(&p);
        body->InitMassFromPrimitives();
        obj->SetPhysic(body);
        obj->SetPos(At(BUVector3(0.0f, 0.0f, 0.0f)), true, true, false);
        w.Physics().Register(static_cast<PSCollidable*>(body), true);
        body->OverrideActivationState(kPSActivationState_Active);
    }
    // Detaches the body from its object, which belongs to the environment and lives on. The tests
    // declare the box after the world, so this runs while the world still exists.
    ~OwnedBox() { obj->SetPhysic(nullptr); }
    GOGameObj* obj;
    PSRigidBodyGO* body;
};

// The delta is the whole segment, not a unit direction: from z = -5 with a delta of 10 the ray
// ends at z = 5. Only an object hit counts as true; any other result reads as a miss.
bool RayHits(tools::RaycastWorld& w, const BUVector3& o, const BUVector3& d, uint32_t flags) {
    PSRayIntersectIn in(0xFFFFFFFFu, 0, 0, flags, 0, 0);
    in.vOrigin = o;
    in.vDelta = d;
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    PSRayIntersectOut out;
    return w.Raycast().TestRayIntersection(in, out, nullptr) == kRayResult_Object;
}

// Returns the query's own result, which is 1 when the single box is met and 0 when it is not.
uint32_t SphereHits(tools::RaycastWorld& w, const BUVector3& c, float r) {
    PSSphereCastIn q;
    q.vCentre = c;
    q.fRadius = r;
    q.uiObjMask = 0xFFFFFFFFu;
    q.hRequester = PSRaycastMgrBC::kRequester_None;
    return w.Raycast().TestSphereCast(q);
}

}  // namespace

TEST(PSBodyQueryFilter, DisabledDyingEnvFlagAndMovedBodies) {
    test::LogicTestEnv env;
    using Setup = std::function<void(OwnedBox&)>;
    const Setup none = [](OwnedBox&) {};
    const Setup disable = [](OwnedBox& b) { b.body->OverrideActivationState(kPSActivationState_Disabled); };
    const Setup dying = [](OwnedBox& b) { b.obj->SetFlags(b.obj->GetFlags() | kGOFlag_Dying); };
    const Setup envFlag = [](OwnedBox& b) { b.body->AddFlags(PSRigidBody::kPhys_EnvPhysics); };
    // Moved 0.8 along x: the box now spans x 0.3 to 1.3.
    const Setup moved = [](OwnedBox& b) { b.obj->SetPos(At(BUVector3(0.8f, 0.0f, 0.0f)), true, true, false); };
    struct Row {
        const char* name;
        Setup setup;
        bool sphere;       // a sphere cast, else a ray along z
        float x;           // the ray's x, or the sphere's centre x (radius 0.2)
        uint32_t flags;    // ray flags
        bool hit;
    };
    // The positions are chosen so that stale data would give the wrong answer. A sphere at 0.6
    // with radius 0.2 reaches 0.4, inside the unmoved box. After the move, one at 1.4 reaches 1.2,
    // inside 0.3 to 1.3, while one at -0.6 reaches -0.4, which only the old box covers. The rays
    // at 1.1 and -0.4 separate the two places in the same way.
    const Row rows[] = {
        {"ray, plain body", none, false, 0.0f, 0, true},
        {"ray, disabled body", disable, false, 0.0f, 0, false},
        {"ray, dying owner", dying, false, 0.0f, 0, false},
        {"ray 0x8, body without physic flag 0x8", none, false, 0.0f, PSRayIntersectIn::kFlag_PhysicFlag8, false},
        {"ray 0x8, body with physic flag 0x8", envFlag, false, 0.0f, PSRayIntersectIn::kFlag_PhysicFlag8, true},
        {"ray right after SetPos, new place", moved, false, 1.1f, 0, true},
        {"ray right after SetPos, old place", moved, false, -0.4f, 0, false},
        {"sphere, plain body", none, true, 0.6f, 0, true},
        {"sphere, disabled body", disable, true, 0.6f, 0, false},
        {"sphere, dying owner", dying, true, 0.6f, 0, false},
        {"sphere meets the moved body", moved, true, 1.4f, 0, true},
        {"sphere at the old place of the moved body", moved, true, -0.6f, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // World and box are built anew for each row, so a disabled body or dying owner does not
        // affect the next one.
        tools::RaycastWorld w;
        OwnedBox box(env, w, "Box");
        // The world's step has computed the body's data once.
        box.body->RigidBodyPrecalcData();
        box.body->ClearFlags(PSRigidBody::kPhys_TransformChanged);
        // The setup has to follow the precalculation and the cleared flag. Run earlier, a move
        // would already be worked into the body's data, and the query would not have to notice it.
        r.setup(box);
        const bool hit = r.sphere ? SphereHits(w, BUVector3(r.x, 0.0f, 0.0f), 0.2f) == 1u
                                  : RayHits(w, BUVector3(r.x, 0.0f, -5.0f), BUVector3(0.0f, 0.0f, 10.0f), r.flags);
        EXPECT_EQ(hit, r.hit);
    }
}

TEST(PSBodyQueryFilter, AQueryRefreshesAMovedBodyOnce) {
    test::LogicTestEnv env;
    tools::RaycastWorld w;
    OwnedBox box(env, w, "Box");
    box.body->RigidBodyPrecalcData();
    // Both flags start cleared, so finding the second one set afterwards proves that the query set
    // it.
    box.body->ClearFlags(PSRigidBody::kPhys_TransformChanged | PSRigidBody::kPhys_QueryRecomputed);
    box.obj->SetPos(At(BUVector3(0.8f, 0.0f, 0.0f)), true, true, false);
    ASSERT_NE(box.body->GetFlags() & PSRigidBody::kPhys_TransformChanged, 0u);
    EXPECT_TRUE(RayHits(w, BUVector3(1.1f, 0.0f, -5.0f), BUVector3(0.0f, 0.0f, 10.0f), 0));
    // The query trades one flag for the other: the transform no longer counts as changed, so the
    // refresh is not due again, and the second flag records that it was a query that did it.
    EXPECT_EQ(box.body->GetFlags() & PSRigidBody::kPhys_TransformChanged, 0u);
    EXPECT_NE(box.body->GetFlags() & PSRigidBody::kPhys_QueryRecomputed, 0u) << "the step's box update follows";
    // The bounding sphere is kept in world space, so its centre has followed the object to x =
    // 0.8.
    EXPECT_NEAR(box.body->GetColModel().GetSphere().center.x, 0.8f, 1e-5f);
}

TEST(PSBodyQueryFilter, SphereCastHitMessageCarriesTheQuery) {
    test::LogicTestEnv env;
    // The logic has to be registered before an object is created with it by name.
    test::RecorderLogic::Register();
    GOGameObj* asker = env.MakeObject("Asker", "RecorderLogic");
    ASSERT_NE(asker, nullptr);
    struct Row {
        const char* name;
        uint32_t size;
        bool full;
    };
    const Row rows[] = {
        {"56-byte query: owner, user word, centre, radius", PSSphereCastIn::kSize, true},
        {"48-byte query: the owner only", PSSphereCastIn::kSizeNoUser, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::RecorderLogic::Log().clear();
        tools::RaycastWorld w;
        OwnedBox box(env, w, "Target");
        PSSphereCastIn q;
        // The size field tells the manager which fields the query carries. With the shorter size
        // the values set below are left out of the message and arrive as zeros.
        q.uiSize = r.size;
        q.vCentre = BUVector3(0.6f, 0.1f, 0.0f);
        q.fRadius = 0.25f;
        q.uiObjMask = 0xFFFFFFFFu;
        q.uiUser = 0xC0FFEEu;
        q.hRequester = asker->GetHandle();
        EXPECT_EQ(w.Raycast().TestSphereCast(q), 1u);
        // The message has been delivered by the time the cast returns, so the log can be read
        // without running a frame.
        ASSERT_EQ(test::RecorderLogic::Count(kMsg_SphereCastHit), 1);
        const test::RecorderLogic::Received& got = test::RecorderLogic::Log().back();
        // The payload has the full size for both kinds of query; checking it first keeps the copy
        // below within the received bytes.
        ASSERT_EQ(got.payload.size(), size_t(SphereCastHit_MsgData::kSizeFull));
        SphereCastHit_MsgData m;
        std::memcpy(&m, got.payload.data(), sizeof m);
        EXPECT_EQ(m.hObject, box.obj->GetHandle());
        EXPECT_EQ(m.uiUser, r.full ? 0xC0FFEEu : 0u);
        EXPECT_EQ(m.vCentre.x, r.full ? 0.6f : 0.0f);
        EXPECT_EQ(m.vCentre.y, r.full ? 0.1f : 0.0f);
        EXPECT_EQ(m.fRadius, r.full ? 0.25f : 0.0f);
    }
}

TEST(PSBodyQueryFilter, BoundingSpherePreCheckComesBeforeThePrimitives) {
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    GOGameObj* asker = env.MakeObject("Asker", "RecorderLogic");
    tools::RaycastWorld w;
    OwnedBox box(env, w, "Target");
    box.body->RigidBodyPrecalcData();
    // With the flag still set, the next query would refresh the body and overwrite the sphere that
    // is put in by hand further down.
    box.body->ClearFlags(PSRigidBody::kPhys_TransformChanged);
    PSSphereCastIn q;
    q.vCentre = BUVector3(0.6f, 0.0f, 0.0f);
    q.fRadius = 0.2f;
    q.uiObjMask = 0xFFFFFFFFu;
    q.hRequester = asker->GetHandle();
    ASSERT_EQ(w.Raycast().TestSphereCast(q), 1u) << "the primitive is met";
    // The model's sphere says the body is far away: the primitive is never asked.
    box.body->GetColModel().SetSphere(BUSphere(BUVector3(0.0f, 0.0f, 40.0f), 0.9f));
    // The first cast has already delivered a hit message, which must not be counted for the
    // second.
    test::RecorderLogic::Log().clear();
    // The centres are about 40 apart and the radii add up to 1.1, so the spheres cannot touch,
    // although the query still overlaps the box itself.
    EXPECT_EQ(w.Raycast().TestSphereCast(q), 0u);
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_SphereCastHit), 0);
    // Rays too.
    EXPECT_FALSE(RayHits(w, BUVector3(0.0f, 0.0f, -5.0f), BUVector3(0.0f, 0.0f, 10.0f), 0));
}
