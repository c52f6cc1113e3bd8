// Character modules: move by animation, follow position, redirector, collision damper.
#include "Engine/Physic/Modules/PSCharacterModules.h"

#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace {

// Turns module settings into body motion or messages to game logic. Settings arrive through
// SetParams as tagged, sized records. Move by animation and follow position overwrite the owner's
// velocities in PreUpdate, using the manager's planned substep count and, for following, its time
// scale. The redirector and the damper fill a message record, send it, then read the logic's
// answer from that same record. An unanswered message therefore leaves the record's defaults in
// force.
BUVector3 CmMul(const BUVector3& a, const BUVector3& b) { return BUVector3(a.x * b.x, a.y * b.y, a.z * b.z); }

// World matrix of a body's object, or the body's own transform when it has none.
BUMatrix CmWorldOf(const PSRigidBody* b) {
    const GOGameObj* o = b->GetRigidBodyOwner();
    return o ? o->GetWorldMatrix() : static_cast<const BUMatrix&>(b->GetTransform());
}

// A null body or one without an object gives the invalid handle, so message records can be filled
// without checks.
GameObjHandle CmHandleOf(PSRigidBody* b) {
    GOGameObj* o = b ? b->GetRigidBodyOwner() : nullptr;
    return o ? o->GetHandle() : kInvalidGameObjHandle;
}

// A body stands for an object unless it is the world's static environment body.
bool CmHasObject(const PSRigidBody* b) {
    if (!b) return false;
    if (b->GetRigidBodyOwner()) return true;
    // A body without an object still counts, except the static environment body. With no manager
    // there is nothing to compare with, so it counts too.
    return !gpPhysicMgrPtr || b != static_cast<const PSRigidBody*>(&gpPhysicMgrPtr->GetStaticEnvBody());
}

}  // namespace

// Messages.

GOGameObj* PSMessagingModule::OwnerObject() const { return GetOwner() ? GetOwner()->GetRigidBodyOwner() : nullptr; }

// A sink takes priority over the object's logic, and its return value is dropped. When neither
// exists the data stays untouched.
bool PSMessagingModule::Send(uint32_t message, void* data) {
    if (mpfnSink) {
        mpfnSink(mpSinkUser, this, message, data);
        return true;
    }
    GOGameObj* o = OwnerObject();
    GLLogicInstance* logic = o ? o->GetLogicInstance() : nullptr;
    if (!logic) return false;
    logic->SendMessage(message, data);
    return true;
}

// Move by animation.

PSMoveByAnimation::PSMoveByAnimation() : PSModule(kPSModule_MoveByAnimation) { SetParams(nullptr); }

// The local record starts at the defaults, so null resets everything and a short record leaves the
// angular offset at 0 and the angular scale at 1. A refused record returns before any member
// changes.
bool PSMoveByAnimation::SetParams(const void* record) {
    PSMoveByAnimationParams p;
    if (record) {
        if (!CheckRecord(record, PSMoveByAnimationParams::kTag, PSMoveByAnimationParams::kShortSize, "move by animation"))
            return false;
        const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
        // Any size but the long one is the short form: offsets 8 to 59 only.
        std::memcpy(reinterpret_cast<char*>(&p) + 8, static_cast<const char*>(record) + 8,
                    (size == PSMoveByAnimationParams::kSize ? PSMoveByAnimationParams::kSize
                                                            : PSMoveByAnimationParams::kShortSize) -
                        8);
    }
    // Bit 31 is run state, not a setting: the current one is kept and the record's is masked out.
    // Residual velocities set while it is up wait until root motion has cleared it.
    muiFlags = (muiFlags & kResidualApplied) | (p.uiFlags & ~kResidualApplied);
    mvLinearOffset = p.vLinearOffset;
    mvLinearScale = p.vLinearScale;
    mvResidualLinear = p.vResidualLinear;
    mvResidualAngular = p.vResidualAngular;
    mvAngularOffset = p.vAngularOffset;
    mvAngularScale = p.vAngularScale;
    return true;
}

// The caller's header stays as it is. Any size but 84 gets the 52 bytes at offsets 8 to 59, so the
// record must hold at least 60 bytes. The flags may carry bit 31, which SetParams drops again on
// the way in.
void PSMoveByAnimation::GetParams(void* record) const {
    if (!record) return;
    PSMoveByAnimationParams p;
    p.uiFlags = muiFlags;
    p.vLinearOffset = mvLinearOffset;
    p.vLinearScale = mvLinearScale;
    p.vResidualLinear = mvResidualLinear;
    p.vResidualAngular = mvResidualAngular;
    p.vAngularOffset = mvAngularOffset;
    p.vAngularScale = mvAngularScale;
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    const uint32_t n = size == PSMoveByAnimationParams::kSize ? PSMoveByAnimationParams::kSize
                                                               : PSMoveByAnimationParams::kShortSize;
    std::memcpy(static_cast<char*>(record) + 8, reinterpret_cast<const char*>(&p) + 8, n - 8);
}

// A translation of 0.3 over 3 substeps of 0.01 gives 0.3 / 0.03 = 10 per second. Zero substeps
// count as one, and a duration of zero or less gives no velocity.
BUVector3 PSMoveByAnimation::RootMotionVelocity(const BUVector3& translation, uint32_t substeps, float dt) {
    const float T = float(substeps > 0 ? substeps : 1) * dt;
    return T > 0.0f ? translation / T : BUVector3(0.0f, 0.0f, 0.0f);
}

void PSMoveByAnimation::PreUpdate(float dt) {
    PSRigidBody* body = GetOwner();
    if (!(muiFlags & 1u) || !body || body->IsPrimitiveBody()) return;
    uint32_t* flags = mpFlags;
    BUVector3* translation = mpTranslation;
    BUQuaternion* rotation = mpRotation;
    // Without a root-motion source the handler's own fields are used through pointers, so marking
    // the motion as taken reaches the handler. Only a 3D object is cast, which is why its type is
    // tested first.
    if (!flags) {
        GOGameObj* o = body->GetRigidBodyOwner();
        ANAnimationHandler* h =
            o && o->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(o)->GetAnimHandler() : nullptr;
        if (!h) return;
        flags = &h->uiHandlerFlags;
        translation = &h->vMoveDisplacement;
        rotation = &h->qMoveRotation;
    }
    if (!translation || !rotation) return;
    if (*flags & ANAnimationHandler::kFlag_MoveThisFrame) {
        *flags |= ANAnimationHandler::kFlag_MoveTaken;
        // New motion re-arms the residual velocities, which are then applied once on the first
        // update without motion.
        muiFlags &= ~kResidualApplied;
        const uint32_t substeps = gpPhysicMgrPtr ? gpPhysicMgrPtr->GetPlannedSubSteps() : 1;
        const BUMatrix W = CmWorldOf(body);
        BUVector3 local = RootMotionVelocity(*translation, substeps, dt);
        BUVector3 v;
        // Bit 0x80 chooses the axes of the linear scale. Set, a z scale of 2 doubles motion along
        // the object's own z, whichever way it faces; clear, it doubles the world z part after the
        // rotation.
        if (muiFlags & 0x80u) {
            local = CmMul(local, mvLinearScale);
            W.TransformVector(v, local);
        } else {
            W.TransformVector(v, local);
            v = CmMul(v, mvLinearScale);
        }
        // The offset is in world axes and is added after scaling, so the scale never affects it.
        v += mvLinearOffset;
        const float T = float(substeps > 0 ? substeps : 1) * dt;
        BUVector3 w = ANAnimationKF::MoveByAnimGetAngularVelocity(*rotation, T);
        W.TransformVector(w, w);
        // The angular scale and offset work in world axes whatever bit 0x80 says.
        w = CmMul(w, mvAngularScale) + mvAngularOffset;
        const BUVector3 cur = body->GetLinearVelocity();
        const float lc[3] = {local.x, local.y, local.z};
        float out[3] = {v.x, v.y, v.z};
        const float keep[3] = {cur.x, cur.y, cur.z};
        for (uint32_t i = 0; i < 3; ++i) {
            // Each axis has two bits: 0x2 and 0x4 for x, 0x8 and 0x10 for y, 0x20 and 0x40 for z.
            // The higher one always keeps the body's current velocity on that axis, the lower one
            // only when the root motion there is below 1e-6. With 0x8, a flat walk leaves a
            // falling body's y velocity alone. A kept axis loses the linear offset as well.
            const uint32_t smallBit = 0x2u << (2 * i), alwaysBit = 0x4u << (2 * i);
            const float a = lc[i] < 0.0f ? -lc[i] : lc[i];
            if ((muiFlags & alwaysBit) || ((muiFlags & smallBit) && a < 1e-6f)) out[i] = keep[i];
        }
        body->SetLinearVelocity(BUVector3(out[0], out[1], out[2]));
        body->SetAngularVelocity(w);
        WakeOwner();
        return;
    }
    // Without new motion the residual is written once, then the body is left to the solver and
    // other modules. Writing it on each update would cancel their work.
    if (muiFlags & kResidualApplied) return;
    muiFlags |= kResidualApplied;
    body->SetLinearVelocity(mvResidualLinear);
    body->SetAngularVelocity(mvResidualAngular);
    // The residual is used up here, so the next end of motion stops the body unless SetParams
    // supplies new values.
    mvResidualLinear = BUVector3(0.0f, 0.0f, 0.0f);
    mvResidualAngular = BUVector3(0.0f, 0.0f, 0.0f);
}

// Follow position.

bool PSFollowPosition::SetParams(const void* record) {
    // Null does not switch the module off: the target becomes the world origin, and PreUpdate
    // steers there without facing.
    if (!record) {
        mvTarget = mvDirection = BUVector3(0.0f, 0.0f, 0.0f);
        muiFacing = 0;
        return true;
    }
    if (!CheckRecord(record, PSFollowPositionParams::kTag, PSFollowPositionParams::kShortSize, "follow position"))
        return false;
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    PSFollowPositionParams p;
    // Any size but the short one is the long form.
    if (size == PSFollowPositionParams::kShortSize) {
        std::memcpy(&p.vTarget, static_cast<const char*>(record) + 8, sizeof(BUVector3));
        mvTarget = p.vTarget;
        mvDirection = BUVector3(0.0f, 0.0f, 0.0f);
        muiFacing = 0;
        return true;
    }
    // Sizes from 21 to 31 hold neither form completely and are refused, with the old target kept.
    // Sizes above 32 pass, and only the first 32 bytes are read.
    if (size < PSFollowPositionParams::kSize) {
        VK_LOG("physics", "follow position parameters refused: size %u", size);
        return false;
    }
    std::memcpy(reinterpret_cast<char*>(&p) + 8, static_cast<const char*>(record) + 8, PSFollowPositionParams::kSize - 8);
    mvTarget = p.vTarget;
    mvDirection = p.vDirection;
    muiFacing = 0;
    // A zero direction cannot be normalised and means that the body's facing is left alone.
    if (mvDirection.Length() > 0.0f) {
        mvDirection.Normalize();
        muiFacing = 1;
    }
    return true;
}

// The record must hold at least 20 bytes, since the target is written whatever the size word says.
// The direction comes back normalised and only from 32 bytes up.
void PSFollowPosition::GetParams(void* record) const {
    if (!record) return;
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    std::memcpy(static_cast<char*>(record) + 8, &mvTarget, sizeof(BUVector3));
    if (size != PSFollowPositionParams::kShortSize && size >= PSFollowPositionParams::kSize)
        std::memcpy(static_cast<char*>(record) + 20, &mvDirection, sizeof(BUVector3));
}

// Sets the velocity that covers the whole distance to the target in one step, recomputed from the
// current position on each call, so earlier errors do not add up.
void PSFollowPosition::PreUpdate(float dt) {
    PSRigidBody* body = GetOwner();
    if (!body || body->IsPrimitiveBody() || !(dt > 0.0f)) return;
    GOGameObj* o = body->GetRigidBodyOwner();
    const BUMatrix W = CmWorldOf(body);
    const BUVector3 delta = mvTarget - W.GetPosition();
    body->AddFlags(PSRigidBody::kPhys_FollowDriven);
    float inv = 1.0f / dt;
    // Dividing by the time scale makes up for a slowed step. For 0.5 to go, dt 0.02 and scale 0.5,
    // the factor is 50 / 0.5 = 100 and the velocity 50, which covers 0.5 in a scaled step of 0.01.
    if (!(body->GetFlags() & PSRigidBody::kPhys_NoTimeScale) && gpPhysicMgrPtr)
        inv /= gpPhysicMgrPtr->GetEngineTimeScale();
    body->SetLinearVelocity(delta * inv);
    if (muiFacing) {
        BUMatrix local = o ? o->GetLocalMatrix() : W;
        BUMatrix target = local;
        const BUVector3 up = local.GetRow(1);
        target.MakeOrthoNormal(&up, &mvDirection, nullptr);
        BUQuaternion ql, qt;
        local.ToQuat(ql);
        target.ToQuat(qt);
        // The conjugate of the current rotation times the target rotation leaves just the turn
        // between them. The conjugate equals the inverse only for unit quaternions.
        const BUQuaternion dq = BUQuaternion(-ql.x, -ql.y, -ql.z, ql.w) * qt;
        const uint32_t substeps = gpPhysicMgrPtr ? gpPhysicMgrPtr->GetPlannedSubSteps() : 1;
        body->SetAngularVelocity(ANAnimationKF::MoveByAnimGetAngularVelocity(dq, float(substeps ? substeps : 1) * dt));
    }
    // The squared limit means a speed above 0.01, so a body resting at its target is not kept
    // awake. A turn alone does not wake it.
    if (body->GetLinearVelocity().LengthSq() > 1e-4f) WakeOwner();
}

// Redirector.

bool PSRedirector::SetParams(const void* record) {
    if (!record) {
        muiActive = 15;
    } else {
        if (!CheckRecord(record, PSRedirectorParams::kTag, PSRedirectorParams::kSize, "redirector")) return false;
        PSRedirectorParams p;
        std::memcpy(&p, record, sizeof(p));
        muiActive = p.uiActiveFlags;
    }
    // The active flags decide which stage lists hold this module, so the owner must rebuild them
    // after a change. Null selects all four stages, 15 being 1 + 2 + 4 + 8.
    if (GetOwner()) GetOwner()->UpdateShouldExecutePhysModules();
    return true;
}

void PSRedirector::GetParams(void* record) const {
    // A record smaller than 12 bytes has no room for the flags and is left untouched.
    if (!record || static_cast<const PSModuleParamsHeader*>(record)->uiSize < PSRedirectorParams::kSize) return;
    std::memcpy(static_cast<char*>(record) + 8, &muiActive, sizeof(uint32_t));
}

void PSRedirector::SendBase(uint32_t message, float dt) {
    PSRedirector_Base_MsgData d;
    d.fStep = dt;
    d.hOwner = CmHandleOf(GetOwner());
    Send(message, &d);
}

uint32_t PSRedirector::Update(PSManifold* manifold, float dt, uint32_t& word) {
    (void)word;
    if (!manifold) return 0;
    PSRedirector_Update_MsgData d;
    d.fStep = dt;
    d.hObjA = CmHandleOf(manifold->pBodyA);
    d.hObjB = CmHandleOf(manifold->pBodyB);
    GOGameObj* owner = OwnerObject();
    const bool bHasObject = manifold->pBodyB && manifold->pBodyB->GetRigidBodyOwner();
    const bool aIsOwner = manifold->pBodyA && manifold->pBodyA->GetRigidBodyOwner() == owner;
    // Side 2 means that the second body has an object and the first body's object is not the
    // owner. In the other cases, such as contact with a body without an object, the side is 1.
    d.uiSide = (bHasObject && !aIsOwner) ? 2u : 1u;
    d.pManifold = manifold;
    uint32_t n = manifold->GetNbContactPoints();
    // The count is capped before it indexes the fixed arrays of the message record.
    if (n > PSManifold::kMaxPoints) n = PSManifold::kMaxPoints;
    for (uint32_t i = 0; i < n; ++i) {
        d.afFriction[i] = manifold->GetContactPoint(i).fCombinedFriction;
        d.afRestitution[i] = manifold->GetContactPoint(i).fCombinedRestitution;
    }
    Send(kMsg_PSRedirectorUpdate, &d);
    // The logic edits friction and restitution in the record, and they go back to the same points.
    // An undelivered message writes back the values just read.
    for (uint32_t i = 0; i < n; ++i) {
        manifold->GetContactPoint(i).fCombinedFriction = d.afFriction[i];
        manifold->GetContactPoint(i).fCombinedRestitution = d.afRestitution[i];
    }
    // The answer is sign-extended, so -1 becomes 0xFFFFFFFF, which is nonzero and skips the
    // manifold's contacts.
    return uint32_t(int32_t(d.cResult));
}

// Collision damper.

uint32_t PSCollisionDamper::Update(PSManifold* manifold, float dt, uint32_t& word) {
    (void)dt;
    PSRigidBody* ownerBody = GetOwner();
    if (!manifold || !ownerBody || !CmHasObject(manifold->pBodyB) || manifold->GetNbContactPoints() == 0) return 0;
    if (!manifold->pBodyA) return 0;
    const BUVector3 forward = CmWorldOf(ownerBody).GetRow(2);
    // Picks the contact that faces the owner's forward axis most directly. The empty manifold was
    // turned away above, so the index names a real point.
    const PSManifoldPoint& p = manifold->GetContactPoint(PSBestContactPointFor(*manifold, forward));
    BUVector3 n = p.vNormal;
    const bool ownerFirst = manifold->pBodyA == ownerBody;
    PSRigidBody* other = manifold->pBodyB;
    if (!ownerFirst) {
        // From here n points from the other body towards the owner, whichever of them comes first
        // in the manifold. The sign tests below depend on this.
        n = -n;
        other = manifold->pBodyA;
    }
    const uint32_t staticBit = PSRigidBody::kPhys_InfiniteMass;
    // A pair with an infinite-mass body is left to the solver and the logic is not asked.
    if ((manifold->pBodyA->GetFlags() & staticBit) || (manifold->pBodyB->GetFlags() & staticBit)) return 0;
    PSDamper_Update_MsgData d;
    d.hObjA = CmHandleOf(manifold->pBodyA);
    d.hObjB = CmHandleOf(manifold->pBodyB);
    Send(kMsg_PSDamperUpdate, &d);
    if (!d.ucAct) return 0;
    const float f = d.fDampingFactor;
    // A factor of exactly 1 changes no velocity but makes one body immovable for these contacts,
    // which are still solved because the answer is 0. With the owner second and not immovable,
    // false equals false, so bit 0 pins the first body, the other one.
    if (f == 1.0f) {
        const bool immovable = d.ucOwnerImmovable != 0;
        word |= (ownerFirst == immovable) ? 1u : 2u;
        return 0;
    }
    const float a = ownerBody->GetLinearVelocity().Dot(n);
    // Takes away the share f of the owner's speed into the contact. With a = -2 and f = 0.5,
    // adding n * 1 leaves -1 along n.
    if (a < 1e-4f) ownerBody->SetLinearVelocity(ownerBody->GetLinearVelocity() - n * (a * f));
    const float b = other->GetLinearVelocity().Dot(n);
    // Motion of the other body towards the owner is positive along n, hence the opposite test.
    if (b > 1e-4f) other->SetLinearVelocity(other->GetLinearVelocity() - n * (b * f));
    // Without penetration there is nothing to push apart. The answer 1 skips the contacts, as the
    // damping has replaced them.
    if (p.fDistance >= 0.0f) return 1;
    // The distance is negative here, so the push goes against n, away from the owner. A depth of
    // 0.1 with f = 0.5 moves the other body 0.05.
    const BUVector3 push = n * (p.fDistance * f);
    // Pushes of 0.01 or longer are tested with a ray first; shorter ones are applied directly.
    if (push.LengthSq() >= 1e-4f && gpRaycastMgrPtr) {
        uint32_t objMask = 0, envMask = 0;
        const PSColModelBC& model = other->GetColModel();
        for (uint32_t i = 0; i < model.GetNbPrim(); ++i) {
            const PSObjColPrim* prim = model.GetPrim(i);
            if (!prim || !prim->IsActive()) continue;
            objMask |= prim->uiObjColFlags;
            envMask |= prim->uiEnvColFlags;
        }
        // The ray uses the combined collision masks of the other body's active primitives, so it
        // tests against what that body itself collides with.
        PSRayIntersectIn in(objMask, 0, envMask, 0x4C & ~PSRayIntersectIn::kFlag_BodyCache, 0, 0);
        in.vOrigin = other->GetPosition();
        in.vDelta = push;
        in.hIgnored = kInvalidGameObjHandle;
        PSRayIntersectOut out;
        // A hit cancels the whole push instead of shortening it, while the velocity damping above
        // stands.
        if (gpRaycastMgrPtr->TestRayIntersection(in, out, nullptr) != kRayResult_None) return 1;
    }
    other->Translate(push);
    return 1;
}
