// Primitive-group member bodies: own placement, the group's registration, the pool.
#include "Engine/Physic/PSRigidBodyPrim.h"

#include "Engine/Physic/PSPrimGroup.h"

// Supplies placement, inertia and tree links for the bodies of a primitive group, drawn from a
// class pool. Precalculation refreshes the inverse transform and world inertia, then places the
// collision model from the same transform. Moving a body only updates the transform and raises a
// flag, so the model follows at the next precalculation. Registration is answered by the group.
BUPool<PSRigidBodyPrim, 16> PSRigidBodyPrim::sPool(20);

bool PSRigidBodyPrim::StaticInit() {
    static bool sDone = false;
    if (sDone) return true;
    sDone = sPool.StaticInit(40, 20);
    return sDone;
}

PSRigidBodyPrim::PSRigidBodyPrim(PSPrimGroup* group, uint16_t index) : mpGroup(group), musIndex(index) {
    mucPrimitiveBody = 1;
    maChildren.SetGrowth(0, 4, false);
    RefreshInfiniteMassFlag();
}

PSRigidBodyPrim::~PSRigidBodyPrim() { mEnvPrimCache.Release(); }

bool PSRigidBodyPrim::IsRigidBodyRegistered() const { return mpGroup && mpGroup->IsRegistered(); }

void PSRigidBodyPrim::RigidBodyPrecalcData() {
    CalculateTransform();
    CalculateWorldInertia();
    // The model is placed by the body's transform less its centre of mass.
    BUMatrix world = mTransform;
    // With an unrotated transform at (5, 3, 0) and a local centre of mass of (0, 1, 0), the model
    // lands at (5, 2, 0).
    BUVector3 r;
    mTransform.TransformVector(r, mvLocalCom);
    world.SetRow(3, mTransform.GetPosition() - r);
    mColModel.PreCalcData(&world);
    ChangeEnvManifoldContactThreshold(mColModel.GetSphere().radius);
}

void PSRigidBodyPrim::Translate(const BUVector3& d) {
    mTransform.SetRow(3, mTransform.GetPosition() + d);
    RefreshInverseTransform();
    muiPhysicFlags |= kPhys_TransformChanged;
}

void PSRigidBodyPrim::ResetTransform() {
    RefreshInverseTransform();
    muiPhysicFlags |= kPhys_TransformChanged;
}

void PSRigidBodyPrim::CalculateInertiaTensor() {
    BUVector3 w, c;
    FetchCenterOfMass(w, c);
    BUMatrix3 sum;
    for (auto& row : sum.m)
        for (float& v : row) v = 0.0f;
    // Without kPhys_Rotation the sum stays zero and also serves as the inverse; a zero matrix is
    // singular, so it is copied, not inverted.
    if (muiPhysicFlags & kPhys_Rotation) mColModel.SumInertiaTensor(c, mfMass, sum);
    mLocalInertia = sum;
    if (muiPhysicFlags & kPhys_Rotation) sum.Invert(mLocalInvInertia);
    else mLocalInvInertia = sum;
    CalculateWorldInertia();
}

bool PSRigidBodyPrim::AddChild(PSRigidBodyPrim* child) {
    if (!child || child == this || child->mpParent) return false;
    const uint32_t n = maChildren.GetCount();
    // The array grows before the parent is set, so a failed growth leaves the child free to be
    // hung elsewhere.
    if (!maChildren.SetCount(n + 1)) return false;
    maChildren[n] = child;
    child->mpParent = this;
    return true;
}
