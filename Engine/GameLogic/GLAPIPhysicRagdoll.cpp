// Facade table APIPhysic: the part bodies of ragdolls (named after the own body's primitives),
// the contact points of a manifold, the global wind and the environment primitive cache.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// Serialises the rebuild of a marked body asked for its environment primitive cache.
BUCriticalSection sRgEnvCacheCS;

// A NaN or infinity in a single component is enough to fail. The setters below test this before
// they touch a body, so a refused vector changes nothing on any match.
bool RgFinite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// fn(part body, object) for every match that has the part.
template <class Fn>
void RgEach(GameObjHandle h, GetObjParams* p, uint32_t part, Fn&& fn) {
    // `o` is handed back to GLAPINext after `fn` has run, so `fn` must leave the object alive.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (PSRigidBody* b = PSRequestUtils::GetPhysicPrim(o, part)) fn(*b);
}

// The part body of the first match that has it (null: none).
PSRigidBody* RgFirst(GameObjHandle h, GetObjParams* p, uint32_t part) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (PSRigidBody* b = PSRequestUtils::GetPhysicPrim(o, part)) return b;
    return nullptr;
}

// The part body of the first match only, which must have its own body too.
PSRigidBody* RgFirstWithOwnBody(GameObjHandle h, GetObjParams* p, uint32_t part) {
    // GLAPINext is called once, so a first match without the part gives null even if a later match
    // has it. RgFirst would go on searching.
    GOGameObj* o = GLAPINext(h, p, nullptr);
    if (o == nullptr || o->GetPhysic() == nullptr) return nullptr;
    return PSRequestUtils::GetPhysicPrim(o, part);
}

}  // namespace

void GLAPIPhysic::RagdollSetActivationState(GameObjHandle h, GetObjParams* p, uint32_t part,
                                            PSActivationState_e state) {
    if (state > kPSActivationState_Disabled) return;
    RgEach(h, p, part, [state](PSRigidBody& b) { PSRequestUtils::QuickSetActivationState(&b, state); });
}

// No matching part reads as Disabled, which a caller cannot tell from a part that really is
// disabled.
PSActivationState_e GLAPIPhysic::RagdollGetActivationState(GameObjHandle h, GetObjParams* p, uint32_t part) {
    const PSRigidBody* b = RgFirst(h, p, part);
    return b != nullptr ? b->GetBodyActivationState() : kPSActivationState_Disabled;
}

void GLAPIPhysic::RagdollSetPhysicParams(GameObjHandle h, GetObjParams* p, uint32_t part,
                                         const PSPhysicParams& params) {
    // Tag and size are the record's first two words. They are copied out on their own because the
    // caller's record may be shorter than PSPhysicParams, and nothing past them may be read until
    // the size is known.
    uint32_t head[2];
    std::memcpy(head, &params, sizeof head);
    if (head[0] != PSPhysicParams::kTag || head[1] < PSPhysicParams::kFixedSize) return;
    // Only the bytes the caller's size covers are read; the rest stay the part body's.
    const size_t n = head[1] < sizeof(PSPhysicParams) ? head[1] : sizeof(PSPhysicParams);
    RgEach(h, p, part, [&params, n](PSRigidBody& b) {
        // Each body starts from its own current parameters and the caller's first `n` bytes are
        // laid over them, so fields beyond a short record can differ from body to body and stay as
        // they were.
        PSPhysicParams merged = b.GetPhysicParams();
        std::memcpy(static_cast<void*>(&merged), &params, n);
        // The copy also brought in the caller's size word, which may exceed the structure. It is
        // set back to the count of bytes really taken.
        merged.uiSize = uint32_t(n);
        b.SetPhysicParams(&merged);
    });
}

void GLAPIPhysic::RagdollGetPhysicParams(GameObjHandle h, GetObjParams* p, uint32_t part, PSPhysicParams& params) {
    // Each match with the part overwrites `params`, so the last one wins, unlike the getters built
    // on RgFirst. With no such match `params` stays untouched.
    RgEach(h, p, part, [&params](PSRigidBody& b) { params = b.GetPhysicParams(); });
}

void GLAPIPhysic::RagdollSetMass(GameObjHandle h, GetObjParams* p, uint32_t part, float mass) {
    if (!(mass > 0.0f) || !std::isfinite(mass)) return;  // 0, below, NaN or infinite never reach the world
    RgEach(h, p, part, [mass](PSRigidBody& b) { PSRequestUtils::QuickSetMass(&b, mass); });
}

float GLAPIPhysic::RagdollGetMass(GameObjHandle h, GetObjParams* p, uint32_t part) {
    PSRigidBody* b = RgFirst(h, p, part);
    return b != nullptr ? PSRequestUtils::QuickGetMass(b) : 0.0f;
}

void GLAPIPhysic::RagdollSetCenterOfMass(GameObjHandle h, GetObjParams* p, uint32_t part, const BUVector3* centre) {
    // A null centre is not refused but passed on to QuickSetCenterOfMass; only a centre that is
    // given has to be finite.
    if (centre != nullptr && !RgFinite(*centre)) return;
    RgEach(h, p, part, [centre](PSRigidBody& b) { PSRequestUtils::QuickSetCenterOfMass(&b, centre); });
}

void GLAPIPhysic::RagdollGetCenterOfMass(GameObjHandle h, GetObjParams* p, uint32_t part, BUVector3& centre) {
    // Looks at the first match only. If it lacks the part, `centre` is left as the caller had it,
    // so it should be initialised beforehand.
    GOGameObj* o = GLAPINext(h, p, nullptr);
    PSRigidBody* b = o != nullptr ? PSRequestUtils::GetPhysicPrim(o, part) : nullptr;
    if (b == nullptr) return;
    BUVector3 local;
    // The second output is required by the call but not used here.
    b->FetchCenterOfMass(centre, local);
}

void GLAPIPhysic::RagdollGetCenterOfMassWorld(GameObjHandle h, GetObjParams* p, uint32_t part, BUVector3& centre) {
    RagdollGetCenterOfMass(h, p, part, centre);
}

void GLAPIPhysic::RagdollSetLinearVelocity(GameObjHandle h, GetObjParams* p, uint32_t part, const BUVector3& velocity) {
    if (!RgFinite(velocity)) return;
    // The copy keeps the value the same for every match, even if the caller's reference points at
    // data that a setter changes during the walk.
    const BUVector3 v = velocity;
    RgEach(h, p, part, [&v](PSRigidBody& b) { PSRequestUtils::QuickSetLinearVelocity(&b, v); });
}

void GLAPIPhysic::RagdollGetLinearVelocity(GameObjHandle h, GetObjParams* p, uint32_t part, BUVector3& velocity) {
    const PSRigidBody* b = RgFirst(h, p, part);
    // Without a matching part the output is set to zero, not left alone as the centre of mass
    // getter does.
    velocity = b != nullptr ? b->GetLinearVelocity() : BUVector3(0.0f, 0.0f, 0.0f);
}

void GLAPIPhysic::RagdollSetAngularVelocity(GameObjHandle h, GetObjParams* p, uint32_t part,
                                            const BUVector3& velocity) {
    if (!RgFinite(velocity)) return;
    const BUVector3 w = velocity;
    RgEach(h, p, part, [&w](PSRigidBody& b) { PSRequestUtils::QuickSetAngularVelocity(&b, w); });
}

void GLAPIPhysic::RagdollGetAngularVelocity(GameObjHandle h, GetObjParams* p, uint32_t part, BUVector3& velocity) {
    const PSRigidBody* b = RgFirst(h, p, part);
    velocity = b != nullptr ? b->GetAngularVelocity() : BUVector3(0.0f, 0.0f, 0.0f);
}

void GLAPIPhysic::RagdollApplyForce(GameObjHandle h, GetObjParams* p, uint32_t part, const BUVector3& force) {
    if (!RgFinite(force)) return;
    const BUVector3 f = force;
    RgEach(h, p, part, [&f](PSRigidBody& b) { PSRequestUtils::QuickApplyForce(&b, f); });
}

void GLAPIPhysic::RagdollApplyTorque(GameObjHandle h, GetObjParams* p, uint32_t part, const BUVector3& torque) {
    if (!RgFinite(torque)) return;
    const BUVector3 t = torque;
    RgEach(h, p, part, [&t](PSRigidBody& b) { PSRequestUtils::QuickApplyTorque(&b, t); });
}

// Bit 0 of `pointFlags` is required only when a point is given: flags 2 with a point are refused,
// flags 3 pass, and without a point the bit is not looked at.
void GLAPIPhysic::RagdollApplyImpulse(GameObjHandle h, GetObjParams* p, uint32_t part, const BUVector3& impulse,
                                      uint32_t impulseFlags, const BUVector3* point, uint32_t pointFlags) {
    if (!RgFinite(impulse)) return;
    // A part body has no object frame: a point must be given in the body's own axes.
    if (point != nullptr && (!(pointFlags & 1u) || !RgFinite(*point))) return;
    const BUVector3 j = impulse;
    const BUVector3 at = point != nullptr ? *point : BUVector3(0.0f, 0.0f, 0.0f);
    // Keeps "no point" as a null pointer; passing `at` instead would turn it into an explicit
    // point at zero.
    const BUVector3* pt = point != nullptr ? &at : nullptr;
    RgEach(h, p, part, [&](PSRigidBody& b) {
        PSRequestUtils::QuickApplyImpulse(nullptr, &b, &j, impulseFlags, pt, pointFlags);
    });
}

void GLAPIPhysic::RagdollSetAngularFactor(GameObjHandle h, GetObjParams* p, uint32_t part, float factor) {
    if (!std::isfinite(factor)) return;
    RgEach(h, p, part, [factor](PSRigidBody& b) { b.SetAngularFactor(factor); });
}

// Does for a part body what ModuleCreate does for the own body, with 0 for every failure. The
// first match must have its own body as well, or no module is made.
uint32_t GLAPIPhysic::RagdollModuleCreate(GameObjHandle h, GetObjParams* p, uint32_t part, PSModuleTypes_e type) {
    PSRigidBody* b = RgFirstWithOwnBody(h, p, part);
    if (b == nullptr) return 0;
    PSModule* m = PSPhysicMgr::CreateModule(type);
    if (m == nullptr) return 0;
    if (!b->AddModule(m)) {
        delete m;
        return 0;
    }
    return m->GetHandle();
}

void GLAPIPhysic::RagdollSetContext(GameObjHandle h, GetObjParams* p, uint32_t part, uint32_t context) {
    PSRigidBody* b = RgFirstWithOwnBody(h, p, part);
    if (b == nullptr) return;
    b->SetContext(context);
    // Has to follow SetContext, so that the update runs with the new context already stored.
    b->UpdateShouldExecutePhysModules();
}

uint32_t GLAPIPhysic::RagdollGetContext(GameObjHandle h, GetObjParams* p, uint32_t part) {
    const PSRigidBody* b = RgFirstWithOwnBody(h, p, part);
    return b != nullptr ? b->GetContext() : 0u;
}

uint32_t GLAPIPhysic::RagdollGetNbPrims(GameObjHandle h, GetObjParams* p) {
    const GOGameObj* o = GLAPINext(h, p, nullptr);
    return o != nullptr ? o->GetNbPhysicPrim() : 0u;
}

// Answers in the facade's part numbering, where the own body's primitives come first: root member
// 2 behind 3 own primitives gives 5. Matches without a group are skipped, but the first group
// found decides, and if it has no root the answer is -1.
int32_t GLAPIPhysic::RagdollGetRootColPrimIndex(GameObjHandle h, GetObjParams* p) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        const PSPrimGroup* group = o->GetPrimGroup();
        if (group == nullptr) continue;
        if (group->GetRootIndex() < 0) return -1;
        const uint32_t n = o->GetPhysic() != nullptr ? o->GetPhysic()->GetColModel().GetNbPrim() : 0u;
        return int32_t(uint32_t(group->GetRootIndex()) + n);
    }
    return -1;
}

int32_t GLAPIPhysic::RagdollGetCorrespondingPrimIndex(GameObjHandle h, GetObjParams* p, uint32_t part) {
    PSRigidBody* b = RgFirst(h, p, part);
    // The part body's first primitive carries the index; -1 stands for no part or no primitive.
    const PSObjColPrim* prim = b != nullptr ? b->GetColModel().GetPrim(0) : nullptr;
    return prim != nullptr ? prim->iCorrespondingPrim : -1;
}

uint32_t GLAPIPhysic::ManifoldGetNbContactPoints(void* manifold) {
    if (manifold == nullptr) return 0;
    const uint32_t n = static_cast<const PSManifold*>(manifold)->GetNbContactPoints();
    // Capped at the manifold's capacity, which also bounds the indices that
    // ManifoldGetContactPointInfo reads.
    return n < PSManifold::kMaxPoints ? n : PSManifold::kMaxPoints;
}

// The count is returned even when `infos` is null, so a caller can ask for it first and then pass
// an array of at least that many records. The leading `::` in the loop selects the free function;
// without it the name would resolve to this member.
uint32_t GLAPIPhysic::ManifoldGetContactPointInfo(void* manifold, PSContactPoint_Info* infos) {
    if (manifold == nullptr) return 0;
    const auto* m = static_cast<const PSManifold*>(manifold);
    const uint32_t n = ManifoldGetNbContactPoints(manifold);
    // A record whose tag or size is not the caller's 212-byte record is left as it is.
    if (infos != nullptr)
        for (uint32_t i = 0; i < n; ++i) ::ManifoldGetContactPointInfo(*m, i, infos[i]);
    return n;
}

void GLAPIPhysic::SetGlobalWindParams(const PSWindParams& params) {
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->GetWinds().GetGlobalWind().SetWindParams(params);
}

void GLAPIPhysic::GetGlobalWindParams(PSWindParams& params) {
    // Without a physics manager `params` is left unchanged.
    if (gpPhysicMgrPtr) params = gpPhysicMgrPtr->GetWinds().GetGlobalWind().GetParams();
}

void GLAPIPhysic::PauseGlobalWind(bool pause) {
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->GetWinds().GetGlobalWind().SetPaused(pause);
}

void GLAPIPhysic::ColPrimAddExtraRadiusToCacheBSphere(GameObjHandle h, GetObjParams* p, float extra) {
    // Written as a negated comparison so that NaN is refused along with negative values; zero is
    // accepted.
    if (!(extra >= 0.0f) || !std::isfinite(extra)) return;
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (PSRigidBodyGO* b = o->GetPhysic())
            if (PSColPrimCache* c = PSRequestUtils::GetEnvPrimCache(b)) c->SetExtraRadius(extra);
}

// Hands out the cache's own triangle pointer, not a copy, so the caller must not free it. On
// failure the answer is 0 and `*triangles` is not written.
uint32_t GLAPIPhysic::GetEnvironmentPrimitiveCache(GameObjHandle h, GetObjParams* p, PSEnvColTriangle*** triangles) {
    if (triangles == nullptr) return 0;
    GOGameObj* o = GLAPINext(h, p, nullptr);
    PSRigidBodyGO* b = o != nullptr ? o->GetPhysic() : nullptr;
    if (b == nullptr) return 0;
    // A marked body rebuilds its primitive data once, whoever else asks at the same time.
    if (b->GetFlags() & PSRigidBody::kPhys_TransformChanged) {
        sRgEnvCacheCS.Enter();
        // Tested again under the lock: a thread that waited while another rebuilt the body finds
        // the flag cleared and skips the work.
        if (b->GetFlags() & PSRigidBody::kPhys_TransformChanged) {
            b->RigidBodyPrecalcData();
            // Cleared only after the rebuild, because other threads test this flag without the
            // lock and would otherwise go on to read the cache while it is still being recomputed.
            b->ClearFlags(PSRigidBody::kPhys_TransformChanged);
            b->AddFlags(PSRigidBody::kPhys_QueryRecomputed);
        }
        sRgEnvCacheCS.Leave();
    }
    PSColPrimCache& cache = b->GetColPrimCache(false);
    *triangles = cache.GetTriangles();
    return cache.GetTriangleCount();
}
