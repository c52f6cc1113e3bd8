// Vehicle suspension on ray-cast wheels.
#include "Engine/Physic/Modules/PSVehicleSuspension.h"

#include <new>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjSourceInfo.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

namespace {

// Takes v as a row vector: the result is the rows of m weighted by v.x, v.y and v.z, so (1, 0, 0)
// gives row 0. The inertia products in UpdateFriction rely on this order.
BUVector3 VsMulM3(const BUMatrix3& m, const BUVector3& v) {
    return BUVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Null for a missing body, a body without an owner and an owner of another type. The type test has
// to come before the static_cast, which checks nothing itself.
GO3dObj* VsObject3d(PSRigidBody* b) {
    GOGameObj* o = b ? b->GetRigidBodyOwner() : nullptr;
    return o && o->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(o) : nullptr;
}

// The owner object's matrix wins over the body's own transform, which serves only bodies that have
// no object. b must not be null.
BUMatrix VsWorldOf(const PSRigidBody* b) {
    const GOGameObj* o = b->GetRigidBodyOwner();
    return o ? o->GetWorldMatrix() : static_cast<const BUMatrix&>(b->GetTransform());
}

}  // namespace

PSVehicleSuspension::PSVehicleSuspension() : PSModule(kPSModule_VehicleSuspension) { SetParams(nullptr); }

PSVehicleSuspension::~PSVehicleSuspension() { delete[] mpWheels; }

// A null record clears the wheels and succeeds. Any other record must pass the tag and size check
// before the cast reads its fields.
bool PSVehicleSuspension::SetParams(const void* record) {
    if (!record) return CreateWheels(0, nullptr);
    if (!CheckRecord(record, PSVehicleSuspensionParams::kTag, PSVehicleSuspensionParams::kSize, "vehicle suspension"))
        return false;
    const auto* p = static_cast<const PSVehicleSuspensionParams*>(record);
    return CreateWheels(p->uiWheelCount, p->pWheels);
}

bool PSVehicleSuspension::CreateWheels(uint32_t count, const PSWheelData* data, const BUVector3* attachments) {
    if (count > 0 && !data) {
        VK_LOG("physics", "vehicle suspension: %u wheels without records", count);
        count = 0;
    }
    GO3dObj* obj = VsObject3d(GetOwner());
    GO3dObjSourceInfo* info = obj ? obj->GetRunTimeSourceInfo() : nullptr;
    const RZHierarchy* h = obj ? obj->GetHierarchy() : nullptr;
    // Every record and bone is checked before anything changes.
    for (uint32_t i = 0; i < count; ++i) {
        if (data[i].uiTag != PSWheelData::kTag || data[i].uiSize < PSWheelData::kSize) {
            VK_LOG("physics", "wheel %u refused: tag 0x%08X size %u", i, data[i].uiTag, data[i].uiSize);
            count = 0;
            break;
        }
        if (attachments) continue;
        // With a skeleton the index must lie inside it. Without one any index passes, because
        // frame 0 is used below, but the frame array itself must exist since the attachment is
        // read from it.
        const bool boneOk = info && info->pFrames &&
                            (!h || (data[i].iBone >= 0 && uint32_t(data[i].iBone) < h->GetBoneCount()));
        if (!boneOk) {
            VK_LOG("physics", "wheel %u refused: bone %d names no bone of the owner", i, int(data[i].iBone));
            count = 0;
            break;
        }
    }
    // An array of the same count is reused, so pointers from GetWheel stay valid across such a
    // call. Any other count frees it, and a refused set arrives here with count 0 and so loses its
    // old wheels too.
    if (mpWheels && muiWheelCount != count) {
        delete[] mpWheels;
        mpWheels = nullptr;
        muiWheelCount = 0;
    }
    if (count == 0) return data == nullptr;
    if (!mpWheels) {
        mpWheels = new (std::nothrow) PSWheel[count];
        if (!mpWheels) return false;
        muiWheelCount = count;
    }
    mbOnBones = attachments == nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        PSWheel& w = mpWheels[i];
        // The wheel keeps its own tag and size, because a record may state a larger size than the
        // part copied here.
        const uint32_t tag = w.data.uiTag, size = w.data.uiSize;
        w.data = data[i];
        w.data.uiTag = tag;
        w.data.uiSize = size;
        w.vLocalDirection = BUVector3(0.0f, -1.0f, 0.0f);
        if (attachments) {
            w.vLocalAttachment = attachments[i];
        } else {
            // Without a skeleton resource the first frame stands for every bone.
            const uint32_t bone = h ? uint32_t(data[i].iBone) : 0u;
            w.vLocalAttachment = info->pFrames[bone].mMatrix.GetPosition();
        }
        // Starting at rest length means the spring term is zero until a ray has measured the
        // wheel.
        w.fLength = w.data.fRestLength;
    }
    return true;
}

void PSVehicleSuspension::UpdateWheelPosition() {
    PSRigidBody* body = GetOwner();
    if (!body) return;
    const BUMatrix W = VsWorldOf(body);
    for (uint32_t i = 0; i < muiWheelCount; ++i) {
        PSWheel& w = mpWheels[i];
        // The ray starts 0.2 above the attachment along the body's local y axis. ApplyTransform
        // measures the wheel from this same raised point.
        W.TransformPoint(w.vWorldAttachment, w.vLocalAttachment + BUVector3(0.0f, 0.2f, 0.0f));
        W.TransformVector(w.vWorldDirection, w.vLocalDirection);
        // The ray length is multiplied in later, so a scaled world matrix must not stretch the
        // direction. A zero vector is left alone to avoid dividing by its length.
        if (w.vWorldDirection.LengthSq() > 0.0f) w.vWorldDirection.Normalize();
    }
}

// Turns the ray fraction into a suspension length by taking the radius off the distance travelled.
// With radius 0.5, rest length 0.6 and fraction 0.8, the ray covers 0.88 of 1.1 and the length is
// 0.38. It needs vWorldDirection from UpdateWheelPosition.
void PSVehicleSuspension::ContactFromHit(PSWheel& w, float fraction, const BUVector3& normal,
                                         const BUVector3& velocity) {
    const float reach = w.data.fRadius + w.data.fRestLength;
    w.vContactNormal = normal;
    w.fLength = fraction * reach - w.data.fRadius;
    if (w.fLength < 0.0f) w.fLength = 0.0f;
    const float d = normal.Dot(w.vWorldDirection);
    // The factor -1/d corrects for a normal tilted against the suspension: 1 for a head-on surface
    // (d = -1), 2 for d = -0.5. From d = -0.1 upwards it is held at 10, which also avoids dividing
    // by zero, and the damping speed is dropped.
    if (d >= -0.1f) {
        w.fSpeed = 0.0f;
        w.fContactFactor = 10.0f;
    } else {
        w.fContactFactor = -1.0f / d;
        w.fSpeed = normal.Dot(velocity) * w.fContactFactor;
    }
}

// Spring and damper give a force per unit of mass, scaled by mass at the end. With stiffness 20,
// factor 1, rest length 0.6, length 0.38 and speed -0.5 at compression damping 4.4, it is 4.4 +
// 2.2 = 6.6, so 6600 for mass 1000. A negative sum becomes 0: the suspension never pulls the body
// down.
float PSVehicleSuspension::SuspensionForce(const PSWheel& w, float mass) {
    if (!w.pGround) return 0.0f;
    const float spring = w.data.fStiffness * w.fContactFactor * (w.data.fRestLength - w.fLength);
    // Negative speed means the body moves against the contact normal, so the spring is being
    // compressed.
    const float c = w.fSpeed < 0.0f ? w.data.fCompressionDamping : (w.fSpeed > 0.0f ? w.data.fExtensionDamping : 0.0f);
    const float f = (spring - c * w.fSpeed) * mass;
    return f > 0.0f ? f : 0.0f;
}

void PSVehicleSuspension::UpdateRayCast() {
    PSRigidBody* body = GetOwner();
    if (!body) return;
    UpdateWheelPosition();
    GOGameObj* ownerObj = body->GetRigidBodyOwner();
    for (uint32_t i = 0; i < muiWheelCount; ++i) {
        PSWheel& w = mpWheels[i];
        // Each wheel is reset before its ray, so a miss leaves it hanging at rest length with no
        // ground, and the force and friction steps skip it.
        w.pGround = nullptr;
        w.fLength = w.data.fRestLength;
        w.vContactNormal = -w.vWorldDirection;
        w.fSpeed = 0.0f;
        w.fContactFactor = 1.0f;
        if (!gpRaycastMgrPtr) continue;
        PSRayIntersectIn in(w.data.uiObjMask, w.data.uiIgnoreMask, w.data.uiEnvMask, 0, 0, 0);
        in.vOrigin = w.vWorldAttachment;
        in.vDelta = w.vWorldDirection * (w.data.fRadius + w.data.fRestLength);
        in.hIgnored = ownerObj ? ownerObj->GetHandle() : kInvalidGameObjHandle;
        PSRayIntersectOut out;
        // Without an object the body's own primitives are kept out of the ray by its owner
        // handle; a body built in code is skipped through the ignored mask only.
        const RayIntersectResults_e r = gpRaycastMgrPtr->TestRayIntersection(in, out, nullptr);
        if (r == kRayResult_None) continue;
        // An environment hit uses the physics manager's static body as ground, so UpdateFriction
        // can treat it like any other body.
        if (r == kRayResult_Env) {
            w.pGround = gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetStaticEnvBody() : nullptr;
        } else {
            GOGameObj* o = out.hObject == 0x80000006u ? nullptr
                           : out.hObject == kGameObjHandle_Self
                               ? GOGameObjMgrBC::GetObj(out.hObject, nullptr, nullptr, kGOType_Any)
                               : GOGameObjMgrBC::GetObjEx(out.hObject, nullptr, nullptr, kGOType_Any);
            w.pGround = o ? reinterpret_cast<PSRigidBody*>(o->GetPhysic()) : nullptr;
        }
        if (!w.pGround) continue;
        w.vContactPoint = out.vPoint;
        ContactFromHit(w, out.fFraction, out.vNormal, body->GetVelocityInLocalPoint(out.vPoint - body->GetPosition()));
    }
}

void PSVehicleSuspension::UpdateFriction(float dt) {
    PSRigidBody* A = GetOwner();
    if (!A) return;
    for (uint32_t i = 0; i < muiWheelCount; ++i) {
        PSWheel& w = mpWheels[i];
        PSRigidBody* B = w.pGround;
        if (!B) continue;
        const BUVector3 rA = w.vContactPoint - A->GetPosition();
        const BUVector3 rB = w.vContactPoint - B->GetPosition();
        const BUVector3 u = A->GetVelocityInLocalPoint(rA) - B->GetVelocityInLocalPoint(rB);
        // Removing the normal part leaves the sliding velocity in the contact plane: normal (0, 1,
        // 0) and u = (3, -2, 0) give (3, 0, 0).
        BUVector3 t = u - w.vContactNormal * w.vContactNormal.Dot(u);
        // Nearly no sliding gives no direction to normalise, so a tangent built from the normal
        // stands in.
        if (t.LengthSq() <= 1e-7f) {
            BUVector3 t2;
            PSPhysicMgr::PlaneSpace(w.vContactNormal, t, t2);
        } else {
            t.Normalize();
        }
        const float invA = A->GetInvMass(), invB = B->GetInvMass();
        const BUVector3 aA = VsMulM3(A->GetWorldInvInertia(), rA ^ t);
        const BUVector3 aB = VsMulM3(B->GetWorldInvInertia(), rB ^ t);
        // Velocity change along t per unit of impulse, from the masses and inertias of both
        // bodies. It is zero when neither can move, and the wheel is then skipped before the
        // division.
        const float k = invA + (rA ^ t).Dot(aA) + invB + (rB ^ t).Dot(aB);
        if (!(k > 0.0f)) continue;
        // The impulse that would bring the sliding along t to zero in one go; s below applies only
        // a share of it.
        const float j = -u.Dot(t) / k;
        // Scaled by the step time as tuned: the friction depends on the frame rate.
        const float s = w.data.fSideFriction * dt;
        if (invA > 0.0f) {
            A->SetLinearVelocity(A->GetLinearVelocity() + t * (invA * j * s));
            A->SetAngularVelocity(A->GetAngularVelocity() + aA * (j * s));
        }
        // The ground body takes the opposite impulse. Velocities are written at once, so the next
        // wheel already sees this wheel's effect.
        if (invB > 0.0f) {
            B->SetLinearVelocity(B->GetLinearVelocity() - t * (invB * j * s));
            B->SetAngularVelocity(B->GetAngularVelocity() - aB * (j * s));
        }
    }
}

void PSVehicleSuspension::ApplyTransform() {
    GO3dObj* obj = VsObject3d(GetOwner());
    if (!obj || !mbOnBones) return;
    GO3dObjSourceInfo* info = obj->GetSourceInfo();
    const RZHierarchy* h = obj->GetHierarchy();
    if (!info || !info->pFrames || !h) return;
    for (uint32_t i = 0; i < muiWheelCount; ++i) {
        const PSWheel& w = mpWheels[i];
        const uint32_t bone = uint32_t(w.data.iBone);
        // A negative bone index becomes a huge unsigned number, so this one comparison rejects it
        // as well.
        if (bone >= h->GetBoneCount()) continue;
        const int32_t parent = h->GetBones()[bone].iParent;
        // P is the world matrix of the bone's parent: the object's own for a root bone, otherwise
        // the parent frame combined with it. Its inverse brings the wheel centre into the space of
        // the local matrix.
        BUMatrix P = obj->GetWorldMatrix();
        if (parent >= 0 && uint32_t(parent) < h->GetBoneCount())
            info->pFrames[parent].mMatrix.Multiply(P, obj->GetWorldMatrix());
        BUMatrix inv;
        P.Invert(inv);
        BUVector3 p;
        inv.TransformPoint(p, w.vWorldAttachment + w.vWorldDirection * w.fLength);
        BUMatrix& local = info->pFrames[bone].mLocalMatrix;
        // Only the height changes; the bone keeps its x and z offset from the parent.
        local.m[3][1] = p.y;
        obj->UpdateHierarchy(bone, false);
    }
    obj->UpdateFrame();
}

// Rays come first, since they set ground, length and speed for the rest. All forces are computed
// before any impulse is applied, friction then works on the velocities those impulses left, and
// the bones are placed last from the measured lengths.
void PSVehicleSuspension::FinalUpdate(float dt) {
    PSRigidBody* body = GetOwner();
    if (!body || muiWheelCount == 0) return;
    UpdateRayCast();
    const float m = body->GetMass();
    for (uint32_t i = 0; i < muiWheelCount; ++i) mpWheels[i].fForce = SuspensionForce(mpWheels[i], m);
    for (uint32_t i = 0; i < muiWheelCount; ++i) {
        PSWheel& w = mpWheels[i];
        if (!w.pGround) continue;
        // The clamp is on the force, before the step time: at dt = 1/60 one wheel gives an impulse
        // of at most 200.
        const float f = w.fForce < fMaxSuspensionForce ? w.fForce : fMaxSuspensionForce;
        body->ApplyWorldImpulse(w.vContactNormal * (f * dt), w.vContactPoint);
    }
    UpdateFriction(dt);
    ApplyTransform();
}
