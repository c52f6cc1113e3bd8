// The physics table's body entries on objects with bodies: the flag mask, the first-match
// context, parameter records of three sizes, the finiteness test and the wake threshold.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// These tests drive the GLAPIPhysic entry points on real world objects, then compare what the
// table answers with the state of the body underneath. Bodies are attached bare, or built from
// boxes with mass and inertia worked out, depending on how much of the simulation data a test
// reads. Calls address an object by handle alone or, for the ray test, through a query that can
// match several objects. Output arguments are filled with marker values beforehand, so a call that
// must leave them alone can be told from one that writes.
class APIPhysicTable : public GO3dObjTestWorld {
protected:
    PSRigidBodyGO* WithBody(GOGameObj* o) {
        // Runs before every construction, not once per suite, so StaticInit must also answer true
        // when an earlier test has already done the work.
        EXPECT_TRUE(PSRigidBodyGO::StaticInit());
        PSRigidBodyGO* body = new PSRigidBodyGO;
        o->SetPhysic(body);
        // The body is reset only after SetPhysic, because it takes its placement from the object
        // it is attached to.
        body->ResetTransform();
        return body;
    }
    // A body with boxes of half size 0.5 at the offsets, placed with its object.
    PSRigidBodyGO* WithBoxes(GOGameObj* o, std::initializer_list<BUVector3> offsets) {
        // Order matters from here on: the boxes go in first because the mass is computed from
        // them, and the precalculation comes last so that it sees the final mass and transform.
        PSRigidBodyGO* b = WithBody(o);
        for (const BUVector3& at : offsets) EXPECT_TRUE(b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), at, 1.0f));
        // SetPhysicParams is given an address, so the record is static and stays valid after this
        // helper returns. Every body built here shares it, so a test must not edit it for one body
        // only.
        static PSPhysicParams params;
        b->SetPhysicParams(&params);
        b->InitMassFromPrimitives();
        b->ResetTransform();
        b->RigidBodyPrecalcData();
        return b;
    }
};

// A ray-cast manager published as the engine's for one test.
struct ScopedRaycast {
    // Members are initialised in declaration order, so the old pointer is read before mgr is
    // constructed and before the constructor body replaces the global.
    PSRaycastMgrBC* pOld = gpRaycastMgrPtr;
    PSRaycastMgrBC mgr;
    ScopedRaycast() { gpRaycastMgrPtr = &mgr; }
    // A destructor body runs before the members are destroyed, so the global stops pointing at mgr
    // while mgr is still alive.
    ~ScopedRaycast() { gpRaycastMgrPtr = pOld; }
};

TEST_F(APIPhysicTable, FlagsAreMasked) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x80);
    PSRigidBodyGO* b = WithBody(o);
    const uint32_t before = b->GetFlags();
    // Asks for all 32 bits at once. The mask 0x6003FFFF lets through bits 0 to 17 and bits 29 and
    // 30, and the rest of the request has to be dropped.
    GLAPIPhysic::AddFlags(o->GetHandle(), nullptr, 0xFFFFFFFFu);
    // Outside the mask only the engine's own bits may change (derived mass bit, the centre of
    // mass cache the inertia recomputation fills).
    const uint32_t engine = 0x200000u | PSRigidBody::kPhys_ComCached;
    // Both sides drop the mask and the engine bits, which leaves the bits that neither the caller
    // nor the engine may change here.
    EXPECT_EQ(b->GetFlags() & ~0x6003FFFFu & ~engine, before & ~0x6003FFFFu & ~engine)
        << "bits outside the mask are not added";
    // Exact equality also shows that the getter hides engine bits: 0x200000 lies outside the mask
    // and must not appear in the answer even when the body has it set.
    EXPECT_EQ(GLAPIPhysic::GetFlags(o->GetHandle(), nullptr), 0x6003FFFFu);
    GLAPIPhysic::RemoveFlags(o->GetHandle(), nullptr, 0x10u);
    EXPECT_EQ(GLAPIPhysic::GetFlags(o->GetHandle(), nullptr) & 0x10u, 0u);
    // This object never gets a body, and the answer for that is Disabled, not an error value.
    EXPECT_EQ(GLAPIPhysic::GetActivationState(MakeObj(kGOType_GameObj, 0x81)->GetHandle(), nullptr),
              kPSActivationState_Disabled);
}

TEST_F(APIPhysicTable, ContextReadsTheFirstMatchOnly) {
    GOGameObj* a = MakeObj(kGOType_GameObj, 0x82);  // no body
    GOGameObj* b = MakeObj(kGOType_GameObj, 0x83);
    WithBody(b);
    GLAPIPhysic::SetContext(b->GetHandle(), nullptr, 0x5);
    EXPECT_EQ(GLAPIPhysic::GetContext(b->GetHandle(), nullptr), 0x5u);
    EXPECT_EQ(GLAPIPhysic::GetContext(a->GetHandle(), nullptr), 0u) << "no body";
    // Writing through an object without a body has to be a no-op. The next check shows that the
    // value 7 does not end up on another object's body.
    GLAPIPhysic::SetContext(a->GetHandle(), nullptr, 0x7);
    EXPECT_EQ(GLAPIPhysic::GetContext(b->GetHandle(), nullptr), 0x5u);
}

TEST_F(APIPhysicTable, ParameterRecordSizes) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x84);
    PSRigidBodyGO* b = WithBody(o);
    PSPhysicParams full;
    // The starting values 5 and 0.5 differ from the 9 and 0.25 sent later, so each field read back
    // shows which record it came from.
    full.fContactLimit = 5.0f;
    full.fRestitutionWeight = 0.5f;
    GLAPIPhysic::SetPhysicParams(o->GetHandle(), nullptr, full);
    struct Case {
        const char* name;
        uint32_t size;
        float wantLimit, wantWeight;
    };
    // The record's size decides which trailing fields are read. The limit ends at byte 52 and the
    // weight at byte 56, so a size of 52 takes the limit 9 and leaves the weight at 0.5. The rows
    // share one body and build on each other: the 48 row must come first, as the 52 row overwrites
    // the limit of 5 that it expects to find.
    const Case cases[] = {
        {"48 keeps both trailing fields", 48, 5.0f, 0.5f},
        {"52 takes the limit", 52, 9.0f, 0.5f},
        {"56 takes both", 56, 9.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSPhysicParams r;
        // Only the stated size shrinks. The struct still holds 9 and 0.25 in its trailing fields,
        // so reading past the stated size would show up in the checks.
        r.uiSize = c.size;
        r.fFriction = 0.5f;
        r.fContactLimit = 9.0f;
        r.fRestitutionWeight = 0.25f;
        GLAPIPhysic::SetPhysicParams(o->GetHandle(), nullptr, r);
        EXPECT_EQ(b->GetPhysicParams().fContactLimit, c.wantLimit);
        EXPECT_EQ(b->GetPhysicParams().fRestitutionWeight, c.wantWeight);
        // Friction lies within the first 48 bytes, so every size delivers it.
        EXPECT_EQ(b->GetPhysicParams().fFriction, 0.5f);
    }
    PSPhysicParams bad;
    // The size stays valid here, so the tag alone must cause the refusal. Friction 0.1 would
    // replace the 0.5 left by the loop if the record were accepted.
    bad.uiTag = 0x1234;
    bad.fFriction = 0.1f;
    GLAPIPhysic::SetPhysicParams(o->GetHandle(), nullptr, bad);
    EXPECT_EQ(b->GetPhysicParams().fFriction, 0.5f) << "a foreign tag is refused";
}

TEST_F(APIPhysicTable, MotionIsFiniteAndWakesAboveTheThreshold) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x85);
    PSRigidBodyGO* b = WithBody(o);
    const GameObjHandle h = o->GetHandle();
    struct Case {
        const char* name;
        BUVector3 v;
        bool set;
        bool wakes;
    };
    const float nan = std::nanf("");
    // One non-finite component is enough to refuse the whole vector. The two finite rows lie on
    // either side of the wake threshold: 0.001 is stored without waking the body, 1 is stored and
    // wakes it.
    const Case cases[] = {
        {"NaN refused", BUVector3(1, nan, 0), false, false},
        {"infinity refused", BUVector3(INFINITY, 0, 0), false, false},
        {"slow: set, not woken", BUVector3(0.001f, 0, 0), true, false},
        {"fast: woken", BUVector3(1, 0, 0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts again from a sleeping body with a known velocity, so these rows do not
        // depend on their order.
        b->OverrideActivationState(kPSActivationState_Sleeping);
        // Set on the body itself, not through the table. This path must not wake the body, since
        // the refused rows still expect Sleeping afterwards.
        b->SetLinearVelocity(BUVector3(7, 7, 7));
        GLAPIPhysic::SetLinearVelocity(h, nullptr, c.v);
        BUVector3 v;
        GLAPIPhysic::GetLinearVelocity(h, nullptr, v);
        // No row sends (7, 7, 7), so reading it back means the call was refused.
        EXPECT_EQ(v == BUVector3(7, 7, 7), !c.set);
        EXPECT_EQ(b->GetBodyActivationState(),
                  c.wakes ? kPSActivationState_Active : kPSActivationState_Sleeping);
    }
    b->OverrideActivationState(kPSActivationState_AlwaysActive);
    // Neither a refused force nor an accepted one may turn AlwaysActive into plain Active. Waking
    // is meant for a body that can sleep.
    GLAPIPhysic::ApplyForce(h, nullptr, BUVector3(1, nan, 0));
    GLAPIPhysic::ApplyForce(h, nullptr, BUVector3(0, 5, 0));
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_AlwaysActive) << "state 3 kept";
    // Mass: 0 (or below) makes the body static, NaN changes nothing.
    struct MassCase {
        const char* name;
        float mass;
        float answered;
        bool infinite;
    };
    // The rows run in order on one body. NaN follows the 0 row, so keeping the state means still
    // static, with a mass of 0 answered. The 2 row then shows that a static body can become
    // dynamic again. A static body reports mass 0 and carries the infinite-mass flag.
    const MassCase masses[] = {{"4", 4.0f, 4.0f, false},   {"0 is static", 0.0f, 0.0f, true},
                               {"NaN kept", NAN, 0.0f, true}, {"2 again", 2.0f, 2.0f, false},
                               {"below 0 is static", -1.0f, 0.0f, true}};
    for (const MassCase& c : masses) {
        SCOPED_TRACE(c.name);
        GLAPIPhysic::SetMass(h, nullptr, c.mass);
        EXPECT_EQ(GLAPIPhysic::GetMass(h, nullptr), c.answered);
        EXPECT_EQ((b->GetFlags() & PSRigidBody::kPhys_InfiniteMass) != 0, c.infinite);
    }
    GLAPIPhysic::SetMass(h, nullptr, 4.0f);
    PSUpdateFrequencyParams f;
    // The two distances are treated separately: -1 is replaced by FLT_MAX, a distance that is
    // never exceeded, while 20 in the same record is kept.
    f.fDistance0 = -1.0f;
    f.fDistance1 = 20.0f;
    GLAPIPhysic::SetPSUpdateFrequency(h, nullptr, f);
    PSUpdateFrequencyParams back;
    GLAPIPhysic::GetPSUpdateFrequency(h, nullptr, back);
    EXPECT_EQ(back.fDistance0, FLT_MAX) << "0 or below is no threshold";
    EXPECT_EQ(back.fDistance1, 20.0f);
    // Zeroed first, so the 1 expected in the last element must have been written by the call.
    GLAPIMatrix4 m{};
    EXPECT_TRUE(GLAPIPhysic::GetPhysicTransform(h, nullptr, m));
    EXPECT_EQ(m.af[15], 1.0f);
    BUVector3 untouched(3, 3, 3);
    GLAPIPhysic::GetAngularVelocity(MakeObj(kGOType_GameObj, 0x86)->GetHandle(), nullptr, untouched);
    EXPECT_TRUE(untouched == BUVector3(3, 3, 3));
}

TEST_F(APIPhysicTable, TimeScaleCentreImpulseBoxAndInertia) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x90);
    // A single box centred on the object gives a computed centre of mass of 0, which the reset
    // further down relies on.
    PSRigidBodyGO* b = WithBoxes(o, {BUVector3(0, 0, 0)});
    const GameObjHandle h = o->GetHandle();
    const GameObjHandle bare = MakeObj(kGOType_GameObj, 0x91)->GetHandle();
    // Only the first row is accepted. It leaves 0.5 in place, and every refused row must still
    // read that 0.5, so it has to stay first.
    struct Scale {
        const char* name;
        float in, want;
    } scales[] = {{"taken", 0.5f, 0.5f}, {"zero refused", 0.0f, 0.5f}, {"infinity refused", INFINITY, 0.5f},
                  {"NaN refused", std::nanf(""), 0.5f}, {"negative refused", -2.0f, 0.5f}};
    for (const Scale& c : scales) {
        SCOPED_TRACE(c.name);
        GLAPIPhysic::SetPhysicTimeScale(h, nullptr, c.in);
        EXPECT_EQ(GLAPIPhysic::GetPhysicTimeScale(h, nullptr), c.want);
    }
    // Without a body the answer is the neutral scale 1, so a caller can multiply by it without
    // checking.
    EXPECT_EQ(GLAPIPhysic::GetPhysicTimeScale(bare, nullptr), 1.0f) << "no body";

    BUVector3 c(9, 9, 9);
    const BUVector3 set(0.25f, 0, 0);
    GLAPIPhysic::SetCenterOfMassLocal(h, nullptr, &set);
    GLAPIPhysic::GetCenterOfMassLocal(h, nullptr, c);
    EXPECT_TRUE(c == set);
    // A null pointer removes the override set above instead of being ignored.
    GLAPIPhysic::SetCenterOfMassLocal(h, nullptr, nullptr);
    GLAPIPhysic::GetCenterOfMassLocal(h, nullptr, c);
    EXPECT_NEAR(c.x, 0.0f, 1e-6f) << "back to the computed centre";
    BUVector3 untouched(9, 9, 9);
    GLAPIPhysic::GetCenterOfMassWorld(bare, nullptr, untouched);
    EXPECT_TRUE(untouched == BUVector3(9, 9, 9));

    b->OverrideActivationState(kPSActivationState_Sleeping);
    b->SetLinearVelocity(BUVector3(0, 0, 0));
    GLAPIPhysic::ApplyImpulse(h, nullptr, BUVector3(INFINITY, 0, 0), 0, nullptr, 0);
    EXPECT_TRUE(b->GetLinearVelocity() == BUVector3(0, 0, 0)) << "non-finite impulse refused";
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_Sleeping);
    // Scaling the impulse by the mass makes the expected speed independent of it: an impulse of 2m
    // divided by m gives 2.
    GLAPIPhysic::ApplyImpulse(h, nullptr, BUVector3(0, b->GetMass() * 2.0f, 0), 0, nullptr, 0);
    EXPECT_NEAR(b->GetLinearVelocity().y, 2.0f, 1e-4f);
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_Active) << "an impulse wakes";

    BUBox box;
    EXPECT_FALSE(GLAPIPhysic::CalculateBoundingBox(bare, nullptr, box));
    ASSERT_TRUE(GLAPIPhysic::CalculateBoundingBox(h, nullptr, box));
    BUVector3 lo, hi;
    // The expected extent comes from the body's own bounds instead of a constant, because the
    // margin is added to the half size of 0.5.
    b->GetAabb(o->GetWorldMatrix(), lo, hi);
    EXPECT_NEAR(box.vHalf.x, (hi.x - lo.x) * 0.5f, 1e-6f);
    EXPECT_GE(box.vHalf.x, 0.5f) << "the box and its margin";
    EXPECT_NEAR(box.vCentre.y, 0.0f, 1e-4f);

    GLAPIMatrix3 local, second;
    // A diagonal inertia term cannot be negative, so -1 marks a matrix that was not written.
    local.m[0][0] = -1.0f;
    // Either output pointer may be null, and each of the two calls here passes only one matrix.
    GLAPIPhysic::GetInertiaTensor(h, nullptr, &local, nullptr);
    EXPECT_EQ(local.m[0][0], b->GetLocalInertia().m[0][0]);
    GLAPIPhysic::GetInertiaTensor(bare, nullptr, nullptr, &second);
    EXPECT_EQ(second.m[0][0], 1.0f) << "no body: untouched";
}

TEST_F(APIPhysicTable, CombinedPrimitiveIndexAndFlagFamilies) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x92);
    PSRigidBodyGO* b = WithBoxes(o, {BUVector3(0, 0, 0)});
    // One ragdoll part with a sphere: combined index 1.
    ASSERT_TRUE(PSRigidBodyPrim::StaticInit());
    // Index 0 of the combined range is the object's own box. Primitives of the group's parts
    // follow after the own count, so the sphere is reached as 1.
    auto* group = new PSPrimGroup;
    auto* part = new PSRigidBodyPrim(group, 0);
    ASSERT_TRUE(part->GetColModel().AddSphere(0.25f, BUVector3(0, 0, 0), 1.0f));
    ASSERT_TRUE(group->AddMember(part));
    o->SetPrimGroup(group);
    const GameObjHandle h = o->GetHandle();
    // The count leaves out the ragdoll parts although the indexed calls accept them, so looping up
    // to this count does not visit every primitive.
    EXPECT_EQ(GLAPIPhysic::ColPrimGetNb(h, nullptr), 1u) << "own body only";
    EXPECT_EQ(GLAPIPhysic::ColPrimGetShape(h, nullptr, 0), uint32_t(kCMColPrimType_Box));
    EXPECT_EQ(GLAPIPhysic::ColPrimGetShape(h, nullptr, 1), uint32_t(kCMColPrimType_Sphere))
        << "index = own count: the first ragdoll part";
    EXPECT_EQ(GLAPIPhysic::ColPrimGetShape(h, nullptr, 2), 5u) << "past every primitive";
    EXPECT_EQ(GLAPIPhysic::ColPrimGetParentBoneID(h, nullptr, 1), 255u) << "own body only";
    BUVector3 dim(3, 3, 3);
    GLAPIPhysic::ColPrimGetDim(h, nullptr, 1, dim);
    // A sphere reports its radius in x and zeros in y and z, while the box below reports its three
    // half sizes.
    EXPECT_TRUE(dim == BUVector3(0.25f, 0, 0));
    GLAPIPhysic::ColPrimGetDim(h, nullptr, 0, dim);
    EXPECT_TRUE(dim == BUVector3(0.5f, 0.5f, 0.5f));
    // Unlike the body getters, which leave the output alone when there is no body, this one clears
    // it even for an index that names nothing.
    GLAPIPhysic::ColPrimGetDim(h, nullptr, 9, dim);
    EXPECT_TRUE(dim == BUVector3(0, 0, 0)) << "set to 0 first";

    struct Family {
        const char* name;
        void (*add)(GameObjHandle, GetObjParams*, uint32_t, uint32_t);
        void (*remove)(GameObjHandle, GetObjParams*, uint32_t, uint32_t);
        uint32_t (*get)(GameObjHandle, GetObjParams*, uint32_t);
        // The pointer to member lets the loop read the stored field directly, so a getter and
        // setter that agree on the wrong field would still be caught.
        uint32_t PSObjColPrim::*field;
    } families[] = {
        {"object collision", GLAPIPhysic::ColPrimCollisionFlagsObjAdd, GLAPIPhysic::ColPrimCollisionFlagsObjRemove,
         GLAPIPhysic::ColPrimCollisionFlagsObjGet, &PSObjColPrim::uiObjColFlags},
        {"disable", GLAPIPhysic::ColPrimDisableCollisionFlagsAdd, GLAPIPhysic::ColPrimDisableCollisionFlagsRemove,
         GLAPIPhysic::ColPrimDisableCollisionFlagsGet, &PSObjColPrim::uiDisableFlags},
        {"object no response", GLAPIPhysic::ColPrimNoCRFlagsObjAdd, GLAPIPhysic::ColPrimNoCRFlagsObjRemove,
         GLAPIPhysic::ColPrimNoCRFlagsObjGet, &PSObjColPrim::uiObjNoResponseFlags},
        {"environment collision", GLAPIPhysic::ColPrimCollisionFlagsEnvAdd, GLAPIPhysic::ColPrimCollisionFlagsEnvRemove,
         GLAPIPhysic::ColPrimCollisionFlagsEnvGet, &PSObjColPrim::uiEnvColFlags},
        {"environment no response", GLAPIPhysic::ColPrimNoCRFlagsEnvAdd, GLAPIPhysic::ColPrimNoCRFlagsEnvRemove,
         GLAPIPhysic::ColPrimNoCRFlagsEnvGet, &PSObjColPrim::uiEnvNoResponseFlags},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        // Both primitives start from 0, so any bit found later was put there by this row.
        part->GetColModel().GetPrim(0)->*f.field = 0;
        b->GetColModel().GetPrim(0)->*f.field = 0;
        f.add(h, nullptr, 1, 0x30u);
        EXPECT_EQ(f.get(h, nullptr, 1), 0x30u);
        EXPECT_EQ(part->GetColModel().GetPrim(0)->*f.field, 0x30u) << "the part's primitive";
        EXPECT_EQ(b->GetColModel().GetPrim(0)->*f.field, 0u) << "only the primitive named";
        // Removing 0x10 from 0x30 must leave 0x20, so the call clears the named bits and does not
        // reset the field.
        f.remove(h, nullptr, 1, 0x10u);
        EXPECT_EQ(f.get(h, nullptr, 1), 0x20u);
        EXPECT_EQ(f.get(h, nullptr, 2), 0u) << "no such primitive";
    }

    GLAPIPhysic::ColPrimFlagsRemove(h, nullptr, 0, PSObjColPrim::kFlag_Active);
    EXPECT_EQ(GLAPIPhysic::ColPrimGetFlags(h, nullptr, 0) & 1u, 0u);
    // The model keeps a summary of its active primitives beside their own flags. It must follow
    // each flag change: 0 with the only box inactive, 1 once it is active again.
    EXPECT_EQ(b->GetColModel().GetActiveBits(), 0u) << "bit fields recomputed";
    GLAPIPhysic::ColPrimFlagsAddToAllPrimitives(h, nullptr, PSObjColPrim::kFlag_Active);
    EXPECT_EQ(b->GetColModel().GetActiveBits(), 1u);

    GLAPIPhysic::SetKeyColPrimID(h, nullptr, 0);
    EXPECT_EQ(GLAPIPhysic::GetKeyColPrimID(h, nullptr), 0);
    // The key primitive is limited to the own body's count of 1, so index 1 is refused here
    // although the ColPrim calls accept it for the ragdoll part.
    GLAPIPhysic::SetKeyColPrimID(h, nullptr, 1);
    EXPECT_EQ(GLAPIPhysic::GetKeyColPrimID(h, nullptr), 0) << "index = count changes nothing";
    // All bits set is accepted as a special value and reads back as -1, meaning no key primitive.
    GLAPIPhysic::SetKeyColPrimID(h, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(GLAPIPhysic::GetKeyColPrimID(h, nullptr), -1);
    EXPECT_EQ(GLAPIPhysic::ColPrimFindIndexFromCRC(h, nullptr, 0xFFFFFFFFu), -1);

    GLAPIPhysic::WallCrawlRegisterObj(h, nullptr, 4, 5);
    // The object's flag and its entry in the list change together, both when it registers and when
    // it unregisters.
    EXPECT_NE(o->GetFlags() & kGOFlag_SphereOnWall, 0u);
    ASSERT_NE(gpSphereOnWallObjs->Find(o), nullptr);
    EXPECT_EQ(gpSphereOnWallObjs->Find(o)->uiFaceMask, 5u);
    GLAPIPhysic::WallCrawlUnregisterObj(h, nullptr);
    EXPECT_EQ(gpSphereOnWallObjs->Find(o), nullptr);
    EXPECT_EQ(o->GetFlags() & kGOFlag_SphereOnWall, 0u) << "an unregistered object stays out";
    // Detached before the delete, so the object does not keep a pointer to a freed group.
    o->SetPrimGroup(nullptr);
    delete group;  // and its member
}

TEST_F(APIPhysicTable, RayVsObjectsReportsTheNearer) {
    ScopedRaycast rc;
    GOGameObj* a = MakeObj(kGOType_GameObj, 0x93);
    GOGameObj* b = MakeObj(kGOType_GameObj, 0x93);  // same identifier: one query matches both
    // The boxes have half size 0.5, so this one spans z 1.5 to 2.5 and the next 4.5 to 5.5. A ray
    // going down from z 10 meets the second object first, at 5.5, although it was created last.
    WithBoxes(a, {BUVector3(0, 0, 2)});
    WithBoxes(b, {BUVector3(0, 0, 5)});
    a->SetIdentifier(0x7731);
    b->SetIdentifier(0x7731);
    GetObjParams both;
    both.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
    both.muiIdentifier = 0x7731;
    struct Row {
        const char* name;
        uint32_t flags;
        bool nearer;
    } rows[] = {{"without 0x40: the nearer", 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectionVsGOIn in;
        in.vOrigin = BUVector3(0, 0, 10);
        in.vDelta = BUVector3(0, 0, -20);
        in.uiFlags = r.flags;
        PSRayIntersectionVsGOOut out;
        // The handle value defers to the query, which matches both objects. The answer counts the
        // objects hit, while the output describes only one of them.
        ASSERT_EQ(GLAPIPhysic::RayIntersectVsGameObject(kGameObjHandle_NextAfter, &both, in, out), 2u);
        EXPECT_EQ(out.hObject, r.nearer ? b->GetHandle() : a->GetHandle());
        EXPECT_NEAR(out.vPoint.z, 5.5f, 1e-4f);
        EXPECT_EQ(out.ucResult, 2);
    }
    PSRayIntersectionVsGOIn in;
    in.vDelta = BUVector3(0, 0, 0);
    PSRayIntersectionVsGOOut out;
    EXPECT_EQ(GLAPIPhysic::RayIntersectVsGameObject(a->GetHandle(), nullptr, in, out), 0u) << "zero length";
    // A miss also has to overwrite the handle, so a caller cannot mistake an old one for a hit.
    EXPECT_EQ(out.hObject, 0xFFFFFFFFu);
    in.uiTag = 0x1234;
    EXPECT_EQ(GLAPIPhysic::RayIntersectVsGameObject(a->GetHandle(), nullptr, in, out), 0u) << "foreign tag";
}

TEST_F(APIPhysicTable, QueuedRayPastTheTableAnswersZero) {
    ScopedRaycast rc;
    PSRayIntersectionIn in;
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    uint32_t last = 0;
    // The last of the 256 requests is answered with 256, so accepted requests get numbers other
    // than 0 and 0 is left to mean refused.
    for (uint32_t i = 0; i < PSRaycastMgrBC::kQueueSize; ++i) last = GLAPIPhysic::RayIntersectRequest(in);
    EXPECT_EQ(last, 256u);
    EXPECT_EQ(GLAPIPhysic::RayIntersectRequest(in), 0u) << "the 257th of the frame";
    in.hRequester = 0xFFFFFFFFu;
    EXPECT_EQ(GLAPIPhysic::RayIntersectRequest(in), 0u) << "owner -1";
    // Refused requests take no place in the queue.
    EXPECT_EQ(rc.mgr.GetQueuedCount(), 256u);
}

}  // namespace
