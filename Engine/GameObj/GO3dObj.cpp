// 3D objects: per-object data from the geometry and hierarchy, instancing, copies, children on
// bones and destruction.
#include "Engine/GameObj/GO3dObj.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

// Builds, shares and tears down the data behind 3D objects. An object either owns a source record,
// with one memory block for its geometry and one for its hierarchy, or is an instance that points
// at another object's record and sits on that object's instance list. AllocateGeometryHierarchy
// builds owned data, while InstanciateFrom and Uninstanciate move an object between the two
// states. The record's instance count guards the owner against deletion, so it has to change
// together with the list. Children on bones may point into the frame array, so they are parked
// before it is rebuilt and hung up again afterwards.
BU_POOLED_CLASS_DEFINE(GO3dObj, 16);

// Marker addresses, never dereferenced: they let a caller say "keep what is there" while nullptr
// still means "no resource". AllocateGeometryHierarchy swaps them for the current resource before
// anything else uses them.
RZGeometry* const GO3dObj::kKeepGeometry = reinterpret_cast<RZGeometry*>(~uintptr_t(0));
RZHierarchy* const GO3dObj::kKeepHierarchy = reinterpret_cast<RZHierarchy*>(~uintptr_t(0));

namespace {

constexpr uint32_t kMaxPackages = 4096;
// A bone frame on the console: two matrices and two 32-bit links.
constexpr size_t kFrameBytes32 = 136;
constexpr size_t kSkinningBytes = 48;  // three rows of four floats per bone

// Rounds up to a multiple of 16: 20 + 15 is 35, and clearing the low four bits gives 32. A
// multiple of 16 stays as it is.
size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

// Offsets of the geometry block's parts for a pointer size (4 for the documented layout).
struct GeometryLayout {
    // An absent part still has an offset here, either 0 or that of the part after it, so its
    // presence has to be judged from morphs or the static flag, not from the offset.
    size_t morphWeights = 0, materialInfos = 0, frameStamps = 0, lodWords = 0, cubeMaps = 0;
    size_t morphBuffers = 0, morphTables = 0, morphBytes = 0, total = 0;
    bool morphs = false;
};

// Moves one running offset through the block, so the order of the steps is the layout. With 8-byte
// pointers, 2 materials, 1 LOD, 3 morph targets and a non-static hierarchy: weights at 0, material
// infos at 16, frame stamp at 32, LOD word at 36, cube maps at 40 to 56, rounded to 64, then morph
// buffers at 64, tables at 72, byte counts at 80, total 84.
GeometryLayout LayoutGeometry(const RZGeometry* g, bool staticHierarchy, size_t ptr) {
    GeometryLayout l;
    if (!g) return l;
    const size_t m = g->GetMaterialCount(), lods = g->GetLODCount(), t = g->GetMorphTargetCount();
    l.morphs = t != 0 && !staticHierarchy;
    size_t o = 0;
    l.morphWeights = o;
    if (l.morphs) o += Align16(4 * t);
    l.materialInfos = o;
    o += ptr * m;
    l.frameStamps = o;
    if (l.morphs) o += 4 * lods;
    l.lodWords = o;
    if (!staticHierarchy) o += 4 * lods;
    l.cubeMaps = o;
    o += ptr * m;
    o = Align16(o);
    if (l.morphs) {
        l.morphBuffers = o;
        o += ptr * lods;
        l.morphTables = o;
        o += ptr * lods;
        l.morphBytes = o;
        o += 4 * lods;
    }
    l.total = o;
    return l;
}

// A static hierarchy supplies its own frames, so it needs no frame bytes in the block and its
// skinning matrices start at offset 0. Otherwise 3 bones of 136 bytes take 408, rounded to 416.
size_t HierarchyFramesBytes(const RZHierarchy* h, size_t frameBytes) {
    return h && !h->IsStatic() ? Align16(h->GetBoneCount() * frameBytes) : 0;
}

// Skinning rows follow the rounded frames: the same 3 bones add 144 bytes, for 560 in all.
size_t HierarchyBytes(const RZHierarchy* h, size_t frameBytes) {
    return h ? HierarchyFramesBytes(h, frameBytes) + h->GetBoneCount() * kSkinningBytes : 0;
}

// The record an instance answers for per-object operations: no resources, no data.
GO3dObjSourceInfo& DefaultSourceInfo() {
    // GetSourceInfo hands this one record to every instance, so a write through it would show in
    // all of them. SetShadowSourceParams compares against its address and backs out before
    // writing.
    static GO3dObjSourceInfo sDefault;
    return sDefault;
}

// Gives back the reference held through pTexture and clears pointer and handle, so a second call
// releases nothing.
void ReleaseShadowTexture(GOShadowSourceParams& s) {
    if (s.pTexture) s.pTexture->Release();
    s.pTexture = nullptr;
    s.hTexture = kInvalidResourceHandle;
}

}  // namespace

BU_POOLED_CLASS_DEFINE(GO3dObjSourceInfo, 16);

void GO3dObjSourceInfo::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // Holds the pool's result, so a failed start is tried again on the next call.
    sbDone = sPool.StaticInit(256, 16);
}

// Copies tuning values only. Geometry, hierarchy, blocks and instance count stay those of this
// record, which is why Uninstanciate and GO3dObj::Copy build the data first and call this
// afterwards.
void GO3dObjSourceInfo::Copy(const GO3dObjSourceInfo& source) {
    if (&source == this) return;
    mUpdateFrequency = source.mUpdateFrequency;
    // The old texture must be released before the assignment overwrites its pointer, and the
    // copied pointer then needs a reference of its own because both records will release it. If
    // both already share one texture, the source's reference keeps it alive in between.
    ReleaseShadowTexture(mShadow);
    mShadow = source.mShadow;
    if (mShadow.pTexture) mShadow.pTexture->Get();
    std::memcpy(afExtraValues, source.afExtraValues, sizeof afExtraValues);
    fAnimDistance = source.fAnimDistance;
    std::memcpy(afLODOverrides, source.afLODOverrides, sizeof afLODOverrides);
    // The copy starts with the original's delays and waits for them before its first update.
    mUpdateFrequency.mfElapsed = 0.0f;
    mUpdateFrequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
}

void GO3dObj::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    sbDone = sPool.StaticInit(512, 16);
    GO3dObjSourceInfo::StaticInit();
    MaterialInfo::StaticInit();
}

GO3dObj::GO3dObj(uint32_t identifier)
    : GOGameObj(identifier, kGOType_3dObj),
      mui3dFlags(0),
      mfOpacity(1.0f),
      mfSoftBodyInterpolation(1.0f),
      mfFadeDistance(0.0f),
      mfClipDistance(FLT_MAX),
      mfSecondFadeStart(FLT_MAX),
      mfSecondFadeEnd(FLT_MAX),
      mpInstanceSource(nullptr),
      mpFirstInstance(nullptr),
      mpNextInstance(nullptr),
      musCubeMapCount(0),
      musCurrentLOD(0),
      mpOwnSourceInfo(nullptr),
      mpRunTimeSourceInfo(nullptr),
      maucHalo{},
      mfHaloIntensity(0.0f),
      maucMaterialColour{},
      miTrailSlot(-1),
      muiLightMask(0),
      mpfColorKeys(nullptr),
      musDomeIndex(0) {
    mShadow.mpOwner = this;
}

// The two kinds of object part ways here: an instance only leaves its source's list, while an
// owner first cuts off the instances still sharing its record and then frees that record.
GO3dObj::~GO3dObj() {
    if (gpGameObjMgrPtr) gpGameObjMgrPtr->RemovePostPhysicAnim(this);
    DeleteLogic();
    AdoptAnimHandler(nullptr);
    Unlink();
    if (mui3dFlags & k3dFlag_Instance) {
        // The source can already be null if its owner went first, since the owner's branch below
        // clears it. During a scene deletion the count is left alone.
        if (!(mui3dFlags & k3dFlag_SceneDeletion) && mpInstanceSource && mpInstanceSource->mpOwnSourceInfo) {
            --mpInstanceSource->mpOwnSourceInfo->uiInstanceCount;
        }
        UnlinkFromSource();
    } else {
        if (mpFirstInstance) {
            // Deleted while instances share the data (a whole-scene deletion in any order): they
            // are left without data rather than pointing at freed memory.
            VK_LOG("gameobj", "3D object %08X deleted with instances still sharing its data", muiConstructorId);
            // Clearing the source pointer also prepares each instance's own destructor: it finds
            // no source, so it neither lowers a count nor walks a list in freed memory.
            while (GO3dObj* inst = mpFirstInstance) {
                mpFirstInstance = inst->mpNextInstance;
                inst->mpNextInstance = nullptr;
                inst->mpInstanceSource = nullptr;
                inst->mpRunTimeSourceInfo = nullptr;
            }
        }
        ReleaseOwnData();
    }
    FreeTrails();
    FreeShadowData();
    delete[] mpfColorKeys;
    mpfColorKeys = nullptr;
    delete[] mpScreenspace;
    delete[] mppCubeMapInstances;
    UnregisterClipping();
    if (mbClipRegistered) SetClipState(0, FLT_MAX, false);
}

// Pushes at the head, so the newest instance comes first. The instance count is not touched here;
// InstanciateFrom raises it beside this call.
void GO3dObj::LinkToSource(GO3dObj* source) {
    mpInstanceSource = source;
    mpNextInstance = source->mpFirstInstance;
    source->mpFirstInstance = this;
}

// Walks the links rather than the objects, so the head needs no special case: in A, B, C, removing
// B stops at A's mpNextInstance and sets it to C. Callers that lower the source's count through
// mpInstanceSource must do so first, because it is null afterwards.
void GO3dObj::UnlinkFromSource() {
    if (!mpInstanceSource) return;
    GO3dObj** link = &mpInstanceSource->mpFirstInstance;
    while (*link && *link != this) link = &(*link)->mpNextInstance;
    if (*link) *link = mpNextInstance;
    mpNextInstance = nullptr;
    mpInstanceSource = nullptr;
}

// Geometry and hierarchy go before the record because both free routines find their data through
// mpOwnSourceInfo.
void GO3dObj::ReleaseOwnData() {
    if (!mpOwnSourceInfo) return;
    ReleaseShadowTexture(mpOwnSourceInfo->mShadow);
    GeometryFree();
    HierarchyFree();
    delete mpOwnSourceInfo;
    mpOwnSourceInfo = nullptr;
    // An owner's run-time pointer refers to the record just deleted, so it is cleared; an
    // instance's pointer belongs to another object and stays.
    if (mpRunTimeSourceInfo && !(mui3dFlags & k3dFlag_Instance)) mpRunTimeSourceInfo = nullptr;
}

// The result is null for an owner without data. An instance gets the blank record rather than its
// source's, so per-object writes do not reach the shared data.
GO3dObjSourceInfo* GO3dObj::GetSourceInfo() {
    if (mui3dFlags & k3dFlag_Instance) return &DefaultSourceInfo();
    return mpOwnSourceInfo;
}

// Runs the same layout code for 4-byte and host pointers, so the two sets of sizes cannot drift
// apart. A null resource counts as 0 bytes.
GO3dObjBlockSizes GO3dObj::BlockSizes(const RZGeometry* geometry, const RZHierarchy* hierarchy) {
    const bool isStatic = hierarchy && hierarchy->IsStatic();
    GO3dObjBlockSizes s;
    s.uiGeometry32 = uint32_t(LayoutGeometry(geometry, isStatic, 4).total);
    s.uiGeometryHost = uint32_t(LayoutGeometry(geometry, isStatic, sizeof(void*)).total);
    s.uiHierarchy32 = uint32_t(HierarchyBytes(hierarchy, kFrameBytes32));
    s.uiHierarchyHost = uint32_t(HierarchyBytes(hierarchy, sizeof(BUFrame)));
    return s;
}

// Turns a frame pointer into a bone number by subtraction: a child hung on oldFrames + 5 is stored
// as bone 5. It then hangs on the object's own frame, so HierarchyFree does not take it for a bone
// child and make it leave. This has to run while the old hierarchy is still held, since the bone
// count bounds the range test.
void GO3dObj::DetachBoneChildren(BUFrame* oldFrames) {
    const uint32_t n = mpOwnSourceInfo && mpOwnSourceInfo->pHierarchy ? mpOwnSourceInfo->pHierarchy->GetBoneCount() : 0;
    for (GOGameObj* c = mpFirstChild; c; c = c->GetNextSibling()) {
        BUFrame* f = c->GetFrame().mpParent;
        if (f == &mFrame || !f || !oldFrames || f < oldFrames || f >= oldFrames + n) continue;
        c->SetBoneIndex(uint8_t(f - oldFrames));
        c->GetFrame().mpParent = &mFrame;
    }
}

// The second half of DetachBoneChildren, run once the new frames exist. With no hierarchy the bone
// count is 0, so every child that remembers a bone leaves.
void GO3dObj::ReattachBoneChildren() {
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    RZHierarchy* h = info ? info->pHierarchy : nullptr;
    const uint32_t n = h ? h->GetBoneCount() : 0;
    const bool ownFrames = h && !h->IsStatic() && info->pFrames;
    for (GOGameObj* c = mpFirstChild; c;) {
        // Read before LeaveParent can take the child out of the sibling list.
        GOGameObj* next = c->GetNextSibling();
        const uint8_t bone = c->GetBoneIndex();
        if (bone != kNoBone) {
            if (bone >= n) {
                // No bone of that index any more: the child stays where it is, on its own.
                c->LeaveParent();
            } else if (ownFrames) {
                // With frames of its own the object links a child by pointer, so the remembered
                // index is cleared; in the other branch the index remains the link.
                c->SetBoneIndex(kNoBone);
                c->GetFrame().mpParent = &info->pFrames[bone];
                c->UpdateFrame();
            } else {
                c->UpdateFrame();
            }
        }
        c = next;
    }
}

// The order matters: resolve the keep markers, park bone children, hold the new resources, free
// the old blocks, build the new ones, hang the children up again. An instance is refused
// unchanged. A failure after the old data is freed leaves the object without geometry or
// hierarchy, even one it was asked to keep.
bool GO3dObj::AllocateGeometryHierarchy(RZGeometry* geometry, RZHierarchy* hierarchy) {
    if (mui3dFlags & k3dFlag_Instance) return false;
    RZGeometry* currentGeometry = mpOwnSourceInfo ? mpOwnSourceInfo->pGeometry : nullptr;
    RZHierarchy* currentHierarchy = mpOwnSourceInfo ? mpOwnSourceInfo->pHierarchy : nullptr;
    // A kept geometry still has its block freed and built again, so morph weights and material
    // infos start over at zero. A kept hierarchy leaves its block and frames untouched.
    if (geometry == kKeepGeometry) geometry = currentGeometry;
    bool keepHierarchy = false;
    if (hierarchy == kKeepHierarchy) {
        hierarchy = currentHierarchy;
        // Without a record there is no hierarchy to keep, and hierarchy is then null as well.
        keepHierarchy = mpOwnSourceInfo != nullptr;
    }
    // Children hung on the old bone frames remember their bone while the frames are rebuilt.
    if (mpOwnSourceInfo && !keepHierarchy && mpOwnSourceInfo->pFrames && currentHierarchy && !currentHierarchy->IsStatic())
        DetachBoneChildren(mpOwnSourceInfo->pFrames);
    if (hierarchy && hierarchy->IsStatic()) mui3dFlags |= k3dFlag_StaticHierarchy;
    else mui3dFlags &= ~uint32_t(k3dFlag_StaticHierarchy);
    // The new resources are held before the old references go, so a resource kept across the
    // call never drops to no reference.
    if (geometry) geometry->Get();
    if (hierarchy && !keepHierarchy) hierarchy->Get();
    GeometryFree();
    if (!keepHierarchy) HierarchyFree();
    if (!mpOwnSourceInfo) {
        mpOwnSourceInfo = new GO3dObjSourceInfo;
        if (!mpOwnSourceInfo) {
            VK_LOG("gameobj", "3D object %08X: no memory for its source info", muiConstructorId);
            // No record exists to own the references taken above, so they are given back here.
            if (geometry) geometry->Release();
            if (hierarchy && !keepHierarchy) hierarchy->Release();
            mpRunTimeSourceInfo = nullptr;
            return false;
        }
    }
    GO3dObjSourceInfo& info = *mpOwnSourceInfo;
    mpRunTimeSourceInfo = mpOwnSourceInfo;
    const bool isStatic = (mui3dFlags & k3dFlag_StaticHierarchy) != 0;
    bool ok = true;
    if (geometry) {
        const GeometryLayout l = LayoutGeometry(geometry, isStatic, sizeof(void*));
        // An empty layout still asks for 16 bytes, so a null block can only mean that the
        // allocation failed.
        uint8_t* block = static_cast<uint8_t*>(MMGlobalAlloc(l.total ? l.total : 16, 32, kMemHeap_Current));
        if (!block) {
            VK_LOG("gameobj", "3D object %08X: no memory for a geometry block of %zu bytes", muiConstructorId, l.total);
            geometry->Release();
            ok = false;
        } else {
            // Zero fill makes the pointer slots null and the weights 0 before anything reads them.
            std::memset(block, 0, l.total ? l.total : 16);
            info.pGeometryBlock = block;
            info.uiGeometryBlockSize = uint32_t(l.total);
            info.pfMorphWeights = l.morphs ? reinterpret_cast<float*>(block + l.morphWeights) : nullptr;
            info.ppMaterialInfos = reinterpret_cast<void**>(block + l.materialInfos);
            info.puiMorphFrameStamps = l.morphs ? reinterpret_cast<uint32_t*>(block + l.frameStamps) : nullptr;
            info.puiLODWords = isStatic ? nullptr : reinterpret_cast<uint32_t*>(block + l.lodWords);
            info.ppCubeMapList = reinterpret_cast<void**>(block + l.cubeMaps);
            info.ppMorphVertexBuffers = l.morphs ? reinterpret_cast<void**>(block + l.morphBuffers) : nullptr;
            info.ppMorphOffsetTables = l.morphs ? reinterpret_cast<int32_t**>(block + l.morphTables) : nullptr;
            info.puiMorphVertexBytes = l.morphs ? reinterpret_cast<uint32_t*>(block + l.morphBytes) : nullptr;
            info.pGeometry = geometry;
            // These bits described the geometry just replaced. Only k3dFlag_SignedMaterial is
            // worked out again here, from bit 31 of the materials' flags.
            mui3dFlags &= ~uint32_t(k3dFlag_SignedMaterial | k3dFlag_Cleared400000 | k3dFlag_SecondFade);
            const uint32_t m = geometry->GetMaterialCount();
            for (uint32_t i = 0; i < m; ++i) {
                const GRMaterial& mat = geometry->GetMaterials()[i];
                if (mat.GetFlags() & 0x80000000u) {
                    mui3dFlags |= k3dFlag_SignedMaterial;
                    break;
                }
            }
            for (uint32_t i = 0; i < m; ++i) {
                const GRMaterial& mat = geometry->GetMaterials()[i];
                if ((mat.GetFlags2() & 0x8) && !mpfColorKeys) MakeColorKeys();
                if (mat.GetAnimationCount() != 0 || (mat.GetFlags() & 0x2000)) {
                    // Made at the first hit and sized for all materials, so the count cannot run
                    // past it: with materials 0 and 3 of 5 animated it holds 0, 3 and the count is
                    // 2. If the allocation fails the count stays 0 and the build goes on.
                    if (!info.puiAnimatedMaterials) info.puiAnimatedMaterials = new (std::nothrow) uint32_t[m];
                    if (info.puiAnimatedMaterials) info.puiAnimatedMaterials[info.uiAnimatedMaterialCount++] = i;
                }
            }
        }
    }
    if (!keepHierarchy && hierarchy) {
        const size_t framesBytes = HierarchyFramesBytes(hierarchy, sizeof(BUFrame));
        const size_t total = HierarchyBytes(hierarchy, sizeof(BUFrame));
        uint8_t* block = static_cast<uint8_t*>(MMGlobalAlloc(total ? total : 16, 32, kMemHeap_Current));
        BUFrame* frames = nullptr;
        if (block) {
            std::memset(block, 0, total ? total : 16);
            // Static frames belong to the hierarchy; the block then holds skinning matrices alone.
            frames = isStatic ? hierarchy->GetStaticFrames() : reinterpret_cast<BUFrame*>(block);
        }
        if (!block || !frames) {
            VK_LOG("gameobj", "3D object %08X: no memory for a hierarchy block of %zu bytes", muiConstructorId, total);
            MMGlobalFree(block);
            hierarchy->Release();
            ok = false;
        } else {
            const uint32_t n = hierarchy->GetBoneCount();
            if (!isStatic) {
                for (uint32_t i = 0; i < n; ++i) {
                    // The block is raw memory, so each frame is constructed in place before
                    // InitFrames links it.
                    new (&frames[i]) BUFrame();
                    frames[i].mMatrix.SetIdentity();
                    frames[i].mLocalMatrix.SetIdentity();
                }
                hierarchy->InitFrames(frames, &mFrame);
                // The bind pose in model space until an animation moves the bones.
                for (uint32_t i = 0; i < n; ++i) {
                    BUFrame& f = frames[i];
                    if (f.mpParent == &mFrame) f.mMatrix = f.mLocalMatrix;
                    else f.mLocalMatrix.Multiply(f.mMatrix, f.mpParent->mMatrix);
                }
            }
            info.pHierarchyBlock = block;
            info.uiHierarchyBlockSize = uint32_t(total);
            info.pFrames = frames;
            info.pfSkinningMatrices = reinterpret_cast<float*>(block + framesBytes);
            info.pHierarchy = hierarchy;
        }
    }
    // Runs after a failure too. If the hierarchy was not built, the parked children leave; if only
    // the geometry failed, they go back on the new frames and HierarchyFree below makes them
    // leave.
    ReattachBoneChildren();
    // Morph targets and bones of its own give the object an animation to advance.
    if (ok && ((info.pGeometry && info.pGeometry->GetMorphTargetCount()) || (info.pHierarchy && !isStatic)))
        mbAnimated = true;
    if (ok) MaterialAnimAutoPlay();
    if (!ok) {
        // A half-built record would leave drawing reading missing blocks: nothing is kept.
        GeometryFree();
        HierarchyFree();
    }
    return ok;
}

// Material infos are freed while the geometry and the block holding their pointers are still in
// place. Every pointer into the block is then cleared along with it, so a repeated call finds
// nothing left to release.
void GO3dObj::GeometryFree() {
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if (!info) return;
    FreeMaterialInfos(*info);
    if (info->pGeometry) {
        delete[] info->puiAnimatedMaterials;
        info->puiAnimatedMaterials = nullptr;
        info->uiAnimatedMaterialCount = 0;
        info->pGeometry->Release();
        info->pGeometry = nullptr;
    }
    mbMorphBuffersSet = false;
    info->pfMorphWeights = nullptr;
    info->ppMaterialInfos = nullptr;
    info->puiMorphFrameStamps = nullptr;
    info->puiLODWords = nullptr;
    info->ppCubeMapList = nullptr;
    info->ppMorphVertexBuffers = nullptr;
    info->ppMorphOffsetTables = nullptr;
    info->puiMorphVertexBytes = nullptr;
    MMGlobalFree(info->pGeometryBlock);
    info->pGeometryBlock = nullptr;
    info->uiGeometryBlockSize = 0;
}

void GO3dObj::HierarchyFree() {
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if (!info) return;
    if (info->pHierarchy) {
        if (!info->pHierarchy->IsStatic() && info->pFrames) {
            const uint32_t n = info->pHierarchy->GetBoneCount();
            // Root bones, those with a negative parent index, hang on the object's own frame; that
            // link is cut before the frames are given up.
            for (uint32_t i = 0; i < n; ++i) {
                if (info->pHierarchy->GetBones()[i].iParent < 0) info->pFrames[i].mpParent = nullptr;
            }
            // A child still hung on a bone frame would point into freed memory, so it leaves.
            // Children parked by DetachBoneChildren hang on mFrame and are passed over.
            for (GOGameObj* c = mpFirstChild; c;) {
                GOGameObj* next = c->GetNextSibling();
                if (c->GetFrame().mpParent != &mFrame && c->GetFrame().mpParent) c->LeaveParent();
                c = next;
            }
        }
        info->pHierarchy->Release();
        info->pHierarchy = nullptr;
    }
    info->pFrames = nullptr;
    info->pfSkinningMatrices = nullptr;
    MMGlobalFree(info->pHierarchyBlock);
    info->pHierarchyBlock = nullptr;
    info->uiHierarchyBlockSize = 0;
}

// Overwrites the pointer without freeing an earlier array, so callers test for null first. A
// rand() result of 2^30 gives 0.5. If memory runs out the pointer stays null.
void GO3dObj::MakeColorKeys() {
    mpfColorKeys = new (std::nothrow) float[16];
    if (!mpfColorKeys) return;
    for (int i = 0; i < 16; ++i) mpfColorKeys[i] = float(std::rand()) * 4.656612873077393e-10f;  // rand() x 2^-31
}

bool GO3dObj::InstanciateFrom(GO3dObj* source) {
    // An instance has no data of its own: the data comes from the object it was made from.
    while (source && (source->mui3dFlags & k3dFlag_Instance)) source = source->mpInstanceSource;
    // The walk above collapses chains: made from B, which is an instance of A, this object links
    // straight to A. The checks come before any change, so a refusal leaves the object as it was.
    if (!source || source == this || !source->mpOwnSourceInfo) {
        VK_LOG("gameobj", "3D object %08X: no instance source with data", muiConstructorId);
        return false;
    }
    if (mui3dFlags & k3dFlag_Instance) {
        // Lowered while the source pointer is still set, since UnlinkFromSource clears it.
        if (mpInstanceSource && mpInstanceSource->mpOwnSourceInfo) --mpInstanceSource->mpOwnSourceInfo->uiInstanceCount;
        UnlinkFromSource();
    } else {
        ReleaseOwnData();
    }
    FreeTrails();
    source->SetAsInstanceSource();
    // Count and list are kept separately: CanBeDeleted reads the count, the destructor walks the
    // list, so both have to be updated here.
    ++source->mpOwnSourceInfo->uiInstanceCount;
    mui3dFlags |= k3dFlag_Instance;
    mpRunTimeSourceInfo = source->mpOwnSourceInfo;
    musCubeMapCount = 0;
    LinkToSource(source);
    muiConstructorId = source->muiConstructorId;
    mhCopiedFrom = source->GetHandle();
    if (source->mpfColorKeys && !mpfColorKeys) MakeColorKeys();
    AddMotionTrails(0, nullptr, source);
    return true;
}

// The resources are fetched before the run-time pointer is cleared, and the instance flag goes
// before AllocateGeometryHierarchy, which refuses instances. The source stays linked to the end
// because its tuning values and trails are copied in between.
void GO3dObj::Uninstanciate() {
    if (!(mui3dFlags & k3dFlag_Instance)) return;
    GO3dObj* source = mpInstanceSource;
    RZGeometry* geometry = GetGeometry();
    RZHierarchy* hierarchy = GetHierarchy();
    musCubeMapCount = 0;
    mui3dFlags &= ~uint32_t(k3dFlag_Instance);
    mpRunTimeSourceInfo = nullptr;
    AllocateGeometryHierarchy(geometry, hierarchy);
    if (source && source->mpOwnSourceInfo && mpOwnSourceInfo) {
        mpOwnSourceInfo->Copy(*source->mpOwnSourceInfo);
        mpOwnSourceInfo->uiInstanceCount = 0;
    }
    FreeTrails();
    if (source) {
        AddMotionTrails(0, nullptr, source);
        if (source->mpOwnSourceInfo) --source->mpOwnSourceInfo->uiInstanceCount;
    }
    UnlinkFromSource();
}

// Builds the 3D part of the copy, then passes it to GOGameObj::Copy for the rest. Package numbers
// up to 4095 are accepted. With instance set the copy shares the root's record; otherwise it holds
// the same resources but gets blocks of its own.
GOGameObj* GO3dObj::Copy(void* logicCopyContext, bool instance, unsigned package, GOGameObj*) {
    if (package >= kMaxPackages) {
        VK_LOG("gameobj", "3D object %08X: copy for package %u refused (at most %u packages)", muiConstructorId, package,
               kMaxPackages);
        return nullptr;
    }
    GO3dObj* copy = new GO3dObj(muiConstructorId);
    if (!copy) {
        VK_LOG("gameobj", "3D object %08X: no memory for a copy", muiConstructorId);
        return nullptr;
    }
    if (instance) {
        GO3dObj* root = this;
        while ((root->mui3dFlags & k3dFlag_Instance) && root->mpInstanceSource) root = root->mpInstanceSource;
        if (!root->mpOwnSourceInfo || !copy->InstanciateFrom(root)) {
            VK_LOG("gameobj", "3D object %08X: instance copy without source data", muiConstructorId);
            delete copy;
            return nullptr;
        }
        // InstanciateFrom took its trails from the root. They are dropped so that the step further
        // down can take them from this object, if it has a trail slot.
        copy->FreeTrails();
    } else {
        copy->SetPackageIndex(uint16_t(package));
        if ((GetGeometry() || GetHierarchy()) && !copy->AllocateGeometryHierarchy(GetGeometry(), GetHierarchy())) {
            delete copy;
            return nullptr;
        }
        // Reads the run-time record, not the owned one, so a full copy of an instance receives its
        // source's values.
        if (mpRunTimeSourceInfo && copy->mpOwnSourceInfo) copy->mpOwnSourceInfo->Copy(*mpRunTimeSourceInfo);
    }
    copy->GetHandle();
    copy->muiLightMask = muiLightMask;
    copy->mfClipDistance = mfClipDistance;
    copy->mfFadeDistance = mfFadeDistance;
    std::memcpy(copy->maucHalo, maucHalo, sizeof maucHalo);
    copy->mfHaloIntensity = mfHaloIntensity;
    std::memcpy(copy->maucMaterialColour, maucMaterialColour, sizeof maucMaterialColour);
    copy->mfOpacity = mfOpacity;
    copy->mfSecondFadeStart = mfSecondFadeStart;
    copy->mfSecondFadeEnd = mfSecondFadeEnd;
    copy->SetRenderCamMask(GetRenderCamMask());
    if (mpfColorKeys && !copy->mpfColorKeys) copy->MakeColorKeys();
    // ORed in, so flags the copy set for itself above, such as the instance bit, survive.
    copy->mui3dFlags |= mui3dFlags & k3dFlag_CopyMask;
    if (miTrailSlot >= 0) copy->AddMotionTrails(0, nullptr, this);
    copy->musDomeIndex = musDomeIndex;
    return GOGameObj::Copy(logicCopyContext, instance, package, copy);
}

// Holds back only an owner whose record is still in use. With three instances it has to wait until
// all three have gone or been given data of their own.
bool GO3dObj::CanBeDeleted() const {
    if (!GOGameObj::CanBeDeleted()) return false;
    return (mui3dFlags & k3dFlag_Instance) || !mpOwnSourceInfo || mpOwnSourceInfo->uiInstanceCount == 0;
}

void GO3dObj::Register() {
    GOGameObj::Register();
    RegisterClipping();
    MaterialAnimAutoPlay();
    // Light-shadow casters and shadow receivers as the source info's shadow flags ask.
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    // The run-time record is used, so an instance registers as its source's flags ask.
    if (info && gpGraphicsMgrPtr) {
        if (info->mShadow.uiFlags & 0x1000u) {
            if (GRLightShadowsMgrBC* m = gpGraphicsMgrPtr->GetLightShadowsMgr()) m->AddCaster(this);
        }
        if (info->mShadow.uiFlags & 0x2u) {
            if (GR3dObjShadowsMgrBC* m = gpGraphicsMgrPtr->GetShadowsMgr()) m->AddReceiver(this);
        }
    }
}

void GO3dObj::Unregister() {
    GOGameObj::Unregister();
    UnregisterClipping();
    if (gpGraphicsMgrPtr) {
        // Both removals ignore the shadow flags, since SetShadowSourceParams may have replaced
        // them after Register.
        if (GR3dObjShadowsMgrBC* m = gpGraphicsMgrPtr->GetShadowsMgr()) m->RemoveReceiver(this);
        if (GRLightShadowsMgrBC* m = gpGraphicsMgrPtr->GetLightShadowsMgr()) m->RemoveCaster(this);
    }
}

// Covers both ways a child can hang on a bone: the stored index is tried first, then the frames
// are searched for the child's parent pointer. A child on the object's own frame matches neither
// and gives kNoBone.
unsigned GO3dObj::GetChildBone(GOGameObj* child) const {
    if (!child || child->GetParent() != this) return kNoBone;
    if (child->GetBoneIndex() != kNoBone) return child->GetBoneIndex();
    const RZHierarchy* h = GetHierarchy();
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!h || !info || !info->pFrames) return kNoBone;
    const BUFrame* frame = child->GetFrame().mpParent;
    for (unsigned i = 0; i < h->GetBoneCount(); ++i)
        if (&info->pFrames[i] == frame) return i;
    return kNoBone;
}

void GO3dObj::AddChild(GOGameObj* child, unsigned boneIndex) {
    if (!child || child == this) return;
    RZHierarchy* h = GetHierarchy();
    GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!h || !info || !info->pFrames || boneIndex >= h->GetBoneCount()) return;
    // Hanging an ancestor below its own descendant would close a loop, so the chain of parents is
    // searched before anything changes.
    for (GOGameObj* a = mpParent; a; a = a->GetParent()) {
        if (a == child) {
            VK_LOG("gameobj", "AddChild: 0x%08X is an ancestor of 0x%08X; refused", child->GetConstructorIdentifier(),
                   muiConstructorId);
            return;
        }
    }
    BUFrame* target = &info->pFrames[boneIndex];
    const bool byIndex = (mui3dFlags & k3dFlag_Instance) || h->IsStatic();
    if (child->GetParent() == this &&
        (byIndex ? child->GetBoneIndex() == boneIndex : child->GetFrame().mpParent == target))
        return;
    // Moving between bones of this object keeps the child in the list, so LeaveParent and
    // AddGOChild are both skipped and only the link changes.
    const bool wasChild = child->GetParent() == this;
    if (child->GetParent() && !wasChild) child->LeaveParent();
    if (byIndex) {
        // Shared frames are in model space of another object: the child follows the bone
        // through this object's own placement.
        child->SetBoneIndex(uint8_t(boneIndex));
        child->GetFrame().mpParent = &mFrame;
    } else {
        child->SetBoneIndex(kNoBone);
        child->GetFrame().mpParent = target;
    }
    if (!wasChild) AddGOChild(child);
    child->UpdateFrame();
}

// On an instance this writes to the source's record, so the source and its other instances get the
// same parameters.
void GO3dObj::AnimSetUpdateFrequencyParams(const UpdateFrequencyParams& params) {
    if (mpRunTimeSourceInfo) mpRunTimeSourceInfo->mUpdateFrequency.SetParams(params);
}

// Takes over the caller's texture reference: it is stored without a further Get, and released at
// once when there is no record of this object's own to hold it.
void GO3dObj::SetShadowSourceParams(const GOShadowSourceParams& params) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || info == &DefaultSourceInfo()) {
        if (params.pTexture) params.pTexture->Release();
        return;
    }
    ReleaseShadowTexture(info->mShadow);
    info->mShadow = params;
    GOShadowSourceParams& s = info->mShadow;
    if (s.afValues[0] <= 0.0f) s.afValues[0] = 1.0f;
    // Keeps value 6 below value 7: 10 and 10 become 9.9 and 10. Because the comparison is negated,
    // a NaN in value 6 is replaced as well.
    if (!(s.afValues[6] < s.afValues[7])) s.afValues[6] = s.afValues[7] * 0.99f;
    // With 3 LODs, 0 to 2 are kept and anything higher becomes 15. Without geometry the byte stays
    // as given.
    if (info->pGeometry && s.ucByteA >= info->pGeometry->GetLODCount()) s.ucByteA = 15;
    UpdateShadowClipping();
}

void GO3dObj::SetClipDistances(float clip, float fade, float secondStart, float secondEnd) {
    mfClipDistance = clip;
    mfFadeDistance = fade;
    mfSecondFadeStart = secondStart;
    mfSecondFadeEnd = secondEnd;
}

void GO3dObj::SetHaloParams(const uint8_t rgbf[4], float intensity) {
    std::memcpy(maucHalo, rgbf, sizeof maucHalo);
    mfHaloIntensity = intensity;
}

// Returns the index of the first matching primitive in LOD 0, or -1; vertexCount is written only
// on a match. The material's own flag is tested first, which spares the search for materials
// without it.
int32_t GO3dObj::FindPrimInfoFromMaterialID(unsigned materialIndex, unsigned& vertexCount) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    const RZGeometry* g = info ? info->pGeometry : nullptr;
    if (!g || g->GetLODCount() == 0 || materialIndex >= g->GetMaterialCount()) return -1;
    if (!(g->GetMaterials()[materialIndex].GetFlags() & 0x40000)) return -1;
    const RZGeomLOD& lod = g->GetLOD(0);
    for (uint32_t i = 0; i < lod.GetPrimitiveCount(); ++i) {
        const RZGeomPrimitive& p = *lod.ppPrimitives[i];
        if ((p.uiFlags & RZGeomPrimitive::kFlag_SoftBody) && p.uiMaterialIndex == materialIndex) {
            vertexCount = p.uiVertexCount;
            return int32_t(i);
        }
    }
    return -1;
}

// Returns -1 in every case; the lookup only decides whether the log line is written.
int32_t GO3dObj::CreateDynamicMesh(unsigned materialIndex, unsigned) {
    unsigned vertexCount = 0;
    if (FindPrimInfoFromMaterialID(materialIndex, vertexCount) < 0) return -1;
    VK_LOG("gameobj", "3D object %08X: no soft-body mesh object on this platform", muiConstructorId);
    return -1;
}
