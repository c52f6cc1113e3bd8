// The physics table's body entries on objects with bodies: the flag mask, the first-match
// context, parameter records of three sizes, the finiteness test and the wake threshold.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

class APIPhysicTable : public GO3dObjTestWorld {
protected:
    PSRigidBodyGO* WithBody(GOGameObj* o) {
        EXPECT_TRUE(PSRigidBodyGO::StaticInit());
        PSRigidBodyGO* body = new PSRigidBodyGO;
        o->SetPhysic(body);
        body->ResetTransform();
        return body;
    }
};

TEST_F(APIPhysicTable, FlagsAreMasked) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x80);
    PSRigidBodyGO* b = WithBody(o);
    const uint32_t before = b->GetFlags();
    GLAPIPhysic::AddFlags(o->GetHandle(), nullptr, 0xFFFFFFFFu);
    // Outside the mask only the engine's own bits may change (derived mass bit, the centre of
    // mass cache the inertia recomputation fills).
    const uint32_t engine = 0x200000u | PSRigidBody::kPhys_ComCached;
    EXPECT_EQ(b->GetFlags() & ~0x6003FFFFu & ~engine, before & ~0x6003FFFFu & ~engine)
        << "bits outside the mask are not added";
    EXPECT_EQ(GLAPIPhysic::GetFlags(o->GetHandle(), nullptr), 0x6003FFFFu);
    GLAPIPhysic::RemoveFlags(o->GetHandle(), nullptr, 0x10u);
    EXPECT_EQ(GLAPIPhysic::GetFlags(o->GetHandle(), nullptr) & 0x10u, 0u);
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
    GLAPIPhysic::SetContext(a->GetHandle(), nullptr, 0x7);
    EXPECT_EQ(GLAPIPhysic::GetContext(b->GetHandle(), nullptr), 0x5u);
}

TEST_F(APIPhysicTable, ParameterRecordSizes) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x84);
    PSRigidBodyGO* b = WithBody(o);
    PSPhysicParams full;
    full.fContactLimit = 5.0f;
    full.fRestitutionWeight = 0.5f;
    GLAPIPhysic::SetPhysicParams(o->GetHandle(), nullptr, full);
    struct Case {
        const char* name;
        uint32_t size;
        float wantLimit, wantWeight;
    };
    const Case cases[] = {
        {"48 keeps both trailing fields", 48, 5.0f, 0.5f},
        {"52 takes the limit", 52, 9.0f, 0.5f},
        {"56 takes both", 56, 9.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSPhysicParams r;
        r.uiSize = c.size;
        r.fFriction = 0.5f;
        r.fContactLimit = 9.0f;
        r.fRestitutionWeight = 0.25f;
        GLAPIPhysic::SetPhysicParams(o->GetHandle(), nullptr, r);
        EXPECT_EQ(b->GetPhysicParams().fContactLimit, c.wantLimit);
        EXPECT_EQ(b->GetPhysicParams().fRestitutionWeight, c.wantWeight);
        EXPECT_EQ(b->GetPhysicParams().fFriction, 0.5f);
    }
    PSPhysicParams bad;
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
    const Case cases[] = {
        {"NaN refused", BUVector3(1, nan, 0), false, false},
        {"infinity refused", BUVector3(INFINITY, 0, 0), false, false},
        {"slow: set, not woken", BUVector3(0.001f, 0, 0), true, false},
        {"fast: woken", BUVector3(1, 0, 0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->OverrideActivationState(kPSActivationState_Sleeping);
        b->SetLinearVelocity(BUVector3(7, 7, 7));
        GLAPIPhysic::SetLinearVelocity(h, nullptr, c.v);
        BUVector3 v;
        GLAPIPhysic::GetLinearVelocity(h, nullptr, v);
        EXPECT_EQ(v == BUVector3(7, 7, 7), !c.set);
        EXPECT_EQ(b->GetBodyActivationState(),
                  c.wakes ? kPSActivationState_Active : kPSActivationState_Sleeping);
    }
    b->OverrideActivationState(kPSActivationState_AlwaysActive);
    GLAPIPhysic::ApplyForce(h, nullptr, BUVector3(1, nan, 0));
    GLAPIPhysic::ApplyForce(h, nullptr, BUVector3(0, 5, 0));
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_AlwaysActive) << "state 3 kept";
    GLAPIPhysic::SetMass(h, nullptr, 0.0f);
    GLAPIPhysic::SetMass(h, nullptr, NAN);
    GLAPIPhysic::SetMass(h, nullptr, 4.0f);
    EXPECT_EQ(GLAPIPhysic::GetMass(h, nullptr), 4.0f);
    PSUpdateFrequencyParams f;
    f.fDistance0 = -1.0f;
    f.fDistance1 = 20.0f;
    GLAPIPhysic::SetPSUpdateFrequency(h, nullptr, f);
    PSUpdateFrequencyParams back;
    GLAPIPhysic::GetPSUpdateFrequency(h, nullptr, back);
    EXPECT_EQ(back.fDistance0, FLT_MAX) << "0 or below is no threshold";
    EXPECT_EQ(back.fDistance1, 20.0f);
    BXMatrix4 m{};
    EXPECT_TRUE(GLAPIPhysic::GetPhysicTransform(h, nullptr, m));
    EXPECT_EQ(m.af[15], 1.0f);
    BUVector3 untouched(3, 3, 3);
    GLAPIPhysic::GetAngularVelocity(MakeObj(kGOType_GameObj, 0x86)->GetHandle(), nullptr, untouched);
    EXPECT_TRUE(untouched == BUVector3(3, 3, 3));
}

}  // namespace
