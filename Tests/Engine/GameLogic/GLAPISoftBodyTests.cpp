// The soft-body table: handles, parameters, particles, children, flags, wind and activation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <new>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/SBSoftBodyMgr.h"

namespace softbody_api_tests {

// These tests drive the GLAPISoftBody entry points, which name a soft body by a handle and its
// particles by index. Results are read back through the table and, where the table shows too
// little, from the PSSoftBody that the handle resolves to. The fixture makes sure a soft-body
// manager exists, and records the systems made for the tests so they are destroyed while that
// manager is still alive. Much of the checking concerns refusal: a stale handle, an index past the
// count or a bad number must leave the stored state as it was.
class APISoftBody : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        // The base goes first, because setting up the world may already publish a manager, and the
        // test below must see it.
        GO3dObjTestWorld::SetUp();
        // The engine manager publishes its soft-body manager; a world without one gets its own.
        if (gpSoftBodyMgrPtr == nullptr) {
            // Built in the engine's static buffer, so teardown calls the destructor by hand;
            // delete would try to free memory that never came from the heap.
            gpSoftBodyMgrPtr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
            mOwnMgr = true;
        }
    }
    void TearDown() override {
        // The systems go before the manager, since their handles are resolved through it.
        for (uint32_t h : mMade) GLAPISoftBody::SpringSysDestroy(h);
        // A manager published by the world belongs to the world and is left for the base teardown.
        if (mOwnMgr) {
            gpSoftBodyMgrPtr->~SBSoftBodyMgr();
            gpSoftBodyMgrPtr = nullptr;
        }
        GO3dObjTestWorld::TearDown();
    }
    // A plain system of n particles at (i, 0, 0), each of mass 2.
    uint32_t Plain(uint32_t n) {
        const uint32_t h = GLAPISoftBody::SpringSysCreate(kSBSpringSystem_Plain, nullptr, 0);
        EXPECT_NE(h, kSoftBodyHandle_Invalid);
        mMade.push_back(h);
        // The count is set first because writes to a particle at or past the count are ignored.
        GLAPISoftBody::SpringSysSetNbParticles(h, n);
        for (uint32_t i = 0; i < n; ++i) {
            SBSpringParticleInfo info{BUVector3(float(i), 0, 0), BUVector3(float(i), 0, 0), BUVector3(0, 0, 0)};
            GLAPISoftBody::SpringSysSetParticleInfo(h, i, &info);
            GLAPISoftBody::ParticleSetMass(h, i, 2.0f);
        }
        return h;
    }
    bool mOwnMgr = false;
    std::vector<uint32_t> mMade;
};

TEST_F(APISoftBody, HandlesThatNameNothing) {
    const uint32_t live = Plain(2);
    // Created and destroyed at once, which leaves a handle that was valid but whose system is
    // gone.
    const uint32_t dead = GLAPISoftBody::SpringSysCreate(kSBSpringSystem_Plain, nullptr, 0);
    GLAPISoftBody::SpringSysDestroy(dead);
    // A handle holds the slot in its upper 16 bits and a serial in the lower 16: 0x200000 is slot
    // 32 with serial 0. Flipping the lowest bit of the live handle keeps its slot and changes only
    // the serial, so both parts have to be checked.
    struct Row {
        const char* name;
        uint32_t handle;
    } rows[] = {
        {"-1", 0xFFFFFFFFu},
        {"slot 32", 0x200000u},
        {"slot 32 with the live serial", 0x200000u | (live & 0xFFFFu)},
        {"destroyed", dead},
        {"live slot, other serial", live ^ 1u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(GLAPISoftBody::GetActivationState(r.handle), kPSActivationState_Disabled);
        EXPECT_EQ(GLAPISoftBody::SpringSysGetNbParticles(r.handle), 0u);
        EXPECT_EQ(GLAPISoftBody::ParticleGetMass(r.handle, 0), 0.0f);
        EXPECT_EQ(GLAPISoftBody::SpringSysGetCollisionObjFlags(r.handle), 0u);
        EXPECT_EQ(GLAPISoftBody::SpringSysGetCollisionEnvFlags(r.handle), 0u);
        BUVector3 positions[2] = {BUVector3(7, 7, 7), BUVector3(7, 7, 7)};
        EXPECT_EQ(GLAPISoftBody::GetParticlePositions(r.handle, positions), 0u);
        EXPECT_EQ(positions[0], BUVector3(7, 7, 7));
        SBSpringSystemParams params;
        params.fDamping = 9.0f;
        GLAPISoftBody::SpringSysGetParams(r.handle, params);
        EXPECT_EQ(params.fDamping, 9.0f) << "the record is untouched";
        // The setters must do nothing for these handles. The checks after the loop show that the
        // live system kept its 2 particles and its mass of 2.
        GLAPISoftBody::ParticleSetMass(r.handle, 0, 5.0f);
        GLAPISoftBody::SpringSysSetNbParticles(r.handle, 9);
    }
    EXPECT_EQ(GLAPISoftBody::SpringSysGetNbParticles(live), 2u);
    EXPECT_EQ(GLAPISoftBody::ParticleGetMass(live, 0), 2.0f);
}

TEST_F(APISoftBody, ParticleMassRule) {
    const uint32_t h = Plain(2);
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    ASSERT_NE(sb, nullptr);
    // The rows run in order on particle 1. FLT_MAX means held and is stored as mass 0 and inverse
    // mass 0, then the 4 row stores 0.25. Every refused row after that must still find 4 and 0.25,
    // so these rows cannot be moved ahead of it.
    struct Row {
        const char* name;
        float mass;
        float wantMass;
        float wantInvMass;
    } rows[] = {
        {"FLT_MAX holds the particle", FLT_MAX, 0.0f, 0.0f},
        {"4 stores 1/4", 4.0f, 4.0f, 0.25f},
        {"0 is refused", 0.0f, 4.0f, 0.25f},
        {"below 0 is refused", -2.0f, 4.0f, 0.25f},
        {"NaN is refused", std::nanf(""), 4.0f, 0.25f},
        {"infinity is refused", INFINITY, 4.0f, 0.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GLAPISoftBody::ParticleSetMass(h, 1, r.mass);
        EXPECT_EQ(sb->GetParticle(1)->fMass, r.wantMass);
        EXPECT_EQ(sb->GetParticle(1)->fInvMass, r.wantInvMass);
        EXPECT_EQ(GLAPISoftBody::ParticleGetMass(h, 1), r.wantMass);
    }
    GLAPISoftBody::ParticleSetMass(h, 2, 1.0f);  // past the count: nothing
    EXPECT_EQ(GLAPISoftBody::ParticleGetMass(h, 2), 0.0f);
    // An impulse moves a particle by its inverse mass; a held one stays.
    GLAPISoftBody::ParticleApplyImpulse(h, 1, BUVector3(2, 0, 0));
    // Particle 0 is held before its impulse. With an inverse mass of 0, the same push that moves
    // particle 1 adds nothing.
    GLAPISoftBody::ParticleSetMass(h, 0, FLT_MAX);
    GLAPISoftBody::ParticleApplyImpulse(h, 0, BUVector3(2, 0, 0));
    // Index 5 is past the count of 2 and has to be ignored.
    GLAPISoftBody::ParticleApplyImpulse(h, 5, BUVector3(2, 0, 0));
    SBSpringParticleInfo info[2];
    GLAPISoftBody::SpringSysGetParticlesInfo(h, info);
    // Particle 1 still has the mass of 4 from the table, so an impulse of 2 times 0.25 gives 0.5.
    EXPECT_EQ(info[1].vVelocity, BUVector3(0.5f, 0, 0));
    EXPECT_EQ(info[0].vVelocity, BUVector3(0, 0, 0));
}

TEST_F(APISoftBody, ParticlesParamsFlagsWindAndActivation) {
    const uint32_t h = Plain(3);
    BUVector3 positions[3];
    ASSERT_EQ(GLAPISoftBody::GetParticlePositions(h, positions), 3u);
    EXPECT_EQ(positions[2], BUVector3(2, 0, 0));
    SBSpringParticleInfo all[3];
    for (uint32_t i = 0; i < 3; ++i) all[i] = {BUVector3(0, float(i), 0), BUVector3(0, 0, 0), BUVector3(1, 0, 0)};
    // The refusal applies to one particle, not to the whole array: particle 2 takes its new
    // position (0, 2, 0), while particle 1 keeps the (1, 0, 0) it was created with.
    all[1].vPosition.x = std::nanf("");  // a non-finite particle record is refused
    GLAPISoftBody::SpringSysSetParticlesInfo(h, all);
    SBSpringParticleInfo one;
    GLAPISoftBody::SpringSysGetParticleInfo(h, 2, &one);
    EXPECT_EQ(one.vPosition, BUVector3(0, 2, 0));
    GLAPISoftBody::SpringSysGetParticleInfo(h, 1, &one);
    EXPECT_EQ(one.vPosition, BUVector3(1, 0, 0));

    // These are the defaults of a new system, read before anything is set.
    SBSpringSystemParams p;
    GLAPISoftBody::SpringSysGetParams(h, p);
    EXPECT_EQ(p.vGravity, BUVector3(0, -10, 0));
    EXPECT_EQ(p.uiIterations, 4u);
    p.fDamping = 0.1f;
    GLAPISoftBody::SpringSysSetParams(h, p);
    SBSpringSystemParams bad = p;
    // A damping of 2 is out of range, so the 0.1 stored just before must survive.
    bad.fDamping = 2.0f;
    GLAPISoftBody::SpringSysSetParams(h, bad);
    GLAPISoftBody::SpringSysGetParams(h, p);
    EXPECT_EQ(p.fDamping, 0.1f);

    struct FlagRow {
        const char* name;
        void (*add)(uint32_t, uint32_t);
        void (*remove)(uint32_t, uint32_t);
        uint32_t (*get)(uint32_t);
        uint32_t (*other)(uint32_t);
    } flags[] = {
        {"object flags", GLAPISoftBody::SpringSysAddCollisionObjFlags, GLAPISoftBody::SpringSysRemoveCollisionObjFlags,
         GLAPISoftBody::SpringSysGetCollisionObjFlags, GLAPISoftBody::SpringSysGetCollisionEnvFlags},
        {"environment flags", GLAPISoftBody::SpringSysAddCollisionEnvFlags,
         GLAPISoftBody::SpringSysRemoveCollisionEnvFlags, GLAPISoftBody::SpringSysGetCollisionEnvFlags,
         GLAPISoftBody::SpringSysGetCollisionObjFlags},
    };
    for (const FlagRow& r : flags) {
        SCOPED_TRACE(r.name);
        // The starting flags are read, not assumed, so the row holds whatever defaults a new
        // system has.
        const uint32_t before = r.get(h);
        const uint32_t otherBefore = r.other(h);
        r.add(h, 0x30);
        EXPECT_EQ(r.get(h), before | 0x30u);
        // Removes the starting bits together with 0x10. From the starting bits plus 0x30, only
        // 0x20 remains.
        r.remove(h, 0x10 | before);
        EXPECT_EQ(r.get(h), 0x20u);
        EXPECT_EQ(r.other(h), otherBefore) << "the other family is kept";
        // Leaves this family at 0. The next row reads its own starting values again, so it does
        // not depend on the defaults removed here.
        r.remove(h, 0x20);
    }

    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    GLAPISoftBody::SpringSysUseWind(h, 3);
    EXPECT_EQ(sb->GetWind(), 3);
    // The wind index is stored signed, so all bits set reads back as -1.
    GLAPISoftBody::SpringSysUseWind(h, 0xFFFFFFFFu);
    EXPECT_EQ(sb->GetWind(), -1);
    GLAPISoftBody::SetActivationState(h, kPSActivationState_AlwaysActive);
    EXPECT_EQ(GLAPISoftBody::GetActivationState(h), kPSActivationState_AlwaysActive);
    // 9 is not a valid activation state, and the previous one must stay.
    GLAPISoftBody::SetActivationState(h, PSActivationState_e(9));
    EXPECT_EQ(GLAPISoftBody::GetActivationState(h), kPSActivationState_AlwaysActive);
}

TEST_F(APISoftBody, ChildrenMeshesAndRopes) {
    const uint32_t h = Plain(2);
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x400);
    SBParticleChildParams byHandle{o->GetHandle(), nullptr, 0, 1, PSSoftBody::kNoBone, BUVector3(0, 1, 0)};
    GLAPISoftBody::ParticleAddChild(h, byHandle);
    EXPECT_EQ(sb->GetAnchorCount(), 1u);
    // The same record that added the anchor is used to find and remove it.
    GLAPISoftBody::ParticleRemoveChild(h, byHandle);
    EXPECT_EQ(sb->GetAnchorCount(), 0u);
    // The query's held object (0x80000006).
    GetObjParams query;
    query.mpHeldObj = o;
    // This handle value names no object by itself. It is looked up in the query that travels in
    // the same record, so the query must stay alive for both the add and the remove.
    SBParticleChildParams held{0x80000006u, &query, 0, 0, PSSoftBody::kNoBone, BUVector3(0, 0, 0)};
    GLAPISoftBody::ParticleAddChild(h, held);
    EXPECT_EQ(sb->GetAnchorCount(), 1u);
    EXPECT_EQ(sb->GetAnchor(0).pObject, o);
    GLAPISoftBody::ParticleRemoveChild(h, held);
    EXPECT_EQ(sb->GetAnchorCount(), 0u);
    SBParticleChildParams badParticle = byHandle;
    // With 2 particles the last valid index is 1, so 2 is the first one that must be refused.
    badParticle.uiParticle = 2;
    GLAPISoftBody::ParticleAddChild(h, badParticle);
    EXPECT_EQ(sb->GetAnchorCount(), 0u) << "past the particle count";

    // A mesh comes only from a 3D object; none here.
    EXPECT_EQ(GLAPISoftBody::CreateDynamicMesh(o->GetHandle(), nullptr, 0, 0), kSoftBodyHandle_Invalid);
    // Resetting a rope does nothing.
    SBRopeParams rp{BUVector3(0, 0, 0), BUVector3(0, -2, 0), 1, 2};
    const uint32_t rope = GLAPISoftBody::SpringSysCreate(kSBSpringSystem_Rope, &rp, 0);
    ASSERT_NE(rope, kSoftBodyHandle_Invalid);
    // Made outside the Plain helper, so the handle has to be recorded here for teardown to destroy
    // the rope.
    mMade.push_back(rope);
    const uint32_t n = GLAPISoftBody::SpringSysGetNbParticles(rope);
    // The rope chooses its own particle count. Without this check, two empty arrays would compare
    // equal and prove nothing.
    ASSERT_GT(n, 0u);
    std::vector<BUVector3> before(n), after(n);
    GLAPISoftBody::GetParticlePositions(rope, before.data());
    GLAPISoftBody::ResetDynamicMesh(rope);
    GLAPISoftBody::GetParticlePositions(rope, after.data());
    // Exact equality is right here, because a reset that does nothing cannot even cause rounding
    // differences.
    EXPECT_EQ(before, after);
}

}  // namespace softbody_api_tests
