// Request utilities on bodies: the anti-tunnelling test of key-physics bodies, the global
// primitive index of an object, primitive flags with mass redistribution, and the quick body
// operations of the facade.
#include <cmath>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// The rule of waking a body: nothing for states 3 and 4.
void Wake(PSRigidBody* b) { b->WakeUp(); }

// The number of primitives in the object's own body, which splits the global primitive index into
// two ranges. An index below it addresses the own body, an index from it on addresses the
// primitive group: with 3 own primitives, index 4 is group member 1. An object without a body
// counts 0, so index 0 is then group member 0.
uint32_t OwnPrimCount(GOGameObj* o) { return o->GetPhysic() ? o->GetPhysic()->GetColModel().GetNbPrim() : 0u; }

}  // namespace

// The cache of nearby environment primitives, wherever the kind of body keeps it. Null comes back
// only for a null body, since the other two returns take an address.
PSColPrimCache* PSRequestUtils::GetEnvPrimCache(PSRigidBody* b) {
    if (!b) return nullptr;
    if (b->IsPrimitiveBody()) return &static_cast<PSRigidBodyPrim*>(b)->GetEnvPrimCache();
    // PSCollidable is a second base of the game-object body, so the pointer has to pass through
    // the derived type, which also adjusts its address.
    return &static_cast<PSCollidable*>(static_cast<PSRigidBodyGO*>(b))->GetColPrimCache(false);
}

// Casts a thin ray from the given start to the key primitive's present place, or to the given end,
// to notice what the body jumped over. It returns 0 when there is nothing to test, the raycast
// manager's code for the environment, or 2 when an environment-physics body is hit. The movement
// is written on each path and stays zero when there is no usable key primitive.
int32_t PSRequestUtils::TestKeyPhysics(PSRigidBody* body, bool shortThreshold, bool skipShort, BUVector3& movement,
                                       PSRayIntersectOut& result, const BUVector3& from, BUVector3* to) {
    movement = BUVector3(0.0f, 0.0f, 0.0f);
    if (!body || body->GetKeyPrimitiveIndex() < 0) return 0;
    PSColModelBC& model = body->GetColModel();
    PSObjColPrim* key = model.GetPrim(uint32_t(body->GetKeyPrimitiveIndex()));
    if (!key || !key->GetShape()) return 0;

    PSRayIntersectIn in;
    in.vOrigin = from;
    BUVector3 target;
    if (to) {
        target = *to;
    } else if (body->IsPrimitiveBody()) {
        target = body->GetTransform().GetPosition();
    } else {
        // The key primitive placed by the body's present transform (less its centre of mass):
        // the owner's matrix follows the body only after the step.
        BUVector3 world, local;
        // The body's transform sits at its centre of mass, so the rotated local centre is taken
        // off to get the model's origin. Unrotated at (5,0,0) with a local centre of (0,1,0), the
        // origin is (5,-1,0).
        body->FetchCenterOfMass(world, local);
        BUMatrix m = body->GetTransform();
        BUVector3 r;
        m.TransformVector(r, local);
        m.SetRow(3, m.GetPosition() - r);
        // This moves the shape itself, so it must run before the position is read, and the key
        // primitive stays at its new place after the call.
        key->PrecalcColPrim(&m);
        target = key->GetShape()->GetTransform().GetPosition();
    }
    movement = target - from;

    // The length below which a move may be skipped, tied to the shape's inner radius. A radius of
    // 0.5 gives 0.45, or 0.09 with the short threshold.
    float threshold = 0.9f * key->GetShape()->GetInnerRadius();
    if (shortThreshold) threshold *= 0.2f;
    const float len2 = movement.LengthSq();
    if (skipShort) {
        // A move shorter than 0.0001 is dropped here whatever the body's flags or contacts say.
        if (len2 < 1e-8f) return 0;
        // A short move is still cast when the body carries the below-threshold flag or its deepest
        // collision is at -0.04 or lower.
        if (std::sqrt(len2) < threshold && !(body->GetFlags() & PSRigidBody::kPhys_KeyBelowThreshold) &&
            body->GetDeepestCollision() > -0.04f)
            return 0;
    }

    in.vDelta = movement;
    in.fRadius = 0.0f;
    in.uiFlags = PSRayIntersectIn::kFlag_BodyCache | PSRayIntersectIn::kFlag_PhysicFlag8;
    in.uiObjMask = 0;
    in.uiDisableMask = 0;
    in.hIgnored = 0xFFFFFFFFu;
    // The ray collides with whatever at least one active primitive of the body would collide with,
    // so the masks are joined. Inactive primitives add nothing, and with none active both masks
    // stay 0.
    uint32_t envMask = 0, objMask = 0;
    for (uint32_t i = 0; i < model.GetNbPrim(); ++i) {
        const PSObjColPrim* p = model.GetPrim(i);
        if (!p || !p->IsActive()) continue;
        envMask |= p->uiEnvColFlags;
        objMask |= p->uiObjColFlags;
    }
    in.uiEnvMask = envMask;

    PSRigidBody* cacheBody = body;
    const PSColPrimCache* cache = GetEnvPrimCache(body);
    const BUSphere& ms = model.GetSphere();
    // How far the model's sphere may lie from the cache's centre and still be wholly inside. A
    // cache radius of 3 and a model radius of 1 leave 2. A negative value needs its own test
    // below, because squaring would hide the sign.
    const float room = cache->GetSphere().radius - ms.radius;
    // The cache must also hold the ray's start: a cache filled around the end alone would miss
    // what the body passed through.
    const float reach = cache->GetSphere().radius;
    if (cache->IsEmpty() || room < 0.0f || (cache->GetSphere().center - ms.center).LengthSq() > room * room ||
        (cache->GetSphere().center - from).LengthSq() > reach * reach) {
        // The flag and the body are dropped together, so the cast is not asked to use a cache that
        // does not cover the ray.
        in.uiFlags &= ~PSRayIntersectIn::kFlag_BodyCache;
        cacheBody = nullptr;
    }

    result.fFraction = 1.0f;
    int32_t r = gpRaycastMgrPtr ? gpRaycastMgrPtr->TestRayIntersection(in, result, cacheBody) : kRayResult_None;
    // The first cast had an object mask of 0, so its hit names no object. The handle is cleared
    // before the second cast, which gets the real object mask and the same result record.
    result.hObject = 0xFFFFFFFFu;
    if (gpPhysicMgrPtr && gpRaycastMgrPtr && gpPhysicMgrPtr->GetEnvPhysicsBodies().GetCount() > 0) {
        in.uiObjMask = objMask;
        BUArray<PSRigidBodyGO*>& env = gpPhysicMgrPtr->GetEnvPhysicsBodies();
        if (gpRaycastMgrPtr->TestRayIntersectionVsEnvPhysics(in, result, env.GetData(), env.GetCount())) r = 2;
    }
    return r;
}

// The primitive behind a global index. An own index is used as it stands, while a group member is
// a body of its own whose primitive is number 0.
PSObjColPrim* PSRequestUtils::GetColPrim(GOGameObj* o, uint32_t index) {
    PSRigidBody* b = GetColPrimPhys(o, index);
    if (!b) return nullptr;
    const uint32_t n = OwnPrimCount(o);
    return b->GetColModel().GetPrim(index < n ? index : 0u);
}

// The body that carries the indexed primitive: the object's own one below the border, else the
// group member.
PSRigidBody* PSRequestUtils::GetColPrimPhys(GOGameObj* o, uint32_t index) {
    if (!o) return nullptr;
    const uint32_t n = OwnPrimCount(o);
    if (index < n) return o->GetPhysic();
    return GetPhysicPrim(o, index);
}

// The group member behind a global index, or null for an index that belongs to the object's own
// body.
PSRigidBody* PSRequestUtils::GetPhysicPrim(GOGameObj* o, uint32_t index) {
    if (!o || !o->GetPrimGroup()) return nullptr;
    const uint32_t n = OwnPrimCount(o);
    if (index < n) return nullptr;
    const uint32_t k = index - n;
    if (k >= o->GetNbPhysicPrim() && k >= o->GetPrimGroup()->GetNbMembers()) return nullptr;
    return o->GetPrimGroup()->GetMember(k);
}

// Puts one primitive's shape where its owner stands now, without touching the rest of the model.
// Own primitives follow the matrix of the body's owner when there is one, the others follow the
// object passed in.
void PSRequestUtils::PrecalcPrim(uint32_t index, PSObjColPrim* p, GOGameObj* o) {
    if (!p || !p->GetShape() || !o) return;
    const uint32_t n = OwnPrimCount(o);
    const BUMatrix* world = &o->GetWorldMatrix();
    if (index < n && o->GetPhysic() && o->GetPhysic()->GetRigidBodyOwner())
        world = &o->GetPhysic()->GetRigidBodyOwner()->GetWorldMatrix();
    BUVector3 pos;
    world->TransformPoint(pos, p->mLocal.GetPosition());
    // Only the position row is replaced, so the shape keeps the rotation it had.
    BUMatrix m = p->GetShape()->GetTransform();
    m.SetRow(3, pos);
    p->GetShape()->SetTransform(m);
}

// Sets the flags and returns true only if this call switched the primitive on. Other flags are
// still stored when it returns false, so false does not mean that nothing changed.
bool PSRequestUtils::AddPrimFlags(GOGameObj* o, uint32_t index, uint32_t flags) {
    PSObjColPrim* p = GetColPrim(o, index);
    PSRigidBody* b = GetColPrimPhys(o, index);
    if (!p || !b) return false;
    // Has to be read before the flags are written, or the switch from inactive to active could not
    // be seen.
    const bool wasActive = p->IsActive();
    p->uiFlags |= flags;
    if (!(flags & PSObjColPrim::kFlag_Active) || wasActive) return false;
    b->GetColModel().CalculateBitFields();
    PrecalcPrim(index, p, o);
    // The mass is shared out again because the set of active primitives has changed. The transform
    // is reset afterwards, since a game-object body is placed by its centre of mass.
    b->DistributeMassOverPrimitives(b->GetMass());
    b->ResetTransform();
    return true;
}

// The counterpart of AddPrimFlags: true only if this call switched the primitive off. The
// primitive is not placed anew, as it no longer takes part.
bool PSRequestUtils::RemovePrimFlags(GOGameObj* o, uint32_t index, uint32_t flags) {
    PSObjColPrim* p = GetColPrim(o, index);
    PSRigidBody* b = GetColPrimPhys(o, index);
    if (!p || !b) return false;
    const bool wasActive = p->IsActive();
    p->uiFlags &= ~flags;
    if (!(flags & PSObjColPrim::kFlag_Active) || !wasActive) return false;
    b->GetColModel().CalculateBitFields();
    b->DistributeMassOverPrimitives(b->GetMass());
    b->ResetTransform();
    return true;
}

// Works on the object's own body, not on its group members. The flags go to all its primitives
// first, and the costly recalculation then runs once, if at least one of them was switched on.
bool PSRequestUtils::AddPrimFlagsAllPrimitives(GOGameObj* o, uint32_t flags) {
    PSRigidBodyGO* b = o ? o->GetPhysic() : nullptr;
    if (!b) return false;
    PSColModelBC& m = b->GetColModel();
    bool activated = false;
    for (uint32_t i = 0; i < m.GetNbPrim(); ++i) {
        PSObjColPrim* p = m.GetPrim(i);
        if (!p) continue;
        // Must look at the primitive before the next line sets its flags.
        activated = activated || ((flags & PSObjColPrim::kFlag_Active) && !p->IsActive());
        p->uiFlags |= flags;
    }
    if (!activated) return false;
    m.CalculateBitFields();
    // Places the whole model in one go, where the single-primitive version places just the one
    // shape.
    b->RigidBodyPrecalcData();
    b->DistributeMassOverPrimitives(b->GetMass());
    b->ResetTransform();
    return true;
}

// Like the adding version, but the model is not placed again, because no primitive joins it.
bool PSRequestUtils::RemovePrimFlagsAllPrimitives(GOGameObj* o, uint32_t flags) {
    PSRigidBodyGO* b = o ? o->GetPhysic() : nullptr;
    if (!b) return false;
    PSColModelBC& m = b->GetColModel();
    bool deactivated = false;
    for (uint32_t i = 0; i < m.GetNbPrim(); ++i) {
        PSObjColPrim* p = m.GetPrim(i);
        if (!p) continue;
        deactivated = deactivated || ((flags & PSObjColPrim::kFlag_Active) && p->IsActive());
        p->uiFlags &= ~flags;
    }
    if (!deactivated) return false;
    b->DistributeMassOverPrimitives(b->GetMass());
    b->ResetTransform();
    m.CalculateBitFields();
    return true;
}

// Returns 0 for a null body and for a mass that is not a positive finite number. The largest float
// counts as infinite too, so a caller must read 0 as no usable mass.
float PSRequestUtils::QuickGetMass(PSRigidBody* b) {
    const float m = b ? b->GetMass() : 0.0f;
    return m > 0.0f && m < 3.4028235e38f ? m : 0.0f;
}

void PSRequestUtils::QuickSetMass(PSRigidBody* b, float mass) {
    if (!b) return;
    b->DistributeMassOverPrimitives(mass);
    b->ResetTransform();
}

void PSRequestUtils::QuickApplyForce(PSRigidBody* b, const BUVector3& f) {
    if (!b) return;
    b->ApplyForce(f);
    Wake(b);
}

void PSRequestUtils::QuickApplyTorque(PSRigidBody* b, const BUVector3& t) {
    if (!b) return;
    b->ApplyTorque(t);
    Wake(b);
}

// Applies an impulse, with or without a point of attack, and wakes the body. A null impulse does
// nothing and leaves a sleeping body asleep.
void PSRequestUtils::QuickApplyImpulse(GOGameObj* o, PSRigidBody* b, const BUVector3* impulse, uint32_t impulseFlags,
                                       const BUVector3* point, uint32_t pointFlags) {
    if (!b || !impulse) return;
    const BUMatrix& t = b->GetTransform();
    BUVector3 j = *impulse;
    // Bit 0 marks an impulse given in the body's axes, which is turned into world axes here.
    if (impulseFlags & 1u) t.TransformVector(j, j);
    if (!point) {
        b->ApplyWorldImpulse(j);
    } else {
        BUVector3 r = *point;
        if (!(pointFlags & 1u) && o) {
            BUMatrix inv;
            o->GetWorldMatrix().Invert(inv);
            inv.TransformVector(r, r);
        }
        t.TransformVector(r, r);
        b->ApplyBodyWorldImpulse(j, r);
    }
    Wake(b);
}

// A null centre does not mean the origin: it clears the mark that a centre was set by hand.
void PSRequestUtils::QuickSetCenterOfMass(PSRigidBody* b, const BUVector3* com) {
    if (!b) return;
    if (com) b->SetCenterOfMass(*com);
    else b->ClearFlags(PSRigidBody::kPhys_ComSet);
}

// The velocity is always stored, but the body wakes only above a speed of 0.01, whose square is
// 0.0001. Setting a sleeping body to zero therefore leaves it asleep.
void PSRequestUtils::QuickSetLinearVelocity(PSRigidBody* b, const BUVector3& v) {
    if (!b) return;
    b->SetLinearVelocity(v);
    if (v.LengthSq() > 0.0001f) Wake(b);
}

// Uses the same waking limit as the linear velocity, here 0.01 in angular speed.
void PSRequestUtils::QuickSetAngularVelocity(PSRigidBody* b, const BUVector3& w) {
    if (!b) return;
    b->SetAngularVelocity(w);
    if (w.LengthSq() > 0.0001f) Wake(b);
}

void PSRequestUtils::QuickSetActivationState(PSRigidBody* b, PSActivationState_e state) {
    if (b) b->OverrideActivationState(state);
}
