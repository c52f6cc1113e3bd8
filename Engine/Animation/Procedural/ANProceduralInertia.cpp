// Inertia chains: particles pulled toward the animated bones, bones turned toward them.
#include "Engine/Animation/Procedural/ANProceduralInertia.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Platform/Os/Log.h"

void ANInertiaChainSim::Step(float dt) {
    if (!(dt > 0.0f)) return;
    const float keep = 1.0f - std::clamp(fDamping * dt, 0.0f, 1.0f);
    for (uint32_t i = 1; i < uiCount; ++i) {
        const float inv = afMass[i] > 0.0f ? 1.0f / afMass[i] : 0.0f;
        const BUVector3 acc = vGravity + avForce[i] * inv;
        const BUVector3 p = avPos[i];
        avPos[i] = p + (p - avPrev[i]) * keep + acc * (dt * dt);
        avPrev[i] = p;
    }
    for (uint32_t i = 1; i < uiCount; ++i) {
        BUVector3 d = avPos[i] - avPos[i - 1];
        const float l = d.Length();
        if (l > 1e-6f && afLink[i] >= 0.0f) avPos[i] = avPos[i - 1] + d * (afLink[i] / l);
        avForce[i] = BUVector3(0, 0, 0);
    }
}

ANInertiaObjects::~ANInertiaObjects() {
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
        if (!ch.puiBones || !ch.pConstraints || !ch.pSim) return false;
        ANInertiaChainSim& sim = *ch.pSim;
        sim.uiCount = n;
        if (r.pGravity) sim.vGravity = r.pGravity[c];
        if (r.pRadius) sim.fRadius = r.pRadius[c];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t b = r.ppBones[c][i];
            ch.puiBones[i] = b;
            if (i + 1 < n) (void)ch.pConstraints[i].mConstraint.Init(handler, b, 0, true);
            ch.pConstraints[i].fLeash = r.ppLeashes && r.ppLeashes[c] ? r.ppLeashes[c][i] : 0.0f;
            ANUtils::ComputeModelObjSpaceMatrix(handler, b, true, &ch.pConstraints[i].mModel);
            BUMatrix m;
            ANUtils::ComputeWorldMatrix(handler, pose, b, &m);
            sim.avPos[i] = sim.avPrev[i] = m.GetPosition();
            sim.avForce[i] = BUVector3(0, 0, 0);
            sim.afMass[i] = i == 0 ? 0.0f : (i + 1 == n ? 5.0f : 1.0f);
            sim.afLink[i] = i ? (sim.avPos[i] - sim.avPos[i - 1]).Length() : 0.0f;
        }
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
    Buffer::Copy(*u.pDest, *u.pSource);
    for (uint32_t c = 0; c < muiChains; ++c) {
        ANInertiaObjects& ch = mpChains[c];
        ANInertiaChainSim& sim = *ch.pSim;
        bool have[ANInertiaChainSim::kMaxParticles];
        for (uint32_t i = 0; i < ch.uiCount; ++i) {
            have[i] = u.pSource->IsWritten(ch.puiBones[i]);
            BUMatrix os;
            ANUtils::ComputeObjSpaceMatrix(handler, *u.pSource, ch.puiBones[i], &os);
            world.TransformPoint(animated[i], os.GetPosition());
            if (have[i]) mbAnimated = true;
            if (i && have[i] && have[i - 1]) sim.afLink[i] = (animated[i] - animated[i - 1]).Length();
        }
        // The root is carried by the object; the others move by the forces of the last update
        // (the step the physics would have run since).
        sim.avPrev[0] = sim.avPos[0] = animated[0];
        if (ch.uiCount < 2) continue;
        sim.Step(u.fDt);
        for (uint32_t i = 1; i < ch.uiCount; ++i) {
            if (w != 1.0f) {
                const BUVector3 d = (animated[i] - sim.avPos[i]) * (1.0f - std::clamp(w, 0.0f, 1.0f));
                sim.avPos[i] += d;
                sim.avPrev[i] += d;
                continue;
            }
            const ANInertiaConstraint& ic = ch.pConstraints[i];
            if (ic.fLeash > 0.0f) {
                BUVector3 rest;
                world.TransformPoint(rest, ic.mModel.GetPosition());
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
                const BUVector3 v = sim.avPos[i] - sim.avPrev[i];
                const float speed = v.LengthSq() > 1.0e-5f ? v.Length() : 0.0f;
                const float f = std::max(0.0f, sim.afMass[i] * (sfConstantK * 0.5f * d2 - sfConstantB * speed));
                sim.avForce[i] += d * (f / std::sqrt(d2));
            }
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
            if ((D - Z * D.Dot(Z)).Length() < 1e-6f) x = ANProcUnit(parentWorld.GetRow(0));
            const BUVector3 y = ANProcUnit(Z ^ x);
            const BUVector3 z = ANProcUnit(x ^ y);
            BUMatrix axes, inv, local;
            axes.SetIdentity();
            axes.SetRow(0, x);
            axes.SetRow(1, y);
            axes.SetRow(2, z);
            parentWorld.Invert(inv);
            inv.SetRow(3, BUVector3(0, 0, 0));
            axes.Multiply(local, inv);
            CMTransforms t = ANProcStartTransform(handler, u.pDest, u.pSource, p);
            local.ToQuat(t.qRotation);
            ANProcWriteBone(*u.pDest, p, t);
        }
        // The last bone copies its predecessor.
        const uint32_t last = ch.puiBones[ch.uiCount - 1], before = ch.puiBones[ch.uiCount - 2];
        ANProcWriteBone(*u.pDest, last, ANProcStartTransform(handler, u.pDest, u.pSource, before));
    }
    return 1;
}
