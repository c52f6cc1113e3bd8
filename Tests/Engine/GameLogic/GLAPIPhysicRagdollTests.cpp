// The physics table's ragdoll part entries, manifold contact records, global wind and
// environment primitive cache entries.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace ragdoll_api_tests {

// Gives each test objects with a box body and, on request, a ragdoll of two parts. MakeRagdoll
// runs the steps in order: body first, then the parts, then an entry in mRagdolls so that TearDown
// can find the group again. The tests go through the table by handle and part index, and look at
// mRoot and mArm directly to see what reached the bodies.
class APIPhysicRagdoll : public GO3dObjTestWorld {
protected:
    PSRigidBodyGO* WithBox(GOGameObj* o) {
        // This method returns a value, so it can only use the EXPECT checks; the ASSERT ones need
        // a void function.
        EXPECT_TRUE(PSRigidBodyGO::StaticInit());
        auto* b = new PSRigidBodyGO;
        o->SetPhysic(b);
        EXPECT_TRUE(b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f));
        PSPhysicParams params;
        b->SetPhysicParams(&params);
        // The mass is worked out from the primitives, so the box has to be in the model before
        // this call.
        b->InitMassFromPrimitives();
        b->ResetTransform();
        return b;
    }
    // A ragdoll of two parts (root, arm) on an object with one own primitive: parts are 1 and 2.
    void WithRagdoll(GOGameObj* o) {
        // An ASSERT returns from this method only and not from the test that called it; the parts
        // are handed over through mRoot and mArm.
        ASSERT_TRUE(PSRigidBodyPrim::StaticInit());
        auto* group = new PSPrimGroup;
        mRoot = new PSRigidBodyPrim(group, 0);
        mArm = new PSRigidBodyPrim(group, 1);
        for (PSRigidBodyPrim* part : {mRoot, mArm}) {
            ASSERT_TRUE(part->GetColModel().AddBox(BUVector3(0.2f, 0.2f, 0.2f), BUVector3(0, 0, 0), 1.0f));
            PSPhysicParams params;
            part->SetPhysicParams(&params);
            part->InitMassFromPrimitives();
            part->ResetTransform();
        }
        // A recognisable value for the test that reads the corresponding primitive back through
        // the table.
        mArm->GetColModel().GetPrim(0)->iCorrespondingPrim = 7;
        ASSERT_TRUE(group->AddMember(mRoot) && group->AddMember(mArm));
        ASSERT_TRUE(mRoot->AddChild(mArm));
        o->SetPrimGroup(group);
        // The number of parts is set on the object by hand and has to match the members added
        // above.
        o->SetNbPhysicPrim(2);
    }
    void TearDown() override {
        for (GOGameObj* o : mRagdolls) {
            PSPrimGroup* g = o->GetPrimGroup();
            // The object is detached before its group is deleted, and both happen before the base
            // class takes the world down, while the objects still exist.
            o->SetPrimGroup(nullptr);
            delete g;
        }
        GO3dObjTestWorld::TearDown();
    }
    GOGameObj* MakeRagdoll(uint32_t id) {
        GOGameObj* o = MakeObj(kGOType_GameObj, id);
        WithBox(o);
        WithRagdoll(o);
        mRagdolls.push_back(o);
        return o;
    }
    // These point at the parts of the last ragdoll made. The group owns them, so they are not
    // deleted separately.
    PSRigidBodyPrim* mRoot = nullptr;
    PSRigidBodyPrim* mArm = nullptr;
    std::vector<GOGameObj*> mRagdolls;
};

TEST_F(APIPhysicRagdoll, PartIndicesCountAfterTheOwnPrimitives) {
    GOGameObj* o = MakeRagdoll(0x300);
    const uint32_t h = o->GetHandle();
    // With one own primitive, part index i means group member i - 1: index 1 is the root and 2 the
    // arm. Index 0 belongs to the object's own body and 3 is one past the end, and both are
    // treated as no part.
    struct Row {
        const char* name;
        uint32_t index;
        PSRigidBody* body;
    } rows[] = {
        {"own primitive", 0, nullptr},
        {"root part", 1, mRoot},
        {"arm part", 2, mArm},
        {"past the parts", 3, nullptr},
        {"far out", 0xFFFFFFFFu, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The setter is called for every row, also where there is no part; there it does nothing
        // and the getter answers Disabled.
        GLAPIPhysic::RagdollSetActivationState(h, nullptr, r.index, kPSActivationState_Sleeping);
        EXPECT_EQ(GLAPIPhysic::RagdollGetActivationState(h, nullptr, r.index),
                  r.body ? kPSActivationState_Sleeping : kPSActivationState_Disabled);
        GLAPIPhysic::RagdollSetMass(h, nullptr, r.index, 3.0f);
        EXPECT_EQ(GLAPIPhysic::RagdollGetMass(h, nullptr, r.index), r.body ? 3.0f : 0.0f);
        GLAPIPhysic::RagdollSetLinearVelocity(h, nullptr, r.index, BUVector3(1, 2, 3));
        // Starts at nines, so a getter that wrote nothing could not be mistaken for one that wrote
        // zero. The velocity getters do write zero without a part.
        BUVector3 v(9, 9, 9);
        GLAPIPhysic::RagdollGetLinearVelocity(h, nullptr, r.index, v);
        EXPECT_EQ(v, r.body ? BUVector3(1, 2, 3) : BUVector3(0, 0, 0)) << "no part writes zero";
        GLAPIPhysic::RagdollSetAngularVelocity(h, nullptr, r.index, BUVector3(0, 1, 0));
        BUVector3 w(9, 9, 9);
        GLAPIPhysic::RagdollGetAngularVelocity(h, nullptr, r.index, w);
        EXPECT_EQ(w, r.body ? BUVector3(0, 1, 0) : BUVector3(0, 0, 0));
        // The centre of mass getter differs from the velocity ones: without a part it leaves the
        // caller's vector as it was, so a caller must set a default first.
        BUVector3 c(9, 9, 9);
        GLAPIPhysic::RagdollGetCenterOfMass(h, nullptr, r.index, c);
        if (!r.body) EXPECT_EQ(c, BUVector3(9, 9, 9)) << "no part leaves the centre untouched";
        GLAPIPhysic::RagdollSetContext(h, nullptr, r.index, 5);
        EXPECT_EQ(GLAPIPhysic::RagdollGetContext(h, nullptr, r.index), r.body ? 5u : 0u);
    }
    // The own body is never touched by a ragdoll entry.
    EXPECT_EQ(o->GetPhysic()->GetContext(), 0u);
    EXPECT_EQ(GLAPIPhysic::RagdollGetNbPrims(h, nullptr), 2u);
    // The root is member 0 of the group, and one own primitive comes before it, which gives index
    // 1.
    EXPECT_EQ(GLAPIPhysic::RagdollGetRootColPrimIndex(h, nullptr), 1);
    // The arm's first primitive was marked with 7 in WithRagdoll. Index 0 is no part, so it
    // answers -1.
    EXPECT_EQ(GLAPIPhysic::RagdollGetCorrespondingPrimIndex(h, nullptr, 2), 7);
    EXPECT_EQ(GLAPIPhysic::RagdollGetCorrespondingPrimIndex(h, nullptr, 0), -1);
}

TEST_F(APIPhysicRagdoll, BadValuesNeverReachThePart) {
    GOGameObj* o = MakeRagdoll(0x310);
    const uint32_t h = o->GetHandle();
    // Known good values first: a refused call has to leave mass 2 and zero velocity behind.
    GLAPIPhysic::RagdollSetMass(h, nullptr, 1, 2.0f);
    GLAPIPhysic::RagdollSetLinearVelocity(h, nullptr, 1, BUVector3(0, 0, 0));
    const float nan = std::nanf("");
    // Each row pairs a bad mass with an unrelated bad vector; the name describes only the mass.
    struct Row {
        const char* name;
        float mass;
        BUVector3 vector;
    } rows[] = {
        {"zero mass", 0.0f, BUVector3(nan, 0, 0)},
        {"negative mass", -1.0f, BUVector3(0, INFINITY, 0)},
        {"NaN mass", nan, BUVector3(0, 0, -INFINITY)},
        {"infinite mass", INFINITY, BUVector3(nan, nan, nan)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GLAPIPhysic::RagdollSetMass(h, nullptr, 1, r.mass);
        EXPECT_EQ(GLAPIPhysic::RagdollGetMass(h, nullptr, 1), 2.0f);
        // Velocity, force and impulse all get the same vector, with the bad component on a
        // different axis from row to row, so a check of x alone would not be enough.
        GLAPIPhysic::RagdollSetLinearVelocity(h, nullptr, 1, r.vector);
        GLAPIPhysic::RagdollApplyForce(h, nullptr, 1, r.vector);
        GLAPIPhysic::RagdollApplyImpulse(h, nullptr, 1, r.vector, 0, nullptr, 0);
        // The comparison with zero is exact, and a NaN equals nothing, so a single bad component
        // stored in the velocity would fail here.
        EXPECT_EQ(mRoot->GetLinearVelocity(), BUVector3(0, 0, 0));
    }
    // A point not given in the body's own axes is refused (a part body has no object frame).
    const BUVector3 point(0, 0.1f, 0);
    // The last argument says whether the point is in the body's own axes. With 0 the whole impulse
    // is dropped, not just the point; the same call with 1 moves the body along x.
    GLAPIPhysic::RagdollApplyImpulse(h, nullptr, 1, BUVector3(1, 0, 0), 0, &point, 0);
    EXPECT_EQ(mRoot->GetLinearVelocity(), BUVector3(0, 0, 0));
    GLAPIPhysic::RagdollApplyImpulse(h, nullptr, 1, BUVector3(1, 0, 0), 0, &point, 1);
    EXPECT_GT(mRoot->GetLinearVelocity().x, 0.0f) << "a local point is taken";
}

TEST_F(APIPhysicRagdoll, ParamsModulesAndFirstMatchRules) {
    GOGameObj* o = MakeRagdoll(0x320);
    GOGameObj* bodiless = MakeObj(kGOType_GameObj, 0x321);
    const uint32_t h = o->GetHandle();
    PSPhysicParams in;
    in.fFriction = 0.75f;
    // The record declares only 48 bytes. The friction still arrives, so it lies within that part.
    in.uiSize = 48;
    GLAPIPhysic::RagdollSetPhysicParams(h, nullptr, 2, in);
    PSPhysicParams out;
    // Cleared first, so the 0.75 has to come from the part.
    out.fFriction = 0.0f;
    GLAPIPhysic::RagdollGetPhysicParams(h, nullptr, 2, out);
    EXPECT_EQ(out.fFriction, 0.75f);
    // Same size and layout with only the tag changed, so nothing but the tag can be the cause of
    // the refusal.
    PSPhysicParams wrong = in;
    wrong.uiTag = 0x1234;
    wrong.fFriction = 0.1f;
    GLAPIPhysic::RagdollSetPhysicParams(h, nullptr, 2, wrong);
    EXPECT_EQ(mArm->GetPhysicParams().fFriction, 0.75f) << "a record of another tag is refused";

    const uint32_t m = GLAPIPhysic::RagdollModuleCreate(h, nullptr, 2, kPSModule_GroundGrip);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(mArm->GetModuleCount(), 1u);
    // Modules on parts use the same handles as modules on objects, so the general kill entry
    // removes this one from the arm.
    GLAPIPhysic::ModuleKill(m);
    EXPECT_EQ(mArm->GetModuleCount(), 0u);
    EXPECT_EQ(GLAPIPhysic::RagdollModuleCreate(h, nullptr, 0, kPSModule_GroundGrip), 0u) << "own primitive";
    // An object without a body has no parts either: creation answers 0 and the root index -1.
    EXPECT_EQ(GLAPIPhysic::RagdollModuleCreate(bodiless->GetHandle(), nullptr, 1, kPSModule_GroundGrip), 0u);
    EXPECT_EQ(GLAPIPhysic::RagdollGetRootColPrimIndex(bodiless->GetHandle(), nullptr), -1);
    EXPECT_EQ(GLAPIPhysic::RagdollGetNbPrims(0x7FFF0000u, nullptr), 0u);
    GLAPIPhysic::RagdollSetAngularFactor(h, nullptr, 1, 0.25f);
    EXPECT_EQ(mRoot->GetAngularFactor(), 0.25f);
    // A null centre is accepted; the test asks only that the call returns.
    GLAPIPhysic::RagdollSetCenterOfMass(h, nullptr, 1, nullptr);
    GLAPIPhysic::RagdollActivate(h, nullptr, true, 1.0f, 3);
}

TEST_F(APIPhysicRagdoll, BodyToBodyContactHasNoMaterialNorTriangle) {
    GOGameObj* a = MakeObj(kGOType_GameObj, 0x330);
    GOGameObj* b = MakeObj(kGOType_GameObj, 0x331);
    // The manifold is built by hand on the stack with its two bodies, without any collision
    // detection, so its single contact is known exactly.
    PSQueryManifold m;
    m.pBodyA = WithBox(a);
    m.pBodyB = WithBox(b);
    EXPECT_EQ(GLAPIPhysic::ManifoldGetNbContactPoints(&m), 0u);
    ASSERT_EQ(m.AddContactPoint(BUVector3(0, 1, 0), BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false), 1);
    ASSERT_EQ(GLAPIPhysic::ManifoldGetNbContactPoints(&m), 1u);
    PSContactPoint_Info infos[4];
    // Filled with a pattern that is not zero, so the zeros expected further down must have been
    // written by the call.
    std::memset(static_cast<void*>(infos), 0x5A, sizeof infos);
    // Tag and size have to be set by the caller before the call, since a record that does not
    // match is not filled. One contact is expected, so only the first record is prepared.
    infos[0].uiTag = PSContactPoint_Info::kTag;
    infos[0].uiSize = PSContactPoint_Info::kSize;
    ASSERT_EQ(GLAPIPhysic::ManifoldGetContactPointInfo(&m, infos), 1u);
    const PSContactPoint_Info& i = infos[0];
    EXPECT_EQ(i.uiTag, PSContactPoint_Info::kTag);
    EXPECT_EQ(i.uiSize, 212u);
    // A contact between two bodies has no map behind it: material and map id read -1, and the
    // triangle fields are all zero.
    EXPECT_EQ(i.iMaterialIndex, -1);
    EXPECT_EQ(i.uiMapId, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(i.fDistance, -0.01f);
    EXPECT_EQ(i.vNormal, BUVector3(0, 1, 0));
    for (float f : i.afTrianglePlane) EXPECT_EQ(f, 0.0f);
    for (float f : i.afTriangleVertices) EXPECT_EQ(f, 0.0f);
    for (float f : i.afEdgePlanes) EXPECT_EQ(f, 0.0f);
    // A record of another size is left as it was.
    PSContactPoint_Info small;
    small.uiSize = 200;
    small.fDistance = 5.0f;
    // The answer is the number of contacts even when the record is refused for its size: 200 is
    // not 212. An answer of 1 therefore does not prove that the record was filled.
    EXPECT_EQ(GLAPIPhysic::ManifoldGetContactPointInfo(&m, &small), 1u);
    EXPECT_EQ(small.fDistance, 5.0f);
    // Without a manifold both entries answer 0 and the records are not needed.
    EXPECT_EQ(GLAPIPhysic::ManifoldGetContactPointInfo(nullptr, infos), 0u);
    EXPECT_EQ(GLAPIPhysic::ManifoldGetNbContactPoints(nullptr), 0u);
}

TEST_F(APIPhysicRagdoll, GlobalWindAndEnvironmentCache) {
    // Values are corrected on their way through. A maximum of 0 becomes 1, and (0, 0, 2) is scaled
    // to length 1, giving (0, 0, 1). A zero vector has no direction to scale, so +x stands in for
    // it.
    struct Row {
        const char* name;
        float maxStrength;
        BUVector3 direction;
        float wantMax;
        BUVector3 wantDirection;
    } rows[] = {
        {"zero maximum reads 1", 0.0f, BUVector3(0, 0, 2), 1.0f, BUVector3(0, 0, 1)},
        {"zero direction is +x", 4.0f, BUVector3(0, 0, 0), 4.0f, BUVector3(1, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSWindParams in;
        in.fMaxStrength = r.maxStrength;
        in.vDirection = r.direction;
        GLAPIPhysic::SetGlobalWindParams(in);
        PSWindParams out;
        GLAPIPhysic::GetGlobalWindParams(out);
        EXPECT_EQ(out.fMaxStrength, r.wantMax);
        EXPECT_EQ(out.vDirection, r.wantDirection);
    }
    GLAPIPhysic::PauseGlobalWind(true);
    EXPECT_TRUE(gpPhysicMgrPtr->GetWinds().GetGlobalWind().IsPaused());
    GLAPIPhysic::PauseGlobalWind(false);
    EXPECT_FALSE(gpPhysicMgrPtr->GetWinds().GetGlobalWind().IsPaused());

    GOGameObj* o = MakeObj(kGOType_GameObj, 0x340);
    GOGameObj* bodiless = MakeObj(kGOType_GameObj, 0x341);
    PSRigidBodyGO* b = WithBox(o);
    // Tried before any valid extra, so the radius is known to be 0 and a negative one would show
    // as a smaller value.
    GLAPIPhysic::ColPrimAddExtraRadiusToCacheBSphere(o->GetHandle(), nullptr, -1.0f);
    EXPECT_EQ(PSRequestUtils::GetEnvPrimCache(b)->GetExtraRadius(), 0.0f) << "a negative extra does nothing";
    GLAPIPhysic::ColPrimAddExtraRadiusToCacheBSphere(o->GetHandle(), nullptr, 0.25f);
    EXPECT_EQ(PSRequestUtils::GetEnvPrimCache(b)->GetExtraRadius(), 0.25f);

    PSEnvColTriangle** tris = nullptr;
    // Without a place for the triangles the call answers 0, and the same goes for an object
    // without a body.
    EXPECT_EQ(GLAPIPhysic::GetEnvironmentPrimitiveCache(o->GetHandle(), nullptr, nullptr), 0u);
    EXPECT_EQ(GLAPIPhysic::GetEnvironmentPrimitiveCache(bodiless->GetHandle(), nullptr, &tris), 0u);
    // Set up as after a move: the transform is marked as changed and the query as not yet
    // recomputed. The next call must turn both around even though it finds no triangles.
    b->AddFlags(PSRigidBody::kPhys_TransformChanged);
    b->ClearFlags(PSRigidBody::kPhys_QueryRecomputed);
    EXPECT_EQ(GLAPIPhysic::GetEnvironmentPrimitiveCache(o->GetHandle(), nullptr, &tris), 0u) << "no map loaded";
    EXPECT_EQ(b->GetFlags() & PSRigidBody::kPhys_TransformChanged, 0u) << "the mark is cleared";
    EXPECT_NE(b->GetFlags() & PSRigidBody::kPhys_QueryRecomputed, 0u);
}

}  // namespace ragdoll_api_tests
