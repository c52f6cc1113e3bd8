// Facade table APIPhysic: the entry bodies.
#include "Engine/GameLogic/GLAPIPhysic.h"

// An entry resolves its handle and GetObjParams to game objects and works on their rigid bodies,
// skipping objects that have none. Setters act on every match with a body, while most getters read
// the first such body and fall back to a default. GetPhysicParams, GetAngularVelocity and
// GetPSUpdateFrequency instead visit every match, so the last body's values remain. Calls that set
// or add motion also wake the body, the velocity setters only above a small speed. World-wide
// calls such as PausePhysic go straight to PSPhysicFacade.
#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// Matches of any type that have a physics body: fn(body) for each, in resolution order.
template <class Fn>
uint32_t ForEachBody(GameObjHandle h, GetObjParams* p, Fn&& fn) {
    // Counts the bodies visited, not the objects matched.
    uint32_t n = 0;
    ForEach<GOGameObj>(h, p, [&](GOGameObj& o) {
        if (PSRigidBodyGO* b = o.GetPhysic()) {
            fn(*b);
            ++n;
        }
    });
    return n;
}

// The first match that has a body (null: none).
PSRigidBodyGO* FirstBody(GameObjHandle h, GetObjParams* p) {
    // Passing the previous match back to GLAPINext moves on to the next one; null starts the walk.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        if (PSRigidBodyGO* b = o->GetPhysic()) return b;
    }
    return nullptr;
}

// Infinity or NaN in a component makes a motion call do nothing.
bool IsFinite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Velocity setters wake the body only for a squared speed of at least this.
constexpr float kWakeSpeedSq = 0.0001f;

}  // namespace

void GLAPIPhysic::SetWorldLowestLimit(float height) { PSPhysicFacade::SetWorldLowestLimit(height); }

void GLAPIPhysic::AddFlags(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachBody(h, p, [flags](PSRigidBodyGO& b) { PSPhysicFacade::AddBodyFlags(b, flags); });
}

void GLAPIPhysic::RemoveFlags(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachBody(h, p, [flags](PSRigidBodyGO& b) { PSPhysicFacade::RemoveBodyFlags(b, flags); });
}

uint32_t GLAPIPhysic::GetFlags(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    // Bits of the body's flag word outside kPhysicFlagsMask are hidden from the caller.
    return b != nullptr ? b->GetFlags() & PSPhysicFacade::kPhysicFlagsMask : 0u;
}

void GLAPIPhysic::CollidableFlagsAdd(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    // The top four bits are cut off, so 0xF0000001 adds only 0x00000001. CollidableFlagsRemove
    // cuts them too, but CollidableFlagsGet returns the word unmasked.
    ForEachBody(h, p, [flags](PSRigidBodyGO& b) { b.AddEntityFlags(flags & 0x0FFFFFFFu); });
}

void GLAPIPhysic::CollidableFlagsRemove(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachBody(h, p, [flags](PSRigidBodyGO& b) { b.RemoveEntityFlags(flags & 0x0FFFFFFFu); });
}

uint32_t GLAPIPhysic::CollidableFlagsGet(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    return b != nullptr ? b->GetEntityFlags() : 0u;
}

void GLAPIPhysic::SetBodyActivationState(GameObjHandle h, GetObjParams* p, PSActivationState_e state) {
    // Disabled is the highest state accepted; a larger value leaves every body as it was.
    if (state > kPSActivationState_Disabled) return;
    ForEachBody(h, p, [state](PSRigidBodyGO& b) { b.OverrideActivationState(state); });
}

PSActivationState_e GLAPIPhysic::GetActivationState(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    // Disabled is also the answer when no match has a body, so the caller cannot tell the two
    // cases apart.
    return b != nullptr ? b->GetBodyActivationState() : kPSActivationState_Disabled;
}

void GLAPIPhysic::SetContext(GameObjHandle h, GetObjParams* p, uint32_t context) {
    ForEachBody(h, p, [context](PSRigidBodyGO& b) {
        b.SetContext(context);
        // Called after the new context is stored, so that it runs with that context in place.
        b.UpdateShouldExecutePhysModules();
    });
}

uint32_t GLAPIPhysic::GetContext(GameObjHandle h, GetObjParams* p) {
    // The first match only: a later match's body is not looked at.
    GOGameObj* o = GLAPINext(h, p, nullptr);
    const PSRigidBodyGO* b = o != nullptr ? o->GetPhysic() : nullptr;
    return b != nullptr ? b->GetContext() : 0u;
}

void GLAPIPhysic::SetPhysicParams(GameObjHandle h, GetObjParams* p, const PSPhysicParams& params) {
    PSPhysicParams in;
    uint32_t head[2];
    // Only the tag and size words are read at first, because the caller's record may be shorter
    // than the current one. A wrong tag or a size below kFixedSize ends the call before any body
    // is touched.
    std::memcpy(head, &params, sizeof head);
    if (head[0] != PSPhysicParams::kTag || head[1] < PSPhysicParams::kFixedSize) return;
    // Only the fields the caller's size covers are read; the rest stay the body's.
    std::memcpy(static_cast<void*>(&in), &params, head[1] < sizeof in ? head[1] : sizeof in);
    ForEachBody(h, p, [&in, &head](PSRigidBodyGO& b) {
        // The merge is done per body, since the fields the caller's size leaves out must keep that
        // body's own values. If the caller's record ends 4 bytes short of the current one, the
        // last 4 bytes come from the body.
        PSPhysicParams merged = b.GetPhysicParams();
        std::memcpy(static_cast<void*>(&merged), &in, head[1] < sizeof in ? head[1] : sizeof in);
        // A caller's size larger than the current record is cut down here, so the size word never
        // claims more bytes than merged holds.
        merged.uiSize = head[1] < sizeof in ? head[1] : uint32_t(sizeof in);
        b.SetPhysicParams(&merged);
    });
}

void GLAPIPhysic::GetPhysicParams(GameObjHandle h, GetObjParams* p, PSPhysicParams& params) {
    // With several matches the last body's record is what remains; with no body params is left
    // unwritten.
    ForEachBody(h, p, [&params](PSRigidBodyGO& b) { params = b.GetPhysicParams(); });
}

void GLAPIPhysic::SetMass(GameObjHandle h, GetObjParams* p, float mass) {
    // 0 (or below, or infinity) makes the body static: infinite mass, moved only by its owner.
    // NaN never reaches the world.
    if (std::isnan(mass)) return;
    ForEachBody(h, p, [mass](PSRigidBodyGO& b) { b.SetMass(mass); });
}

float GLAPIPhysic::GetMass(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    if (b == nullptr) return 0.0f;
    const float m = b->GetMass();
    // A mass that is zero, negative, NaN, infinite or FLT_MAX reads as 0, which is also the answer
    // when there is no body.
    return m > 0.0f && m < FLT_MAX ? m : 0.0f;
}

void GLAPIPhysic::SetAngularFactor(GameObjHandle h, GetObjParams* p, float factor) {
    ForEachBody(h, p, [factor](PSRigidBodyGO& b) { b.SetAngularFactor(factor); });
}

float GLAPIPhysic::GetAngularFactor(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    return b != nullptr ? b->GetAngularFactor() : 0.0f;
}

void GLAPIPhysic::SetLinearVelocity(GameObjHandle h, GetObjParams* p, const BUVector3& velocity) {
    if (!IsFinite(velocity)) return;
    // Copied first, so every match gets the same value even if the reference points at storage
    // that a setter changes.
    const BUVector3 v = velocity;
    // The limit equals a speed of 0.01: (0.02, 0, 0) squares to 0.0004 and wakes the body, (0.005,
    // 0, 0) squares to 0.000025 and does not. Setting zero velocity therefore wakes nothing from
    // here.
    const bool wake = v.x * v.x + v.y * v.y + v.z * v.z >= kWakeSpeedSq;
    ForEachBody(h, p, [&v, wake](PSRigidBodyGO& b) {
        b.SetLinearVelocity(v);
        if (wake) b.WakeUp();
    });
}

void GLAPIPhysic::GetLinearVelocity(GameObjHandle h, GetObjParams* p, BUVector3& velocity) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    // Written in either case: zero when no match has a body, unlike GetAngularVelocity, which then
    // leaves its output alone.
    velocity = b != nullptr ? b->GetLinearVelocity() : BUVector3(0.0f, 0.0f, 0.0f);
}

void GLAPIPhysic::SetAngularVelocity(GameObjHandle h, GetObjParams* p, const BUVector3& velocity) {
    const BUVector3 w = velocity;
    const bool wake = w.x * w.x + w.y * w.y + w.z * w.z >= kWakeSpeedSq;
    ForEachBody(h, p, [&w, wake](PSRigidBodyGO& b) {
        b.SetAngularVelocity(w);
        if (wake) b.WakeUp();
    });
}

void GLAPIPhysic::GetAngularVelocity(GameObjHandle h, GetObjParams* p, BUVector3& velocity) {
    ForEachBody(h, p, [&velocity](PSRigidBodyGO& b) { velocity = b.GetAngularVelocity(); });
}

void GLAPIPhysic::ApplyForce(GameObjHandle h, GetObjParams* p, const BUVector3& force) {
    if (!IsFinite(force)) return;
    const BUVector3 f = force;
    ForEachBody(h, p, [&f](PSRigidBodyGO& b) {
        b.ApplyForce(f);
        // Unlike the velocity setters there is no threshold: even a zero force wakes the body.
        b.WakeUp();
    });
}

void GLAPIPhysic::ApplyTorque(GameObjHandle h, GetObjParams* p, const BUVector3& torque) {
    if (!IsFinite(torque)) return;
    const BUVector3 t = torque;
    ForEachBody(h, p, [&t](PSRigidBodyGO& b) {
        b.ApplyTorque(t);
        b.WakeUp();
    });
}

uint32_t GLAPIPhysic::GetPhysicFrameCount() { return PSPhysicFacade::GetPhysicFrameCount(); }

void GLAPIPhysic::PausePhysic(bool pause) { PSPhysicFacade::PausePhysic(pause); }

void GLAPIPhysic::SetPSUpdateFrequency(GameObjHandle h, GetObjParams* p, const PSUpdateFrequencyParams& params) {
    // The handle is passed on unresolved; the facade does the matching.
    PSPhysicFacade::SetUpdateFrequencyParams(h, p, params);
}

void GLAPIPhysic::ResetPhysicGOTransform(GameObjHandle h, GetObjParams* p) {
    ForEachBody(h, p, [](PSRigidBodyGO& b) { b.ResetTransform(); });
}

void GLAPIPhysic::GetPSUpdateFrequency(GameObjHandle h, GetObjParams* p, PSUpdateFrequencyParams& params) {
    ForEachBody(h, p, [&params](PSRigidBodyGO& b) {
        // Each match overwrites both distances, so the last body's pair remains, and without a
        // body params stays unchanged.
        params.fDistance0 = b.GetUpdateFrequencyDistance(0);
        params.fDistance1 = b.GetUpdateFrequencyDistance(1);
    });
}

bool GLAPIPhysic::GetPhysicTransform(GameObjHandle h, GetObjParams* p, GLAPIMatrix4& transform) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    // On false the caller's matrix has not been written.
    if (b == nullptr) return false;
    std::memcpy(transform.af, b->GetTransform().m, sizeof transform.af);
    return true;
}

void GLAPIPhysic::SetPhysicTimeScale(GameObjHandle h, GetObjParams* p, float scale) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the second test refuses infinity. A scale of 0 therefore cannot be used to freeze a body.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return;
    ForEachBody(h, p, [scale](PSRigidBodyGO& b) { b.SetPhysicTimeScale(scale); });
}

float GLAPIPhysic::GetPhysicTimeScale(GameObjHandle h, GetObjParams* p) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    return b != nullptr ? b->GetPhysicTimeScale() : 1.0f;
}

void GLAPIPhysic::SetCenterOfMassLocal(GameObjHandle h, GetObjParams* p, const BUVector3* centre) {
    if (centre != nullptr && !IsFinite(*centre)) return;
    // A null centre is a request of its own: it clears the centre set on each body instead of
    // setting one.
    ForEachBody(h, p, [centre](PSRigidBodyGO& b) {
        if (centre != nullptr)
            b.SetCenterOfMass(*centre);
        else
            b.ClearCenterOfMass();
    });
}

void GLAPIPhysic::GetCenterOfMassLocal(GameObjHandle h, GetObjParams* p, BUVector3& centre) {
    PSRigidBodyGO* b = FirstBody(h, p);
    if (b == nullptr) return;
    BUVector3 world;
    // The fetch delivers the world and local centres together; the world one is dropped here, and
    // GetCenterOfMassWorld drops the local one. Without a body the caller's vector is untouched.
    b->FetchCenterOfMass(world, centre);
}

void GLAPIPhysic::GetCenterOfMassWorld(GameObjHandle h, GetObjParams* p, BUVector3& centre) {
    PSRigidBodyGO* b = FirstBody(h, p);
    if (b == nullptr) return;
    BUVector3 local;
    b->FetchCenterOfMass(centre, local);
}

void GLAPIPhysic::ApplyImpulse(GameObjHandle h, GetObjParams* p, const BUVector3& impulse, uint32_t impulseFlags,
                               const BUVector3* point, uint32_t pointFlags) {
    if (!IsFinite(impulse)) return;
    if (point != nullptr && !IsFinite(*point)) return;
    const BUVector3 given = impulse;
    const bool hasPoint = point != nullptr;
    const BUVector3 at = hasPoint ? *point : BUVector3(0.0f, 0.0f, 0.0f);
    ForEach<GOGameObj>(h, p, [&](GOGameObj& o) {
        PSRigidBodyGO* b = o.GetPhysic();
        if (b == nullptr) return;
        const BUMatrix& body = b->GetTransform();
        // Starts afresh from the caller's impulse for each body, because the rotation below
        // depends on that body's own transform.
        BUVector3 j = given;
        if (impulseFlags & 1u) body.TransformVector(j, given);  // given in the body's axes
        if (!hasPoint) {
            b->ApplyWorldImpulse(j);
        } else {
            BUVector3 local = at;
            // With bit 0 of pointFlags set, the point is already in the local frame and this
            // conversion is skipped.
            if (!(pointFlags & 1u)) {
                // A world point: into the object's frame first.
                BUMatrix inv;
                o.GetWorldMatrix().Invert(inv);
                inv.TransformPoint(local, at);
            }
            BUVector3 world;
            // The local point is placed with the body's transform, which may differ from the
            // object's matrix. With no rotation, an object at (10, 0, 0) and its body at (10.5, 0,
            // 0), world point (11, 0, 0) becomes local (1, 0, 0) and is applied at (11.5, 0, 0).
            body.TransformPoint(world, local);
            b->ApplyWorldImpulse(j, world);
        }
        b->WakeUp();
    });
}

bool GLAPIPhysic::CalculateBoundingBox(GameObjHandle h, GetObjParams* p, BUBox& box) {
    // Walks the matches itself instead of using FirstBody, because the box needs the object's
    // world matrix as well as its body.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        const PSRigidBodyGO* b = o->GetPhysic();
        if (b == nullptr) continue;
        BUVector3 lo, hi;
        b->GetAabb(o->GetWorldMatrix(), lo, hi);
        // The half size must come first, as the centre is built from it: corners (1, 0, 0) and (3,
        // 4, 6) give half (1, 2, 3) and centre (2, 2, 3).
        box.vHalf = (hi - lo) * 0.5f;
        box.vCentre = lo + box.vHalf;
        return true;
    }
    return false;
}

void GLAPIPhysic::GetInertiaTensor(GameObjHandle h, GetObjParams* p, GLAPIMatrix3* local, GLAPIMatrix3* second) {
    const PSRigidBodyGO* b = FirstBody(h, p);
    if (b == nullptr) return;
    // Either output may be null and is then skipped; without a body neither is written.
    if (local != nullptr) std::memcpy(local->m, b->GetLocalInertia().m, sizeof local->m);
    // The second matrix the body keeps is its world inverse inertia.
    if (second != nullptr) std::memcpy(second->m, b->GetWorldInvInertia().m, sizeof second->m);
}
