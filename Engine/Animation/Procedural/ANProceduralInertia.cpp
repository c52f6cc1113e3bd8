// Inertia chains: particles pulled toward the animated bones, bones turned toward them.
#include "Engine/Animation/Procedural/ANProceduralInertia.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Platform/Os/Log.h"

// Simulates one particle per chain bone and turns the bones to follow. PlayProc checks the record,
// places the particles on the current pose and tries to create a spring system per chain. Each
// UpdateProc finds the animated places, fetches the particles from the spring system or moves them
// with Step, pulls them toward the animation and rotates each bone along its link. Forces computed
// in one update act in the next step, whichever of the two runs it. ANInertiaChainSim holds the
// working copy in both cases, so the later stages are shared.
void ANInertiaChainSim::Step(float dt) {
    if (!(dt > 0.0f)) return;
    // Clamped so that a long step can at most stop a particle, not reverse it: damping 0.5 and dt
    // 0.02 keep 0.99 of the motion.
    const float keep = 1.0f - std::clamp(fDamping * dt, 0.0f, 1.0f);
    for (uint32_t i = 1; i < uiCount; ++i) {
        const float inv = afMass[i] > 0.0f ? 1.0f / afMass[i] : 0.0f;
        const BUVector3 acc = vGravity + avForce[i] * inv;
        const BUVector3 p = avPos[i];
        // Speed exists only as the difference between avPos and avPrev. Code that moves avPos
        // alone therefore adds speed; moving both by the same amount does not.
        avPos[i] = p + (p - avPrev[i]) * keep + acc * (dt * dt);
        avPrev[i] = p;
    }
    for (uint32_t i = 1; i < uiCount; ++i) {
        // A separate pass from the root outward: only the outer particle moves, so its predecessor
        // is already final. A link of 2 stretched to 2.5 is scaled by 0.8. Coincident particles
        // give no direction and stay.
        BUVector3 d = avPos[i] - avPos[i - 1];
        const float l = d.Length();
        if (l > 1e-6f && afLink[i] >= 0.0f) avPos[i] = avPos[i - 1] + d * (afLink[i] / l);
        avForce[i] = BUVector3(0, 0, 0);
    }
}

namespace {
// The chain's spring system: one particle per bone (root pinned, last of mass 5), links to the
// one and two particles before, the record's settings; the root anchored to the object's bone.
uint32_t CreateSpringChain(ANAnimationHandler& handler, const AnimCueProcInertia& r, uint32_t c,
                           const ANInertiaChainSim& sim) {
    // An invalid handle is no failure of the play: UpdateProc then steps this chain with
    // ANInertiaChainSim.
    if (!gpSoftBodyMgrPtr) return kSoftBodyHandle_Invalid;
    const SoftBodyHandle h = gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0);
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    if (!sb) return kSoftBodyHandle_Invalid;
    const uint32_t n = sim.uiCount;
    if (!sb->AllocSpringParticles(n)) {
        gpSoftBodyMgrPtr->DestroySpringSystem(h);
        return kSoftBodyHandle_Invalid;
    }
    SBSpringSystemParams params;
    // Reading the current parameters first keeps the defaults for whatever the record does not
    // supply.
    sb->GetParams(params);
    params.vGravity = sim.vGravity;
    if (r.pSettingA) params.fDamping = std::clamp(r.pSettingA[c], 0.0f, 1.0f);
    if (r.pSettingB && r.pSettingB[c] > 0.0f) params.fLinkStiffness = r.pSettingB[c];
    params.fExtra0 = params.fExtra1 = 1.0f;
    if (!sb->SetParams(params)) VK_LOG("anim", "procedural inertia: chain %u keeps the default spring settings", c);
    sb->SetParticleRadius(sim.fRadius);
    if (r.pColObjects) sb->SetObjCollisionMask(r.pColObjects[c]);
    // The callback identifies what pPosedUser points to; with another callback the cast to GO3dObj
    // would be invalid.
    GO3dObj* obj = handler.pfnPosed == &ANAnimationMgr::ApplyPosedToObject ? static_cast<GO3dObj*>(handler.pPosedUser)
                                                                           : nullptr;
    if (obj) sb->SetOwnerObject(obj);
    for (uint32_t i = 0; i < n; ++i) sb->SetParticle(i, sim.avPos[i], sim.afMass[i]);
    // Link order is (0,1), then (1,2), (0,2), (2,3), (1,3) and so on. UpdateProc fills its length
    // array in this same order, so both loops must change together.
    for (uint32_t j = 1; j < n; ++j) {
        sb->CreateNewLink(j - 1, j);
        if (j >= 2) sb->CreateNewLink(j - 2, j);
    }
    sb->FinalizeInit();
    // A zero step takes the links' rest lengths from the particles as placed here, along the
    // bones. Left to the first physics step, they would be measured wherever the object had
    // carried the root by then, and links whose bones the animation leaves alone keep that
    // length for good (the chain then never comes back to its bones).
    sb->PredictMotion(0.0f, 1.0f);
    if (n >= 2 && obj) {
        // Ties particle 0 to the chain's first bone with no offset, for physics steps between
        // updates. Without an object, only UpdateProc places the root.
        SBParticleChildParams child{};
        child.pQuery = nullptr;
        child.uiFlags = 0;
        child.uiParticle = 0;
        child.vOffset = BUVector3(0, 0, 0);
        child.uiObject = obj->GetHandle();
        child.uiBone = r.ppBones[c][0];
        child.pSelf = obj;
        sb->ParticleAddChild(&child);
    }
    return h;
}
}  // namespace

// Copes with a partly built chain: pointers not yet allocated are null, and the spring system is
// released only while the manager exists.
ANInertiaObjects::~ANInertiaObjects() {
    if (hSpring != kSoftBodyHandle_Invalid && gpSoftBodyMgrPtr) gpSoftBodyMgrPtr->DestroySpringSystem(hSpring);
    delete[] puiBones;
    delete[] pConstraints;
    delete pSim;
}

ANProceduralInertia::~ANProceduralInertia() { delete[] mpChains; }

bool ANProceduralInertia::PlayProc(ANAnimationHandler& handler, const AnimCueProcInertia& r) {
    const uint32_t boneCount = handler.GetBoneCount();
    if (!r.uiChainCount || r.uiChainCount > kMaxChains || !r.pBoneCounts || !r.ppBones) {
        VK_LOG("anim", "procedural inertia: %u chains (1 to %u, with bone lists): refused", r.uiChainCount, kMaxChains);
        return false;
    }
    // All chains are checked before anything is allocated or played, so a refusal here changes no
    // state. The checks also carry later code: the count bounds the fixed particle arrays, and the
    // bone index is used on the skeleton's bones without another test.
    for (uint32_t c = 0; c < r.uiChainCount; ++c) {
        const uint32_t n = r.pBoneCounts[c];
        if (n == 0 || n > ANInertiaChainSim::kMaxParticles || !r.ppBones[c]) {
            VK_LOG("anim", "procedural inertia: chain %u of %u bones (1 to %u): refused", c, n,
                   ANInertiaChainSim::kMaxParticles);
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (r.ppBones[c][i] >= boneCount) {
                VK_LOG("anim", "procedural inertia: chain %u names bone %u beyond the skeleton: refused", c,
                       r.ppBones[c][i]);
                return false;
            }
        }
    }
    ANProcedural::PlayProc(handler, r);
    muiInertiaFlags = r.uiInertiaFlags;
    mpChains = new (std::nothrow) ANInertiaObjects[r.uiChainCount];
    if (!mpChains) return false;
    muiChains = r.uiChainCount;
    const ANAnimBuffer* pose = handler.GetActiveTree()->PeekBuffer();
    BUMatrix world;
    ANProcOwnerWorld(handler, world);
    for (uint32_t c = 0; c < muiChains; ++c) {
        ANInertiaObjects& ch = mpChains[c];
        const uint32_t n = r.pBoneCounts[c];
        ch.uiCount = n;
        ch.puiBones = new (std::nothrow) uint32_t[n];
        ch.pConstraints = new (std::nothrow) ANInertiaConstraint[n];
        ch.pSim = new (std::nothrow) ANInertiaChainSim();
        // Chains built so far stay attached to mpChains and are freed by the destructor.
        if (!ch.puiBones || !ch.pConstraints || !ch.pSim) return false;
        ANInertiaChainSim& sim = *ch.pSim;
        sim.uiCount = n;
        if (r.pGravity) sim.vGravity = r.pGravity[c];
        if (r.pRadius) sim.fRadius = r.pRadius[c];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t b = r.ppBones[c][i];
            ch.puiBones[i] = b;
            if (i + 1 < n) (void)ch.pConstraints[i].mConstraint.Init(handler, b, 0, true);
            // A leash of 0 means no limit on how far the particle may stray.
            ch.pConstraints[i].fLeash = r.ppLeashes && r.ppLeashes[c] ? r.ppLeashes[c][i] : 0.0f;
            ANUtils::ComputeModelObjSpaceMatrix(handler, b, true, &ch.pConstraints[i].mModel);
            BUMatrix m;
            ANUtils::ComputeWorldMatrix(handler, pose, b, &m);
            // Equal current and previous positions start the particle without speed.
            sim.avPos[i] = sim.avPrev[i] = m.GetPosition();
            sim.avForce[i] = BUVector3(0, 0, 0);
            // The root test comes first, so a single-bone chain has mass 0. Four bones get 0, 1, 1
            // and 5; mass 0 also makes Step ignore forces.
            sim.afMass[i] = i == 0 ? 0.0f : (i + 1 == n ? 5.0f : 1.0f);
            sim.afLink[i] = i ? (sim.avPos[i] - sim.avPos[i - 1]).Length() : 0.0f;
        }
        // Must follow the loop above, since the spring system is built from the finished positions
        // and masses.
        ch.hSpring = CreateSpringChain(handler, r, c, sim);
    }
    (void)world;
    return true;
}

int ANProceduralInertia::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    if (!u.pSource || !u.pDest) return 0;
    const float w = u.fWeight;
    BUMatrix world;
    ANProcOwnerWorld(handler, world);
    // Rest lengths and animated places from the source pose.
    BUVector3 animated[ANInertiaChainSim::kMaxParticles];
    // Bones outside the chains pass through unchanged, and the parent matrices read further down
    // come from this copy.
    Buffer::Copy(*u.pDest, *u.pSource);
    for (uint32_t c = 0; c < muiChains; ++c) {
        ANInertiaObjects& ch = mpChains[c];
        ANInertiaChainSim& sim = *ch.pSim;
        bool have[ANInertiaChainSim::kMaxParticles];
        BUMatrix osPrev;
        for (uint32_t i = 0; i < ch.uiCount; ++i) {
            const uint32_t b = ch.puiBones[i];
            have[i] = u.pSource->IsWritten(b);
            BUMatrix os;
            if (have[i]) {
                ANUtils::ComputeObjSpaceMatrix(handler, *u.pSource, b, &os);
            } else {
                // A bone the animation leaves alone sits at its rest place under its parent (not
                // where the last update turned it: that would feed the chain back into itself).
                // The rest place is the skeleton's own local matrix, as the play placed the
                // particles by.
                const uint32_t p = ANProcParent(handler, b);
                BUMatrix local, parentOs;
                if (handler.pSkeleton) local = handler.pSkeleton->GetBones()[b].mBindLocal;
                else ANUtils::TransformsToMatrix(ANProcStartTransform(handler, nullptr, nullptr, b), local);
                // The previous bone may itself be at its rest place, which only osPrev holds.
                // Chain order from root to tip makes it available here.
                if (i && p == ch.puiBones[i - 1]) parentOs = osPrev;
                else if (p == 255) parentOs.SetIdentity();
                else ANUtils::ComputeObjSpaceMatrix(handler, *u.pSource, p, &parentOs);
                local.Multiply(os, parentOs);
            }
            osPrev = os;
            world.TransformPoint(animated[i], os.GetPosition());
            if (have[i]) mbAnimated = true;
            // Follows animated stretching only where both ends are animated; otherwise the length
            // taken at play stays in force.
            if (i && have[i] && have[i - 1]) sim.afLink[i] = (animated[i] - animated[i - 1]).Length();
        }
        // The root is carried by the object; the others moved by the forces of the last update:
        // in the physics step (spring system) or here.
        PSSoftBody* sb = SBSoftBodyMgr::Resolve(ch.hSpring);
        if (sb && sb->GetParticleCount() == ch.uiCount) {
            float lengths[kMaxLinkLengths];
            // A length of -1 stands for a link without a new measurement, which keeps the one it
            // has.
            std::fill(lengths, lengths + kMaxLinkLengths, -1.0f);
            uint32_t k = 0;
            // The longest chain, 65 particles, has 2 * 65 - 3 = 127 links and so fits the array of
            // 128.
            for (uint32_t j = 1; j < ch.uiCount && k + 1 < kMaxLinkLengths; ++j) {
                lengths[k++] = have[j] && have[j - 1] ? (animated[j] - animated[j - 1]).Length() : -1.0f;
                if (j >= 2) lengths[k++] = have[j] && have[j - 2] ? (animated[j] - animated[j - 2]).Length() : -1.0f;
            }
            sb->SetLinkDistance(lengths, k);
            for (uint32_t i = 0; i < ch.uiCount; ++i) {
                const SBSpringParticle& p = *sb->GetParticle(i);
                sim.avPos[i] = p.vPosition;
                // Built from the velocity so that dividing the difference by fDt further down
                // gives that velocity back, just as after Step.
                sim.avPrev[i] = p.vPosition - p.vVelocity * (u.fDt > 0.0f ? u.fDt : 0.0f);
                sim.avForce[i] = BUVector3(0, 0, 0);
            }
        } else {
            sb = nullptr;
        }
        // Done before Step, because the link pass there works outward from the root's position.
        sim.avPrev[0] = sim.avPos[0] = animated[0];
        // A lone bone has no link to point along, and uiCount - 2 further down would wrap around.
        if (ch.uiCount < 2) {
            if (sb) sb->GetParticle(0)->vPosition = animated[0];
            continue;
        }
        if (!sb) sim.Step(u.fDt);
        for (uint32_t i = 1; i < ch.uiCount; ++i) {
            if (w != 1.0f) {
                // Below full weight the particle is shifted toward its animated place instead of
                // being pulled by a force: weight 0.25 covers three quarters of the gap, weight 0
                // all of it. Shifting avPrev as well keeps the correction from turning into speed.
                // Leash and spring force are skipped.
                const BUVector3 d = (animated[i] - sim.avPos[i]) * (1.0f - std::clamp(w, 0.0f, 1.0f));
                sim.avPos[i] += d;
                sim.avPrev[i] += d;
                continue;
            }
            const ANInertiaConstraint& ic = ch.pConstraints[i];
            if (ic.fLeash > 0.0f) {
                BUVector3 rest;
                world.TransformPoint(rest, ic.mModel.GetPosition());
                // The leash is a sphere around the bone's model place, carried by the object
                // rather than by the animation. The particle's radius is taken off so its surface
                // stays inside: leash 0.5 and radius 0.1 leave 0.4. With nothing left it is fixed
                // at the centre without speed.
                const float allowed = ic.fLeash - sim.fRadius;
                const BUVector3 off = sim.avPos[i] - rest;
                if (allowed <= 0.0f) {
                    sim.avPos[i] = sim.avPrev[i] = rest;
                } else if (off.Length() >= allowed) {
                    sim.avPos[i] = rest + ANProcUnit(off) * allowed;
                }
            }
            const BUVector3 d = animated[i] - sim.avPos[i];
            const float d2 = d.LengthSq();
            if (d2 > 1.0e-6f) {
                // The particle's speed per second (its last step's motion over the step).
                const BUVector3 v = u.fDt > 0.0f ? (sim.avPos[i] - sim.avPrev[i]) * (1.0f / u.fDt) : BUVector3(0, 0, 0);
                const float speed = v.LengthSq() > 1.0e-5f ? v.Length() : 0.0f;
                // The pull grows with the squared distance and is reduced by speed, but never
                // turns into a push. Mass 1, distance 0.5 and speed 2 give 80 * 0.5 * 0.25 - 0.5 *
                // 2 = 9; dividing by the distance on the next line gives the force vector exactly
                // that length.
                const float f = std::max(0.0f, sim.afMass[i] * (sfConstantK * 0.5f * d2 - sfConstantB * speed));
                sim.avForce[i] += d * (f / std::sqrt(d2));
            }
        }
        if (sb) {
            // The particles as moved here (no speed gained by a snap) and the spring forces.
            for (uint32_t i = 0; i < ch.uiCount; ++i) {
                SBSpringParticle& p = *sb->GetParticle(i);
                const BUVector3 moved = sim.avPos[i] - p.vPosition;
                p.vPosition = sim.avPos[i];
                // Shifted by the same amount as the position, which leaves the difference between
                // the two as it was.
                p.vPrevPosition += moved;
                p.vForce += sim.avForce[i];
            }
            sb->GetParticle(0)->vVelocity = BUVector3(0, 0, 0);
        }
        // Each bone points at its child's particle: x along the link, y across the parent's z.
        for (uint32_t i = 1; i < ch.uiCount; ++i) {
            const uint32_t p = ch.puiBones[i - 1];
            const uint32_t pp = ANProcParent(handler, p);
            BUMatrix parentWorld;
            if (pp == 255) parentWorld = world;
            else ANUtils::ComputeWorldMatrix(handler, u.pDest, pp, &parentWorld);
            const BUVector3 D = sim.avPos[i] - sim.avPos[i - 1];
            if (D.Length() < 1e-6f) continue;
            const BUVector3 Z = ANProcUnit(parentWorld.GetRow(2));
            BUVector3 x = ANProcUnit(D);
            // A link parallel to the parent's z would make the cross product below zero, so the
            // parent's x axis is used instead.
            if ((D - Z * D.Dot(Z)).Length() < 1e-6f) x = ANProcUnit(parentWorld.GetRow(0));
            // With Z = (0,0,1) and x = (1,0,0), y becomes (0,1,0) and z (0,0,1): a link along the
            // parent's x axis gives no rotation relative to the parent.
            const BUVector3 y = ANProcUnit(Z ^ x);
            const BUVector3 z = ANProcUnit(x ^ y);
            BUMatrix axes, inv, local;
            axes.SetIdentity();
            axes.SetRow(0, x);
            axes.SetRow(1, y);
            axes.SetRow(2, z);
            parentWorld.Invert(inv);
            // Only the rotation is wanted: with the translation cleared, the product below just
            // expresses the world axes in the parent's frame.
            inv.SetRow(3, BUVector3(0, 0, 0));
            axes.Multiply(local, inv);
            // Only the rotation is replaced; the bone keeps the position and scale it starts with.
            CMTransforms t = ANProcStartTransform(handler, u.pDest, u.pSource, p);
            local.ToQuat(t.qRotation);
            ANProcWriteBone(*u.pDest, p, t);
        }
        // The last bone copies its predecessor.
        const uint32_t last = ch.puiBones[ch.uiCount - 1], before = ch.puiBones[ch.uiCount - 2];
        // The last bone has no child particle to point at. It takes the whole transform, position
        // and scale included, not just the rotation.
        ANProcWriteBone(*u.pDest, last, ANProcStartTransform(handler, u.pDest, u.pSource, before));
    }
    return 1;
}
