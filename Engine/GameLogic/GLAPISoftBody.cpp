// Facade table APISoftBody: the entry bodies.
#include "Engine/GameLogic/GLAPISoftBody.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Physic/SBSoftBodyMgr.h"

#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPITableImpl.h"

namespace {

// The system a handle names (null for -1, a slot of 32 or more, or a stale serial).
PSSoftBody* SbOf(uint32_t handle) { return gpSoftBodyMgrPtr ? SBSoftBodyMgr::Resolve(handle) : nullptr; }

bool SbFinite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool SbFiniteInfo(const SBSpringParticleInfo& i) {
    return SbFinite(i.vPosition) && SbFinite(i.vPrevPosition) && SbFinite(i.vVelocity);
}

// The anchor request as the soft body takes it: the object resolved here (any type; 0x80000001
// the running logic's object, 0x80000006 the query's held object) and handed over as the
// request's own object.
SBParticleChildParams SbChild(const SBParticleChildParams& in) {
    SBParticleChildParams c = in;
    c.pSelf = GLAPINext(in.uiObject, in.pQuery, nullptr);
    c.uiObject = kGameObjHandle_Held;
    return c;
}

}  // namespace

// A spring system of a kind from its record (SBRopeParams, SBClothParams, SBMeshParams; none for
// a plain soft body); 0xFFFFFFFF when refused.
uint32_t GLAPISoftBody::SpringSysCreate(uint32_t type, const void* params, uint32_t flags) {
    if (!gpSoftBodyMgrPtr || type > kSBSpringSystem_Mesh) return kSoftBodyHandle_Invalid;
    return gpSoftBodyMgrPtr->CreateSpringSystem(SBSpringSystemTypes_e(type), params, flags);
}

void GLAPISoftBody::SpringSysDestroy(uint32_t handle) {
    if (gpSoftBodyMgrPtr) gpSoftBodyMgrPtr->DestroySpringSystem(handle);
}

// The soft body refuses non-finite values, a damping outside 0..1 and more than 64 iterations;
// a taken record makes every link take its current length as rest length at the next step.
void GLAPISoftBody::SpringSysSetParams(uint32_t handle, const SBSpringSystemParams& params) {
    if (PSSoftBody* sb = SbOf(handle)) sb->SetParams(params);
}

void GLAPISoftBody::SpringSysGetParams(uint32_t handle, SBSpringSystemParams& params) {
    if (const PSSoftBody* sb = SbOf(handle)) sb->GetParams(params);
}

void GLAPISoftBody::SpringSysSetNbParticles(uint32_t handle, uint32_t count) {
    if (PSSoftBody* sb = SbOf(handle)) sb->AllocSpringParticles(count);
}

uint32_t GLAPISoftBody::SpringSysGetNbParticles(uint32_t handle) {
    const PSSoftBody* sb = SbOf(handle);
    return sb ? sb->GetParticleCount() : 0u;
}

void GLAPISoftBody::SpringSysSetParticlesInfo(uint32_t handle, const SBSpringParticleInfo* infos) {
    PSSoftBody* sb = SbOf(handle);
    if (!sb || !infos) return;
    for (uint32_t i = 0; i < sb->GetParticleCount(); ++i)
        if (SbFiniteInfo(infos[i])) sb->SetParticleInfo(i, infos[i]);
}

void GLAPISoftBody::ParticleApplyImpulse(uint32_t handle, uint32_t particle, const BUVector3& impulse) {
    if (PSSoftBody* sb = SbOf(handle)) sb->ApplyImpulse(particle, impulse);
}

// FLT_MAX holds the particle in place (mass and inverse mass 0); any other mass must be finite
// and above 0.
void GLAPISoftBody::ParticleSetMass(uint32_t handle, uint32_t particle, float mass) {
    PSSoftBody* sb = SbOf(handle);
    SBSpringParticle* p = sb ? sb->GetParticle(particle) : nullptr;
    if (!p) return;
    if (mass == FLT_MAX) {
        p->fMass = 0.0f;
        p->fInvMass = 0.0f;
        return;
    }
    if (!(mass > 0.0f) || !std::isfinite(mass)) return;
    p->fMass = mass;
    p->fInvMass = 1.0f / mass;
}

float GLAPISoftBody::ParticleGetMass(uint32_t handle, uint32_t particle) {
    const PSSoftBody* sb = SbOf(handle);
    const SBSpringParticle* p = sb ? sb->GetParticle(particle) : nullptr;
    return p ? p->fMass : 0.0f;
}

void GLAPISoftBody::ParticleAddChild(uint32_t handle, const SBParticleChildParams& params) {
    PSSoftBody* sb = SbOf(handle);
    if (!sb || !SbFinite(params.vOffset)) return;
    SBParticleChildParams c = SbChild(params);
    sb->ParticleAddChild(&c);
}

void GLAPISoftBody::ParticleRemoveChild(uint32_t handle, const SBParticleChildParams& params) {
    PSSoftBody* sb = SbOf(handle);
    if (!sb) return;
    SBParticleChildParams c = SbChild(params);
    sb->ParticleRemoveChild(&c);
}

// A mesh soft body from a sub-mesh of the first 3D object among the matches; refused (-1) from a
// logic whose package loads in the background, and when the object cannot make one.
uint32_t GLAPISoftBody::CreateDynamicMesh(GameObjHandle h, GetObjParams* p, uint32_t subMesh, uint32_t value) {
    if (!KNEngineMgr::IsOnMainThread("CreateDynamicMesh", false)) return kSoftBodyHandle_Invalid;
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    if (!o) return kSoftBodyHandle_Invalid;
    const int32_t made = o->CreateDynamicMesh(subMesh, value);
    PSSoftBody* sb = made < 0 ? nullptr : SbOf(uint32_t(made));
    if (!sb) return kSoftBodyHandle_Invalid;
    sb->SetOwner(o);
    sb->SynchParticlePositionFromGO(false);
    return uint32_t(made);
}

uint32_t GLAPISoftBody::GetParticlePositions(uint32_t handle, BUVector3* positions) {
    const PSSoftBody* sb = SbOf(handle);
    if (!sb || !positions) return 0;
    const uint32_t n = sb->GetParticleCount();
    for (uint32_t i = 0; i < n; ++i) positions[i] = sb->GetParticle(i)->vPosition;
    return n;
}

void GLAPISoftBody::SpringSysAddCollisionObjFlags(uint32_t handle, uint32_t flags) {
    if (PSSoftBody* sb = SbOf(handle)) sb->SetCollisionFlags(sb->GetCollisionFlagsObj() | flags, sb->GetCollisionFlagsEnv());
}

void GLAPISoftBody::SpringSysRemoveCollisionObjFlags(uint32_t handle, uint32_t flags) {
    if (PSSoftBody* sb = SbOf(handle))
        sb->SetCollisionFlags(sb->GetCollisionFlagsObj() & ~flags, sb->GetCollisionFlagsEnv());
}

uint32_t GLAPISoftBody::SpringSysGetCollisionObjFlags(uint32_t handle) {
    const PSSoftBody* sb = SbOf(handle);
    return sb ? sb->GetCollisionFlagsObj() : 0u;
}

void GLAPISoftBody::SpringSysUseWind(uint32_t handle, uint32_t wind) {
    if (PSSoftBody* sb = SbOf(handle)) sb->SetWind(int32_t(wind));
}

void GLAPISoftBody::ResetDynamicMesh(uint32_t handle) {
    PSSoftBody* sb = SbOf(handle);
    if (sb && sb->GetType() == kSBSpringSystem_Mesh) sb->SynchParticlePositionFromGO(false);
}

void GLAPISoftBody::SpringSysGetParticlesInfo(uint32_t handle, SBSpringParticleInfo* infos) {
    const PSSoftBody* sb = SbOf(handle);
    if (!sb || !infos) return;
    for (uint32_t i = 0; i < sb->GetParticleCount(); ++i) sb->GetParticleInfo(i, infos[i]);
}

void GLAPISoftBody::SpringSysSetParticleInfo(uint32_t handle, uint32_t particle, const SBSpringParticleInfo* info) {
    PSSoftBody* sb = SbOf(handle);
    if (sb && info && SbFiniteInfo(*info)) sb->SetParticleInfo(particle, *info);
}

void GLAPISoftBody::SpringSysGetParticleInfo(uint32_t handle, uint32_t particle, SBSpringParticleInfo* info) {
    const PSSoftBody* sb = SbOf(handle);
    if (sb && info) sb->GetParticleInfo(particle, *info);
}

void GLAPISoftBody::SetActivationState(uint32_t handle, PSActivationState_e state) {
    if (state > kPSActivationState_Disabled) return;
    if (PSSoftBody* sb = SbOf(handle)) sb->OverrideActivationState(state);
}

PSActivationState_e GLAPISoftBody::GetActivationState(uint32_t handle) {
    const PSSoftBody* sb = SbOf(handle);
    return sb ? sb->GetActivationState() : kPSActivationState_Disabled;
}

void GLAPISoftBody::PauseAllSoftBodies(bool pause) { PSPhysicFacade::PauseAllSoftBodies(pause); }

void GLAPISoftBody::SpringSysAddCollisionEnvFlags(uint32_t handle, uint32_t flags) {
    if (PSSoftBody* sb = SbOf(handle)) sb->SetCollisionFlags(sb->GetCollisionFlagsObj(), sb->GetCollisionFlagsEnv() | flags);
}

void GLAPISoftBody::SpringSysRemoveCollisionEnvFlags(uint32_t handle, uint32_t flags) {
    if (PSSoftBody* sb = SbOf(handle))
        sb->SetCollisionFlags(sb->GetCollisionFlagsObj(), sb->GetCollisionFlagsEnv() & ~flags);
}

uint32_t GLAPISoftBody::SpringSysGetCollisionEnvFlags(uint32_t handle) {
    const PSSoftBody* sb = SbOf(handle);
    return sb ? sb->GetCollisionFlagsEnv() : 0u;
}
