// Environment octree drawing for one camera: prim runs per material, instances by object with
// their distance LOD and fade, and the transparent work lists the transparency lists draw.
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Graphics/3ds/GRRenderOctree.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZResource.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {

// Draws an octree for one camera in two stages. Render uploads the buffers if needed, draws opaque
// prims and the opaque meshes of fully visible instances at once, and puts transparent or fading
// ones into mTransPrims and mTransInstances, with transparency entries that carry their index.
// RenderTransEntry later turns such an index back into a draw. Render clears both work lists at
// its start, so the entries of one call must be drawn before the next Render of the same octree.
constexpr uint32_t kOctFaceCameraFlags = 0x700000;
constexpr uint32_t kOctLitLOD = 0x1;
constexpr uint32_t kOctMeshTransparent = 0x1;
constexpr uint32_t kOctMeshLODTexture = 0x4;

// The camera's forward axis: the third row of its world matrix.
BUVector3 OctForward(const GRCamera* camera) {
    return BUVector3(camera->mCameraMatrix.m[2][0], camera->mCameraMatrix.m[2][1], camera->mCameraMatrix.m[2][2]);
}

// The camera position is not subtracted. That shifts every depth of one camera by the same amount,
// so the sort order holds, but the value is not a distance from the camera.
float OctDepth(const GRCamera* camera, const float* centre) {
    const BUVector3 f = OctForward(camera);
    return centre[0] * f.x + centre[1] * f.y + centre[2] * f.z;
}

BUMatrix OctMatrix(const float* m) {
    BUMatrix r;
    for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = m[i];
    return r;
}

// The instance's model matrix for a LOD: turned to face the camera when the LOD asks.
BUMatrix OctModel(const GRCamera* camera, const GROctreeObjInstance& in, uint32_t lodFlags) {
    // The instance's own matrix is left unchanged; a facing matrix is derived again for each draw,
    // because it depends on the camera.
    const BUMatrix m = OctMatrix(in.afMatrix);
    if (!(lodFlags & kOctFaceCameraFlags)) return m;
    BUMatrix out;
    m.GetFaceCameraMat(out, camera->mCameraMatrix, nullptr, lodFlags);
    return out;
}

// A transparency entry of this octree: prim (kind 0) or instance (kind 1) index j.
TransSortEntry OctTransEntry(uint8_t kind, GROctree* owner, float depth, uint32_t j) {
    TransSortEntry e;
    e.ucKind = kind;
    e.pOwner = owner;
    e.fDepthKey = depth;
    e.fValue = 1.0f;
    // This is a position in the work list, not in the octree's own arrays; RenderTransEntry
    // expects the same numbering.
    e.uiIndex = j;
    e.uiWord = 0;
    return e;
}

}  // namespace

bool GROctree::UploadBuffers() {
    // Drawing functions call this freely, as later calls return here. After a failure the flag is
    // still unset, so the next draw tries again.
    if (mbUploaded) return true;
    // Device memory copies of every buffer; records learn their GPU offsets.
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<std::vector<uint8_t>>& src = kind == 0 ? mVtxBuffers : mIdxBuffers;
        std::vector<GpuBuffer>& dst = kind == 0 ? mGpuVtx : mGpuIdx;
        dst.assign(src.size(), GpuBuffer());
        for (size_t i = 0; i < src.size(); ++i) {
            // An empty buffer still gets 4 bytes, so the allocation size is never 0 and a null
            // result always means failure.
            const size_t bytes = src[i].empty() ? 4 : src[i].size();
            void* p = MMGlobalAlloc(bytes, 4, kMemHeap_Device);
            if (!p) {
                VK_LOG("octree", "no device memory for a buffer of %zu bytes", bytes);
                return false;
            }
            dst[i].p = p;
            if (!src[i].empty()) std::memcpy(p, src[i].data(), src[i].size());
            platform::GpuUpdateBuffer(p, bytes);
            const uint32_t physical = platform::GetPhysicalAddress(p);
            // Offsets are relative to the base of device memory. A physical address of 0 becomes
            // offset 0 instead of wrapping below the base.
            dst[i].uiOffset = physical ? physical - platform::kDeviceMemoryPhysicalBase : 0;
        }
    }
    // The records can be resolved only now, when all buffers have their offsets. Their buffer
    // numbers index the arrays directly and must be in range.
    for (GROctreePrim& p : mPrims) {
        p.uiVtxGpu = mGpuVtx[p.uiVtxBuffer].uiOffset + p.uiVtxOffset;
        p.uiIdxGpu = mGpuIdx[p.uiIdxBuffer].uiOffset + p.uiIdxOffset;
    }
    for (GROctreeObjMesh& m : mMeshes) {
        m.uiVtxGpu = mGpuVtx[m.uiVtxBuffer].uiOffset + m.uiVtxOffset;
        m.uiIdxGpu = mGpuIdx[m.uiIdxBuffer].uiOffset + m.uiIdxOffset;
    }
    mbUploaded = true;
    return true;
}

void GROctree::SetLODTexture(const GROctreeObjInstance& inst, uint32_t lodIndex, uint32_t meshInLOD,
                             GRRenderOctreeMeshInput& in) const {
    // A mesh that uses the instance's LOD texture gets it, with its word, once it is loaded.
    const GROctreeInstLODTexture* rec = GetInstLODTexture(inst, lodIndex);
    if (!(in.pMesh->uiFlags & kOctMeshLODTexture) || !rec || mLODTextureRefs.empty()) return;
    RZResource* tex = mLODTextureRefs[uint32_t(inst.aiLODTexture[lodIndex])];
    // Until the texture is loaded, the input keeps the null texture its caller set and the mesh is
    // drawn without it.
    if (!tex || !tex->IsResLoaded(false)) return;
    in.pLODTexture = tex;
    // A record with fewer words than the LOD has meshes gives 0 for the rest.
    in.uiLODTextureWord = meshInLOD < rec->mMeshWords.size() ? rec->mMeshWords[meshInLOD] : 0;
}

void GROctree::SelectLights(GRCamera* camera, uint32_t lightMask, const float* centre, const float* half,
                            GRLightSelection& selection, bool& lit) const {
    GRCameraLights* lists = GRRenderOctree::smpfnCameraLights ? GRRenderOctree::smpfnCameraLights(camera) : nullptr;
    // lit says whether the camera has light lists at all, not whether a light was chosen. When it
    // is false the selection was not filled, and callers pass null in its place.
    lit = lists != nullptr;
    if (!lists) return;
    GRLightBox box{BUVector3(centre[0], centre[1], centre[2]), BUVector3(half[0], half[1], half[2])};
    GRLightsMgrImp::SelectLights(*lists, lightMask, GRLightsMgrImp::PointLightIntensityBox,
                                 GRLightsMgrImp::SpotLightIntensityBox, &box, &selection);
}

void GROctree::Render(GRCamera* camera, GRTransparencyList* list, GRTransparencyList* list2) {
    if (!camera) return;
    uint32_t primCount = 0, instCount = 0;
    const GROctreePrim* const* prims = nullptr;
    const GROctreeObjInstance* const* insts = nullptr;
    const GRClipCam* cam = gpClippingMgrPtr ? gpClippingMgrPtr->GetClipCam(camera->muiClipCamHandle) : nullptr;
    if (cam) {
        prims = gpClippingMgrPtr->GetVisibleEnvMeshes(cam->muiIndex, this, &primCount);
        insts = gpClippingMgrPtr->GetVisibleEnvInstances(cam->muiIndex, this, &instCount);
    }
    // Without a clip camera both counts are 0, but the call is still made because it clears the
    // work lists.
    Render(camera, prims, prims ? primCount : 0, insts, insts ? instCount : 0, list, list2);
}

void GROctree::Render(GRCamera* camera, const GROctreePrim* const* prims, uint32_t primCount,
                      const GROctreeObjInstance* const* instances, uint32_t instanceCount, GRTransparencyList* list,
                      GRTransparencyList* list2) {
    // Cleared ahead of the early returns, so indices from a previous call cannot reach old entries
    // after a call that draws nothing.
    mTransPrims.clear();
    mTransInstances.clear();
    if (!camera || (primCount == 0 && instanceCount == 0)) return;
    if (!UploadBuffers()) return;
    GRRenderer::BeginVtxAttribMaterial();
    // 1. Prims in runs of one material; a run led by a transparent prim waits for the lists.
    for (uint32_t i = 0; i < primCount;) {
        const uint32_t material = prims[i]->uiMaterial;
        // Only neighbours are joined: materials 4, 4, 7, 4 make three runs. An unsorted list
        // therefore still draws, with more calls.
        uint32_t end = i + 1;
        while (end < primCount && prims[end]->uiMaterial == material) ++end;
        const GROctreeMaterialInfo* info = GetMaterialInfo(material);
        if (material < muiMaterialsLoaded && info && (info->uiFlags & GROctreeMaterialInfo::kFlag_Enabled)) {
            if (prims[i]->uiFlags & 0x1) {
                for (uint32_t k = i; k < end; ++k) mTransPrims.push_back(prims[k]);
            } else {
                RenderPrimMeshes(camera, prims + i, end - i);
            }
        }
        i = end;
    }
    // 2. Transparent prims into the lists (the second list for second-transparency materials).
    for (uint32_t j = 0; j < mTransPrims.size(); ++j) {
        const GROctreePrim* p = mTransPrims[j];
        // Prims with no list to go to are not drawn in this call.
        GRTransparencyList* l = (GetMaterialFlags(p->uiMaterial) & 0x2) ? list2 : list;
        if (l) l->Add(OctTransEntry(TransSortEntry::kKind_OctreeEnv, this, OctDepth(camera, p->afCentre), j));
    }
    // 3. Instances in runs of one object: distance LOD and fade, opaque meshes drawn now.
    const float t = std::tan(camera->mfFov * 0.5f);
    const BUVector3 fwd = OctForward(camera);
    for (uint32_t i = 0; i < instanceCount;) {
        const uint32_t object = instances[i]->uiObject;
        uint32_t end = i + 1;
        while (end < instanceCount && instances[end]->uiObject == object) ++end;
        const GROctreeObj& obj = mObjs[object];
        for (std::vector<GROctreeObjInstance*>& s : mLODScratch) s.clear();
        for (uint32_t k = i; k < end; ++k) {
            GROctreeObjInstance& in = const_cast<GROctreeObjInstance&>(*instances[k]);
            const BUVector3 pos(in.afMatrix[12], in.afMatrix[13], in.afMatrix[14]);
            // Depth along the view, scaled by the tangent of half the field of view, so that
            // zooming in keeps finer LODs. At 90 degrees the factor is 1; where the tangent is
            // 0.5, an instance 100 away is treated as 50 away. The thresholds are squared, so d is
            // squared too.
            const float d = (pos - camera->mvPosition).Dot(fwd) * t;
            const float d2 = d * d;
            if (d2 > obj.fFarCull2 || d2 < obj.fNearCull2) continue;
            float fade = 1.0f;
            // With a fade-out start of 64 and a far cull of 100, a d2 of 82 gives 18 / 36 = 0.5.
            // Neither divisor can be 0: each branch is entered only with d2 strictly on one side
            // of its start or end and not beyond the cull limit.
            if (d2 > obj.fFadeOutStart2) fade = (obj.fFarCull2 - d2) / (obj.fFarCull2 - obj.fFadeOutStart2);
            else if (d2 < obj.fFadeInEnd2) fade = (d2 - obj.fNearCull2) / (obj.fFadeInEnd2 - obj.fNearCull2);
            // Picks the first LOD whose limit is not below d2. With limits of 100 and 400, a d2 of
            // 250 gives LOD 1, and exactly 100 still gives LOD 0.
            uint32_t lod = 0;
            while (lod < obj.uiLODCount && obj.aLODs[lod].fMaxDist2 < d2) ++lod;
            if (lod >= obj.uiLODCount) continue;  // beyond every LOD: not drawn
            // The fade is stored in the instance itself, hence the const_cast, because
            // RenderTransInstance reads it later. Another Render of the same instance overwrites
            // it.
            in.fFade = fade;
            mLODScratch[lod].push_back(&in);
        }
        for (uint32_t k = 0; k < obj.uiLODCount; ++k) {
            std::vector<GROctreeObjInstance*>& arr = mLODScratch[k];
            if (arr.empty()) continue;
            const GROctreeObjLOD& lod = obj.aLODs[k];
            // This skips fading instances; the loop below queues them, so they are drawn only
            // through the transparency list.
            RenderObjLOD(1, camera, lod, arr.data(), uint32_t(arr.size()), k);
            for (GROctreeObjInstance* in : arr) {
                if (in->fFade >= 1.0f) continue;
                in->uiRunFlags |= GROctreeObjInstance::kRun_InTransList;
                mTransInstances.push_back({in, &lod, k});
            }
            bool transparent = false;
            // One enabled transparent mesh is enough to queue the instance as a whole, with a
            // single entry for all its meshes.
            for (uint32_t m = 0; m < lod.uiMeshCount && !transparent; ++m) {
                const GROctreeObjMesh& mesh = mMeshes[lod.uiFirstMesh + m];
                const GROctreeMaterialInfo* info = GetMaterialInfo(mesh.uiMaterial);
                transparent = mesh.uiMaterial < muiMaterialsLoaded && info &&
                              (info->uiFlags & GROctreeMaterialInfo::kFlag_Enabled) && (mesh.uiFlags & kOctMeshTransparent);
            }
            if (!transparent) continue;
            for (GROctreeObjInstance* in : arr) {
                // The flag was set above for fading instances and keeps them from being queued
                // twice. RenderTransInstance clears it after drawing.
                if (in->uiRunFlags & GROctreeObjInstance::kRun_InTransList) continue;
                in->uiRunFlags |= GROctreeObjInstance::kRun_InTransList;
                mTransInstances.push_back({in, &lod, k});
            }
        }
        i = end;
    }
    // 4. Transparent and fading instances into the first list. An entry the full list drops
    // leaves its instance out of the list (its flag cleared), so it is not held for later.
    for (uint32_t j = 0; j < mTransInstances.size(); ++j) {
        GROctreeObjInstance* in = mTransInstances[j].pInstance;
        const float depth = OctDepth(camera, in->afCentre);
        const TransSortEntry e = OctTransEntry(TransSortEntry::kKind_OctreeInstance, this, depth, j);
        if (!list || !list->Add(e)) {
            in->uiRunFlags &= ~GROctreeObjInstance::kRun_InTransList;
        }
    }
    GRRenderer::EndVtxAttribMaterial();
}

void GROctree::RenderPrimMeshes(GRCamera* camera, const GROctreePrim* const* prims, uint32_t count) {
    if (!camera || count == 0 || !UploadBuffers()) return;
    // Only the first prim's material is looked up, so all prims passed must share it.
    const uint32_t material = prims[0]->uiMaterial;
    GRMaterial* mat = GetMaterial(material);
    if (!mat) return;
    GRRenderOctreePrimInput in{camera, prims, count, mat, nullptr, AnimResult(material), GRRenderOctree::CurrentContext()};
    // Unlit prims need no light selection and go out in one call. Lit ones are drawn one by one,
    // since each has its own light mask and box: five lit prims make five calls.
    if (mat->GetFlags() & kMatFlag_Unlit) {
        GRRenderOctree::RenderOctreePrim(&in);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        GRLightSelection sel{};
        bool lit = false;
        SelectLights(camera, prims[i]->uiLightMask, prims[i]->afCentre, prims[i]->afHalf, sel, lit);
        in.ppPrims = prims + i;
        in.uiCount = 1;
        // sel lives for one turn of the loop, so this pointer is valid only during the call below.
        in.pLightSelection = lit ? &sel : nullptr;
        GRRenderOctree::RenderOctreePrim(&in);
    }
}

void GROctree::RenderObjLOD(uint32_t pass, GRCamera* camera, const GROctreeObjLOD& lod,
                            GROctreeObjInstance* const* instances, uint32_t count, uint32_t lodIndex) {
    (void)pass;
    if (!camera || count == 0) return;
    std::vector<BUMatrix> models(count);
    // Built once per instance and shared by all meshes of the LOD. The vector is not resized
    // afterwards, so the addresses passed below stay valid.
    for (uint32_t i = 0; i < count; ++i) models[i] = OctModel(camera, *instances[i], lod.uiFlags);
    const uint8_t context = GRRenderOctree::CurrentContext();
    for (uint32_t m = 0; m < lod.uiMeshCount; ++m) {
        const GROctreeObjMesh& mesh = mMeshes[lod.uiFirstMesh + m];
        GRMaterial* mat = GetMaterial(mesh.uiMaterial);
        const GROctreeMaterialInfo* info = GetMaterialInfo(mesh.uiMaterial);
        if (!mat || !info || !(info->uiFlags & GROctreeMaterialInfo::kFlag_Enabled)) continue;
        if (mesh.uiFlags & kOctMeshTransparent) continue;
        for (uint32_t i = 0; i < count; ++i) {
            GROctreeObjInstance& inst = *instances[i];
            // A fading instance is left out here even for its opaque meshes, which must blend
            // along with the rest.
            if (inst.fFade < 1.0f) continue;
            GRLightSelection sel{};
            bool lit = false;
            if (lod.uiFlags & kOctLitLOD) SelectLights(camera, inst.uiLightMask, inst.afCentre, inst.afHalf, sel, lit);
            GRRenderOctreeMeshInput in{camera, &mesh, &models[i], mat, lit ? &sel : nullptr, AnimResult(mesh.uiMaterial),
                                       context, 0, nullptr, 0};
            SetLODTexture(inst, lodIndex, m, in);
            GRRenderOctree::RenderOctreeMesh(&in);
        }
    }
}

void GROctree::RenderTransInstance(uint32_t pass, GRCamera* camera, const GROctreeObjLOD& lod,
                                   GROctreeObjInstance& inst, bool depthPrePass, uint32_t lodIndex) {
    (void)pass;
    if (!camera || !UploadBuffers()) return;
    GRLightSelection sel{};
    bool lit = false;
    if (lod.uiFlags & kOctLitLOD) SelectLights(camera, inst.uiLightMask, inst.afCentre, inst.afHalf, sel, lit);
    const BUMatrix model = OctModel(camera, inst, lod.uiFlags);
    // The first round draws in the flat-colour context, without lights or LOD texture, before any
    // colour draw of this instance. Non-transparent meshes join it only while the instance fades,
    // and opaque blend modes are left out.
    if (depthPrePass) {
        for (uint32_t m = 0; m < lod.uiMeshCount; ++m) {
            const GROctreeObjMesh& mesh = mMeshes[lod.uiFirstMesh + m];
            GRMaterial* mat = GetMaterial(mesh.uiMaterial);
            const GROctreeMaterialInfo* info = GetMaterialInfo(mesh.uiMaterial);
            if (!mat || !info || !(info->uiFlags & GROctreeMaterialInfo::kFlag_Enabled)) continue;
            if (!(mesh.uiFlags & kOctMeshTransparent) && inst.fFade >= 1.0f) continue;
            if (mat->GetBlendMode() == kBlend_Opaque) continue;
            GRRenderOctreeMeshInput in{camera, &mesh, &model, mat, nullptr, AnimResult(mesh.uiMaterial),
                                       kMatContext_FlatColour, 1, nullptr, 0};
            GRRenderOctree::RenderOctreeMesh(&in);
        }
    }
    const uint8_t context = GRRenderOctree::CurrentContext();
    // There is no transparency test here: opaque meshes of a fading instance were skipped by
    // RenderObjLOD, and this is where they get drawn.
    for (uint32_t m = 0; m < lod.uiMeshCount; ++m) {
        const GROctreeObjMesh& mesh = mMeshes[lod.uiFirstMesh + m];
        GRMaterial* mat = GetMaterial(mesh.uiMaterial);
        const GROctreeMaterialInfo* info = GetMaterialInfo(mesh.uiMaterial);
        if (!mat || !info || !(info->uiFlags & GROctreeMaterialInfo::kFlag_Enabled)) continue;
        GRRenderOctreeMeshInput in{camera, &mesh, &model, mat, lit ? &sel : nullptr, AnimResult(mesh.uiMaterial),
                                   context, 0, nullptr, 0};
        SetLODTexture(inst, lodIndex, m, in);
        GRRenderOctree::RenderOctreeMesh(&in);
    }
    // Cleared once drawn, so that the next Render can queue the instance again.
    inst.uiRunFlags &= ~GROctreeObjInstance::kRun_InTransList;
}

// Type 0 indexes the prims and type 1 the instances; any other type or an index out of range gives
// false. True means the entry exists, not that something was drawn, since the draw can still
// return early, for instance on a missing material. Instance entries hold pointers to an instance
// and its LOD, so those arrays must not move between Render and this call.
bool GROctree::RenderTransEntry(GRCamera* camera, uint32_t type, uint32_t index) {
    if (type == 0) {
        if (index >= mTransPrims.size()) return false;
        RenderPrimMeshes(camera, &mTransPrims[index], 1);
        return true;
    }
    if (type != 1 || index >= mTransInstances.size()) return false;
    const TransInstance& t = mTransInstances[index];
    RenderTransInstance(2, camera, *t.pLOD, *t.pInstance, true, t.uiLOD);
    return true;
}
