// The camera passes of 3D objects, domes and emitters, and the dome registry: visible objects
// drawn opaque at once (instances batched under their leader per LOD), translucent parts and
// emitters put into the camera's transparency lists.
#include <cfloat>
#include <cmath>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/GameObj/GOEmitterBC.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRGraphicsMgrImp.h"
#include "Engine/Graphics/3ds/GRRender3dObj.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Resources/RZGeometry.h"
#include "Platform/Os/Log.h"

namespace {

// Decides what a camera draws among 3D objects, domes and emitters. RenderVisibleObjects filters
// the clip results, picks a LOD and two fades, queues translucent objects, draws opaque ones at
// once and sets instanced ones aside in a batch set, which is drawn after the loop. That set is
// one static shared by every call and reset at the start of each, so object passes must not
// overlap. The dome registry is kept sorted by priority, and the haloed list is paired with a flag
// on each object, so list and flag must change together.
constexpr uint32_t kHaloedFlag = 0x80000;

// A leader drawn with its instances after the visible objects: its own LOD (-1: not visible
// itself) and its instances per LOD, each list null-terminated when drawn.
struct R3dBatch {
    GO3dObj* pLeader = nullptr;
    int32_t iOwnLOD = -1;
    std::vector<const GO3dObj*> aChains[4];
};

// Reused from frame to frame so the batching allocates only while it grows.
struct R3dBatchSet {
    std::vector<R3dBatch> mBatches;
    unsigned muiUsed = 0;

    // Returns the leader's batch, or takes the next free one and resets it. Clearing the chains
    // keeps their memory for reuse. The reference lasts only until the next Find, since
    // emplace_back may move the batches.
    R3dBatch& Find(GO3dObj* leader) {
        for (unsigned i = 0; i < muiUsed; ++i)
            if (mBatches[i].pLeader == leader) return mBatches[i];
        if (muiUsed == mBatches.size()) mBatches.emplace_back();
        R3dBatch& b = mBatches[muiUsed++];
        b.pLeader = leader;
        b.iOwnLOD = -1;
        for (auto& c : b.aChains) c.clear();
        return b;
    }
};

R3dBatchSet& R3dBatches() {
    static R3dBatchSet sSet;
    return sSet;
}

// Whether any material of the model goes to the list drawn first.
bool R3dHasSecondListMaterial(const RZGeometry* g) {
    for (uint32_t m = 0; m < g->GetMaterialCount(); ++m)
        if (g->GetMaterials()[m].GetFlags() & 0x2u) return true;
    return false;
}

// 1 at or below start, 0 at or beyond end, linear between (an empty range is a step at end).
float R3dFade(float p, float start, float end) {
    // Testing end first means that an empty range never reaches the division. With start 10 and
    // end 20, a p of 15 gives 0.5; with both at 10, 9 gives 1 and 10 gives 0.
    if (p >= end) return 0.0f;
    if (p <= start) return 1.0f;
    return 1.0f - (p - start) / (end - start);
}

GO3dObj* R3dResolveDome(GameObjHandle h) {
    if (h == 0x80000006u) return nullptr;
    GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    // The type test is what makes the downcast valid; other kinds of object yield null.
    return o && o->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(o) : nullptr;
}

}  // namespace

void GRGraphicsMgrImp::RenderObjects(GRCamera* camera, GRTransparencyList* first, GRTransparencyList* second) {
    if (!camera || !gpClippingMgrPtr) return;
    uint32_t count = 0;
    const GRObjClipResult* visible = gpClippingMgrPtr->GetVisible3dObjs(camera->muiClipCamHandle, &count);
    RenderVisibleObjects(camera, visible, count, first, second);
}

void GRGraphicsMgrImp::RenderVisibleObjects(GRCamera* camera, const GRObjClipResult* visible, uint32_t count,
                                            GRTransparencyList* first, GRTransparencyList* second) {
    if (!camera || !visible || count == 0) return;
    GRRenderer::BeginVtxAttribMaterial();
    // Scales distances by the field of view, so a narrower view makes objects count as nearer. At
    // 90 degrees the factor is 1; at about 53 degrees it is 0.5.
    const float t = std::tan(camera->mfFov * 0.5f);
    const uint32_t mask = camera->GetRenderCamMask();
    const BUVector3 camPos = camera->mCameraMatrix.GetRow(3);
    const BUVector3 forward = camera->mCameraMatrix.GetRow(2);
    R3dBatchSet& batches = R3dBatches();
    // Retires last pass's batches without freeing them.
    batches.muiUsed = 0;
    unsigned opaque = 0, queued = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A null object ends the list, even before count is reached.
        if (!visible[i].pObj) break;
        GO3dObj* o = static_cast<GO3dObj*>(visible[i].pObj);
        const float d = visible[i].fDistance;
        // A clip distance of 0 or less means no limit.
        if (o->GetClipDistance() > 0.0f && d > o->GetClipDistance()) continue;
        // Passes only objects with bits 0x80 and 0x1 set and bit 0x20000000 clear.
        if ((o->GetFlags() & 0x20000081u) != 0x81u) continue;
        RZGeometry* g = o->GetGeometry();
        if (!g || !g->IsResLoaded(false) || g->GetLODCount() == 0) continue;
        const uint32_t flags = o->Get3dFlags();
        if (!(o->GetRenderCameraMask() & mask) || o->GetOpacity() == 0.0f) continue;
        if (flags & (0x2000u | 0x4000u | 0x20000u | 0x100000u)) continue;
        const int32_t lod = o->GetLOD(d);
        // Must come before GetLOD on the geometry, which is indexed with this value.
        if (lod < 0 || uint32_t(lod) >= g->GetLODCount()) continue;
        const RZGeomLOD& R = g->GetLOD(uint32_t(lod));
        o->SetCurrentLOD(uint16_t(lod));
        const GRClipObjEntry* entry = o->GetClipEntry();
        // An object without a clip entry is treated as a unit sphere at the origin.
        const BUSphere S = entry ? entry->mSphere : BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        const BUVector3 dv = camPos - S.center;
        // Distance to the sphere's surface, clamped to 0 when the camera is inside, then scaled. A
        // centre 50 away with radius 10 and factor 0.5 gives 20.
        float P = std::sqrt(dv.Dot(dv)) - S.radius;
        P = (P > 0.0f ? P : 0.0f) * t;
        const float opacity = o->GetOpacity();
        const bool lodFadeOn = (flags & 0x1000000u) || R.auiCounts[1] != 0;
        // The LOD fade counts only when the 3D flag asks for it or auiCounts[1] is not 0;
        // otherwise it stays at 1 and cannot make the object fade.
        const float f1 = lodFadeOn ? R3dFade(P, o->GetSecondFadeStart(), o->GetSecondFadeEnd()) : 1.0f;
        const bool lodFading = lodFadeOn && f1 * opacity < 1.0f;
        const float f2 = R3dFade(P, o->GetFadeDistance(), o->GetClipDistance());
        const bool distFading = f2 * opacity < 1.0f;
        // Queuing does not rule out the opaque draw below: an object with counts in both groups
        // goes through both.
        if (lodFading || distFading || R.auiCounts[2] != 0) {
            TransSortEntry e;
            e.ucKind = TransSortEntry::kKind_3dObject;
            e.pOwner = o;
            // Depth along the view direction. The camera position is not subtracted, which shifts
            // every key of this camera by the same amount and leaves the order intact.
            e.fDepthKey = S.center.Dot(forward);
            e.fValue = f2;
            e.uiIndex = uint32_t(lod);
            e.fLODFade = f1;
            GRTransparencyList* list = R3dHasSecondListMaterial(g) ? second : first;
            if (list) list->Add(e);
            ++queued;
        }
        // A distance-fading object normally skips the opaque draw, except when the LOD fade
        // applies and is complete. With opacity 1 and f2 0.5, it is skipped if lodFadeOn is false,
        // but still drawn here if lodFadeOn is true and f1 is 1.
        if (R.auiCounts[0] == 0 || (distFading && !(lodFadeOn && !lodFading))) continue;
        ++opaque;
        if ((flags & GO3dObj::k3dFlag_Instance) && o->GetInstanceSource()) {
            // The matrix is prepared now for this camera and LOD, because the batch draw reads it
            // later from the instance.
            o->UpdateFaceCamMtx(camera, uint32_t(lod));
            batches.Find(o->GetInstanceSource()).aChains[lod & 3].push_back(o);
        } else if (flags & GO3dObj::k3dFlag_InstanceSource) {
            // The leader is only noted here; the loop below draws it, even when it has no
            // instances.
            batches.Find(o).iOwnLOD = lod;
        } else {
            o->Render(uint32_t(lod), camera, 1.0f, kRenderFlag_Opaque, kRenderPath_Normal);
        }
    }
    // Counts down safely with an unsigned index, so the batch found last is drawn first.
    for (unsigned b = batches.muiUsed; b-- > 0;) {
        R3dBatch& batch = batches.mBatches[b];
        for (int k = 0; k < 4; ++k) {
            std::vector<const GO3dObj*>& chain = batch.aChains[k];
            // Nothing to draw at this LOD: no instances, and not the leader's own LOD.
            if (chain.empty() && k != batch.iOwnLOD) continue;
            const unsigned instances = unsigned(chain.size());
            // Adds the terminator that the instance loop stops at. It follows the size read, so
            // the logged count leaves it out.
            chain.push_back(nullptr);
            // A leader at LOD 1 with instances at LODs 1 and 2 renders twice: at LOD 1 with itself
            // included, at LOD 2 with the instances only.
            const unsigned flags = k == batch.iOwnLOD ? kRenderFlag_Opaque : kRenderFlag_Opaque | kRenderFlag_InstancesOnly;
            VK_LOG("render", "leader %08X lod %d: %u instances%s", batch.pLeader->GetConstructorIdentifier(), k, instances,
                   k == batch.iOwnLOD ? "" : ", leader not drawn");
            GRRender3dObj::SetInstanceChain(batch.pLeader, chain.data());
            batch.pLeader->Render(uint32_t(k), camera, 1.0f, flags, kRenderPath_Normal);
            // The chain is valid only for this one Render; left in place, a later render of the
            // leader would draw the instances again.
            GRRender3dObj::SetInstanceChain(nullptr, nullptr);
        }
    }
    GRRenderer::EndVtxAttribMaterial();
    VK_LOG("render", "objects: %u visible, %u opaque now, %u queued translucent, %u leaders", count, opaque, queued,
           batches.muiUsed);
}

void GRGraphicsMgrImp::RenderDomes(GRCamera* camera) {
    if (muiDomeCount == 0 || !camera) return;
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    // Game cameras carry no dome-fog switch here: domes are drawn without fog.
    const bool fogOff = true;
    SetFog(nullptr);
    if (c) {
        // Near and far both at 1 collapse the depth range, so domes land at the far end whatever
        // their size.
        c->Set(c->mfDepthNear, 1.0f, GRCmdCache::kDirty_Common, 0x200);
        c->Set(c->mfDepthFar, 1.0f, GRCmdCache::kDirty_Common, 0x200);
    }
    GRRenderer::BeginVtxAttribMaterial();
    // The registry is sorted by ascending priority, so the lowest priority is drawn first.
    for (unsigned i = 0; i < muiDomeCount; ++i) {
        GO3dObj* o = R3dResolveDome(mDomeHandles[i]);
        // A handle that no longer resolves is passed over here; the next AddDome drops it from the
        // registry.
        if (!o || !(o->GetRenderCameraMask() & camera->GetRenderCamMask())) continue;
        VK_LOG("render", "dome %08X priority %u", o->GetConstructorIdentifier(), muiDomePriorities[i]);
        o->Render(0, camera, 1.0f, 0x2a, kRenderPath_Normal);
    }
    GRRenderer::EndVtxAttribMaterial();
    if (c) {
        // Restores the 0 to 1 depth range for the draws that follow.
        c->Set(c->mfDepthNear, 0.0f, GRCmdCache::kDirty_Common, 0x200);
        c->Set(c->mfDepthFar, 1.0f, GRCmdCache::kDirty_Common, 0x200);
    }
    if (fogOff) SetFog(camera);
}

// Draws nothing itself: emitters that pass the tests are entered in the first transparency list,
// keyed by the depth of their clip box centre.
void GRGraphicsMgrImp::RenderEmitters(GRCamera* camera, GRTransparencyList* first) {
    if (!camera || !gpClippingMgrPtr || !first) return;
    uint32_t count = 0;
    const GRObjClipResult* visible = gpClippingMgrPtr->GetVisibleEmitters(camera->muiClipCamHandle, &count);
    if (!visible) return;
    const BUVector3 forward = camera->mCameraMatrix.GetRow(2);
    unsigned queued = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!visible[i].pObj) break;
        GOEmitterBC* e = static_cast<GOEmitterBC*>(visible[i].pObj);
        const float d = visible[i].fDistance;
        if (e->GetEmitterFlags() & (kEmitterFlag_Hidden | kEmitterFlag_Hidden40)) continue;
        if ((e->GetFlags() & 0x20000081u) != 0x81u) continue;
        // An emitter without a source object passes; one with a source follows that object's
        // CanRender.
        if (e->GetSource() && !e->GetSource()->CanRender(0)) continue;
        if (e->GetClipDistance() > 0.0f && e->GetClipDistance() < d) continue;
        TransSortEntry t;
        t.ucKind = TransSortEntry::kKind_Emitter;
        t.pOwner = static_cast<GOGameObj*>(e);
        t.fDepthKey = e->GetClipBoxCentre().Dot(forward);
        t.fDistance = d;
        queued += first->Add(t);
    }
    VK_LOG("render", "emitters: %u visible, %u queued", count, queued);
}

void GRGraphicsMgrBase::AddDome(GameObjHandle handle, unsigned priority) {
    GO3dObj* dome = R3dResolveDome(handle);
    if (!dome) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < muiDomeCount; ++i) {
        // Drops entries whose object no longer resolves, closing the gaps in place and keeping the
        // order, so they do not take up room below.
        if (!R3dResolveDome(mDomeHandles[i])) continue;
        mDomeHandles[kept] = mDomeHandles[i];
        muiDomePriorities[kept++] = muiDomePriorities[i];
    }
    muiDomeCount = kept;
    GameObjHandle handles[kMaxDomes];
    uint32_t priorities[kMaxDomes];
    unsigned n = 0, i = 0;
    // Entries of equal priority stay ahead of the new one: adding 3 to 1, 3, 3, 5 gives 1, 3, 3,
    // new, 5.
    for (; i < muiDomeCount && muiDomePriorities[i] <= priority; ++i) {
        // Skipping the old entry of the same handle means that adding a dome again moves it
        // instead of listing it twice.
        if (mDomeHandles[i] == handle) continue;
        if (n == kMaxDomes) return;
        handles[n] = mDomeHandles[i];
        priorities[n++] = muiDomePriorities[i];
    }
    // The new order is built in local arrays, so giving up on a full table leaves the registry and
    // the dome's frame unchanged, apart from the dropped dead entries.
    if (n == kMaxDomes) return;
    handles[n] = handle;
    priorities[n++] = priority;
    for (; i < muiDomeCount; ++i) {
        if (mDomeHandles[i] == handle) continue;
        if (n == kMaxDomes) return;
        handles[n] = mDomeHandles[i];
        priorities[n++] = muiDomePriorities[i];
    }
    BUFrame& f = dome->GetFrame();
    // Puts the dome's local position at the origin; UpdateFrame must follow for the change to take
    // effect.
    f.mLocalMatrix.SetRow(3, BUVector3(0.0f, 0.0f, 0.0f));
    dome->UpdateFrame();
    for (unsigned k = 0; k < n; ++k) mDomeHandles[k] = handles[k], muiDomePriorities[k] = priorities[k];
    muiDomeCount = n;
}

// Shifts the later entries down rather than swapping, to keep the priority order. One match is
// enough, since AddDome does not store a handle twice.
void GRGraphicsMgrBase::RemoveDomeWithHandle(unsigned handle) {
    for (unsigned i = 0; i < muiDomeCount; ++i) {
        if (mDomeHandles[i] != handle) continue;
        for (unsigned k = i + 1; k < muiDomeCount; ++k) {
            mDomeHandles[k - 1] = mDomeHandles[k];
            muiDomePriorities[k - 1] = muiDomePriorities[k];
        }
        --muiDomeCount;
        return;
    }
}

void GRGraphicsMgrBase::AddHaloedObj(GO3dObj* obj) {
    if (!obj || (obj->Get3dFlags() & kHaloedFlag)) return;
    const uint32_t n = mHaloedObjs.GetCount();
    // The flag is set only after the list has grown, so a failed growth leaves the object unmarked
    // and it can be added again.
    if (!mHaloedObjs.SetCount(n + 1)) return;
    mHaloedObjs[n] = obj;
    obj->Add3dFlags(kHaloedFlag);
}

void GRGraphicsMgrBase::RemoveHaloedObj(GO3dObj* obj) {
    if (!obj || !(obj->Get3dFlags() & kHaloedFlag)) return;
    obj->Remove3dFlags(kHaloedFlag);
    const uint32_t n = mHaloedObjs.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mHaloedObjs[i] != obj) continue;
        // Fills the gap with the last entry, so the list's order is not kept. If obj is the last
        // entry, this assigns it to itself.
        mHaloedObjs[i] = mHaloedObjs[n - 1];
        mHaloedObjs.SetCount(n - 1);
        return;
    }
}

// Writes the visible haloed objects to out and returns their number. No capacity is passed, so out
// must have room for every object in the haloed list.
unsigned GRGraphicsMgrBase::GetVisibleHaloedObjs(GO3dObj** out, const GRCamera* camera) const {
    if (!out || !camera || !gpClippingMgrPtr) return 0;
    const GRClipCam* clip = gpClippingMgrPtr->GetClipCam(camera->muiClipCamHandle);
    // The visibility word has 16 bits for seen and 16 for occluded, so only clip camera indices 0
    // to 15 fit. Index 3 reads bits 3 and 19.
    if (!clip || clip->muiIndex >= 16) return 0;
    const uint32_t c = clip->muiIndex;
    const float t = std::tan(camera->mfFov * 0.5f);
    const BUVector3 camPos = camera->mCameraMatrix.GetRow(3);
    unsigned n = 0;
    for (uint32_t i = 0; i < mHaloedObjs.GetCount(); ++i) {
        GO3dObj* o = mHaloedObjs[i];
        const GRClipObjEntry* e = o->GetClipEntry();
        const BUSphere S = e ? e->mSphere : BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        const BUVector3 d = camPos - S.center;
        const float clipDistance = o->GetClipDistance();
        if (clipDistance > 0.0f && std::sqrt(d.Dot(d)) * t > clipDistance) continue;
        if ((o->GetFlags() & 0x81u) != 0x81u || !e) continue;
        const bool seen = (e->uiVisibility >> c) & 1u;
        const bool occluded = (e->uiVisibility >> (c + 16)) & 1u;
        // An occluded object still counts, unless bit 0x4 of its fourth halo parameter is set.
        if (seen || (occluded && !(o->GetHaloParams()[3] & 0x4))) out[n++] = o;
    }
    return n;
}
