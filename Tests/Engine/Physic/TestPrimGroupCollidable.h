// A kind-2 collidable for the tests: a primitive group whose members are unit boxes placed in
// code, standing in for the group builder's collidable.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace test {

// Wraps a primitive group of unit boxes as a collidable with finite mass. The constructor
// allocates a member per position and hands it to the group, and Place then sets that member's
// transform and refreshes its primitives. Bounds are rebuilt from the members' current transforms
// on each request, while the activation state is just what the last caller set.
class TestPrimGroupCollidable : public PSCollidable {
public:
    // One unit-box member per position, member i with index i.
    explicit TestPrimGroupCollidable(const std::vector<BUVector3>& positions) : PSCollidable(kKind_PrimGroup) {
        SetCollisionFlags(0xFFFFFFFFu, 0xFFFFFFFFu);
        mGroup.SetCollidable(this);
        for (uint32_t i = 0; i < positions.size(); ++i) {
            auto* b = new PSRigidBodyPrim(&mGroup, uint16_t(i));
            b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
            b->InitMassFromPrimitives();
            mGroup.AddMember(b);
            // Place finds the member through the group by index, so it can run only after
            // AddMember.
            Place(i, positions[i]);
        }
    }
    // The group deletes its members.
    ~TestPrimGroupCollidable() override { mGroup.DeletePrims(); }

    // Moves member i and places its primitives there.
    void Place(uint32_t i, const BUVector3& pos) {
        PSRigidBodyPrim* b = mGroup.GetMember(i);
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, pos);
        b->SetBodyTransform(m);
        b->RigidBodyPrecalcData();
    }
    PSPrimGroup& Group() { return mGroup; }
    PSRigidBodyPrim* Member(uint32_t i) { return mGroup.GetMember(i); }
    // Every member's owner.
    void SetMembersOwner(GOGameObj* o) {
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) mGroup.GetMember(i)->SetRigidBodyOwner(o);
    }

    PSPrimGroup* GetPrimGroup() override { return &mGroup; }
    void ResetForces() override {}
    void UpdateTransform(float) override {}
    bool HasInfiniteMass() const override { return false; }
    void SetSolverBodyId(int) override {}
    uint32_t GetCollisionFlagsObj() const override { return 0xFFFFFFFFu; }
    uint32_t GetDisableCollisionFlags() const override { return 0; }
    // Stays true whatever mState holds, so a test that sets another state sees it only through
    // GetActivationState.
    bool IsActive() const override { return true; }
    void UpdateActivationState(float, float) override {}
    void SetActivationState(PSActivationState_e s, bool) override { mState = s; }
    PSActivationState_e GetActivationState() const override { return mState; }
    bool IsStatic() const override { return false; }
    void GetAabb(BUVector3& min, BUVector3& max) override {
        // The box starts inverted so that the first member's bounds replace it; with no members,
        // min stays above max. Boxes at x = 0 and x = 2 give -0.5 to 2.5.
        min = BUVector3(FLT_MAX, FLT_MAX, FLT_MAX);
        max = BUVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) {
            BUVector3 lo, hi;
            const PSRigidBodyPrim* b = mGroup.GetMember(i);
            // Only the position is passed, which is enough here because Place leaves the rotation
            // at identity.
            b->GetColModel().GetAabb(lo, hi, b->GetTransform().GetPosition());
            min = BUVector3(std::fmin(min.x, lo.x), std::fmin(min.y, lo.y), std::fmin(min.z, lo.z));
            max = BUVector3(std::fmax(max.x, hi.x), std::fmax(max.y, hi.y), std::fmax(max.z, hi.z));
        }
    }

private:
    PSPrimGroup mGroup;
    PSActivationState_e mState = kPSActivationState_Active;
};

}  // namespace test
