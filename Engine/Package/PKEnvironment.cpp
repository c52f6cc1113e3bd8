// Environments: reading their parts, switching them on and off, and the CRC lookups.
#include "Engine/Package/PKEnvironment.h"

#include <algorithm>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Graphics/GRLightGrid.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

namespace {

// Builds one environment's static world from nested sub-chunks and switches its parts on and off
// in the engine's managers. LoadParts fills the part pointers and vectors, which the environment
// owns; Apply then compares the wanted mask with uiAppliedMask and touches the parts whose bit
// changed. The destructor goes through the same path with mask 0 before it frees anything, so the
// managers drop their entries first. The navigation mesh map has no mask bit: it is registered as
// soon as it is read and leaves its manager just before deletion.
constexpr uint16_t kOccluderRegistered = CMOcclusionPrim::kFlag_Registered;

// Makes a part and reads it; the part is deleted and null answered when its read fails.
template <class T, class... Args>
T* LoadPart(LDChunk& chunk, BUStream& stream, Args... args) {
    // A failed allocation also gives null, so callers treat it like an unreadable part.
    T* part = new (std::nothrow) T(args...);
    if (part && !part->Load(chunk, stream)) {
        delete part;
        part = nullptr;
    }
    return part;
}

}  // namespace

PKEnvironment::~PKEnvironment() {
    // Mask 0 turns off whatever is still applied while the parts exist; after the deletes below
    // the managers would hold dangling pointers.
    Apply(0, 0);
    delete pCollisionMap;
    delete pSoundOcclusion;
    if (pOctree) pOctree->RequestDelayedDeletion();
    if (pNavMesh) guiNavMeshMgrBuf.Unregister(pNavMesh);
    delete pNavMesh;
    FreeLightGrids();
}

void PKEnvironment::FreeLightGrids() {
    for (GRLightGrid* g : mLightGrids) {
        if (gpLightGridsMgr) gpLightGridsMgr->RemoveLightGrid(g);
        delete g;
    }
    mLightGrids.clear();
}

// Takes ownership of the new grids after freeing the old ones. Nothing is registered here: Apply
// does that when the light grid bit changes, so the grids must be set before that bit is applied.
void PKEnvironment::SetLightGrids(std::vector<GRLightGrid*>&& grids) {
    FreeLightGrids();
    mLightGrids = std::move(grids);
}

// A repeated part sub-chunk replaces the earlier part. The first bad part ends the read; parts
// read before it stay in place and are freed by the destructor.
bool PKEnvironment::LoadParts(LDChunk& chunk, BUStream& stream, EnvironmentHandle handle, uint32_t package) {
    hHandle = handle;
    LDChunk sub;
    while (chunk.ReadSub(sub, stream)) {
        bool ok = true;
        switch (sub.GetType()) {
            case kChunk_EnvOctree:
                delete pOctree;
                pOctree = LoadPart<GROctree>(sub, stream, package);
                ok = pOctree != nullptr;
                break;
            case kChunk_CollisionMap:
                // A map whose read failed is not kept (and so never registered).
                delete pCollisionMap;
                pCollisionMap = LoadPart<PSCollisionMap>(sub, stream, handle);
                ok = pCollisionMap != nullptr;
                break;
            case kChunk_EnvOccluders:
                ok = LoadOcclusionPrims(sub, stream);
                break;
            case kChunk_SoundOcclusion:
                delete pSoundOcclusion;
                pSoundOcclusion = LoadPart<ADOcclusionMap>(sub, stream);
                ok = pSoundOcclusion != nullptr;
                break;
            case kChunk_NavMesh:
                // Read on the loading thread and registered at once; a refused map is not kept.
                if (pNavMesh) guiNavMeshMgrBuf.Unregister(pNavMesh);
                delete pNavMesh;
                pNavMesh = LoadPart<NMNavMeshMap>(sub, stream, handle);
                if (pNavMesh) guiNavMeshMgrBuf.Register(pNavMesh);
                ok = pNavMesh != nullptr;
                break;
            case kChunk_EnvLightGrids:
                ok = LoadLightGrids(sub, stream, handle);
                break;
            default:
                break;
        }
        // Skipped sub-chunk types leave ok true, so a stream error met while passing over them is
        // caught by the second test.
        if (!ok || stream.Fail()) {
            VK_LOG("environment", "environment %08X: part %u unreadable", handle, sub.GetType());
            return false;
        }
    }
    // The loop ends both at the last sub-chunk and on damage; these two tests tell the cases
    // apart.
    return !chunk.IsCorrupt() && !stream.Fail();
}

bool PKEnvironment::LoadOcclusionPrims(LDChunk& chunk, BUStream& stream) {
    LDChunk sub;
    mOccluders.clear();
    mOccluderCRCs.clear();
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < 4) return false;
    uint8_t lead[4];
    if (stream.Read(lead, 4) != 4 || stream.Fail()) return false;
    // Four lead bytes come before the records: a size of 140 gives (140 - 4) / 68 = 2 occluders. A
    // remainder shorter than a record is not counted.
    const uint32_t count = (sub.GetSize() - 4) / kOccluderSize;
    mOccluders.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b[kOccluderSize];
        if (stream.Read(b, kOccluderSize) != kOccluderSize || stream.Fail()) return false;
        // The registration mark never comes from the data.
        if (!CMReadOcclusionPrim(b, kOccluderSize, mOccluders[i])) {
            VK_LOG("environment", "occluder %u of %u is invalid", i, count);
            return false;
        }
    }
    // The CRC table is sized by its own sub-chunk.
    if (!chunk.ReadSub(sub, stream)) return count == 0;
    // Eight bytes per entry, so 24 bytes give 3. The count may differ from the number of
    // occluders.
    const uint32_t entries = sub.GetSize() / 8;
    mOccluderCRCs.resize(entries);
    for (CRCEntry& e : mOccluderCRCs) {
        uint8_t b[8];
        if (stream.Read(b, 8) != 8 || stream.Fail()) return false;
        e.uiCRC = RZReadLE32(b);
        e.uiIndex = RZReadLE32(b + 4);
    }
    // FindOccluderIndexFromCRC searches by halving and needs this order. Entries with equal CRCs
    // end up in no particular order.
    std::sort(mOccluderCRCs.begin(), mOccluderCRCs.end(),
              [](const CRCEntry& a, const CRCEntry& b) { return a.uiCRC < b.uiCRC; });
    return true;
}

bool PKEnvironment::LoadLightGrids(LDChunk& chunk, BUStream& stream, EnvironmentHandle handle) {
    FreeLightGrids();
    LDChunk sub;
    uint8_t b[4];
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < 4 || stream.Read(b, 4) != 4 || stream.Fail()) return false;
    const uint32_t count = RZReadLE32(b);
    // Checked before the allocation, so a damaged count cannot ask for more CRCs than the
    // sub-chunk can hold: a size of 20 allows at most 4.
    if (count > (sub.GetSize() - 4) / 4) return false;
    std::vector<uint32_t> crcs(count);
    for (uint32_t& c : crcs) {
        if (stream.Read(b, 4) != 4 || stream.Fail()) return false;
        c = RZReadLE32(b);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Fewer grid sub-chunks than CRCs: the grids read so far are kept.
        if (!chunk.ReadSub(sub, stream)) {
            VK_LOG("environment", "environment %08X: %u of %u light grids present", handle, i, count);
            break;
        }
        GRLightGrid* g = LoadPart<GRLightGrid>(sub, stream, crcs[i], i, handle);
        if (!g) return false;
        mLightGrids.push_back(g);
    }
    return !chunk.IsCorrupt();
}

void PKEnvironment::Apply(uint32_t mask, uint32_t camMask) {
    // With 0x3 applied and 0x21 wanted, changed is 0x22: the collision map goes off, the light
    // grids go on and the octree is left alone. A new camMask with an unchanged mask has no
    // effect.
    const uint32_t changed = mask ^ uiAppliedMask;
    if (changed & kPart_Octree && pOctree) {
        const bool on = (mask & kPart_Octree) != 0;
        pOctree->SetRegistered(on);
        // The graphics manager lists it (and has it clipped per camera); without one, the
        // clipping manager takes it directly.
        if (gpGraphicsMgrPtr) {
            if (on) gpGraphicsMgrPtr->RegisterOctree(pOctree);
            else gpGraphicsMgrPtr->UnregisterOctree(pOctree);
        } else if (gpClippingMgrPtr) {
            if (on) gpClippingMgrPtr->RegisterEnvOctree(pOctree);
            else gpClippingMgrPtr->UnregisterEnvMap(pOctree);
        }
    }
    if (changed & kPart_CollisionMap && pCollisionMap) {
        // Only a map with an octree is switched on; the physics manager lists it while it is.
        const bool on = (mask & kPart_CollisionMap) != 0;
        // SetRegistered can leave the state as it was, so the physics manager is told only when
        // the state really changed.
        const bool was = pCollisionMap->IsRegistered();
        pCollisionMap->SetRegistered(on);
        if (gpPhysicMgrPtr && pCollisionMap->IsRegistered() != was) {
            if (on) gpPhysicMgrPtr->Register(pCollisionMap);
            else gpPhysicMgrPtr->Unregister(pCollisionMap);
        }
    }
    if (changed & kPart_Occluders && !mOccluders.empty()) {
        if (mask & kPart_Occluders) {
            for (uint32_t i = 0; i < mOccluders.size(); ++i) RegisterOccluder(i, camMask);
        } else {
            // The marks are cleared in one pass because the single call below removes the
            // environment's occluders together, not index by index.
            for (CMOcclusionPrim& o : mOccluders) o.usFlags = uint16_t(o.usFlags & ~kOccluderRegistered);
            gpClippingMgrPtr->UnregisterOccluder(hHandle, 0xFFFFFFFFu);
        }
    }
    if (changed & kPart_SoundOcclusion && pSoundOcclusion) {
        pSoundOcclusion->SetRegistered((mask & kPart_SoundOcclusion) != 0);
    }
    if (changed & kPart_LightGrids) {
        const bool on = (mask & kPart_LightGrids) != 0;
        for (GRLightGrid* g : mLightGrids) {
            if (!g) continue;
            g->SetRegistered(on);
            // A grid serves the cameras its environment's octree is drawn for.
            g->puiRenderCamMask = pOctree ? &pOctree->uiRenderCamMask : nullptr;
            if (gpLightGridsMgr) {
                if (on) gpLightGridsMgr->AddLightGrid(g);
                else gpLightGridsMgr->RemoveLightGrid(g);
            }
        }
    }
    // The bit is recorded even when its part is absent, so a part added later is not switched on
    // until its bit changes again.
    uiAppliedMask = mask;
}

void PKEnvironment::RegisterOccluder(uint32_t index, uint32_t camMask) {
    if (index >= mOccluders.size()) return;
    CMOcclusionPrim& o = mOccluders[index];
    if (o.usFlags & kOccluderRegistered) return;
    // The list keeps a copy with the mark; an occluder the list had no room for stays unmarked.
    o.usFlags = uint16_t(o.usFlags | kOccluderRegistered);
    // Taking the mark back lets a later call try this occluder again and keeps UnregisterOccluder
    // from removing an entry that was not made.
    if (gpClippingMgrPtr->RegisterOccluder(o, hHandle, camMask, index) == GROccluder::kFree) {
        o.usFlags = uint16_t(o.usFlags & ~kOccluderRegistered);
        VK_LOG("environment", "environment %08X: occluder %u not registered", hHandle, index);
    }
}

void PKEnvironment::UnregisterOccluder(uint32_t index) {
    if (index >= mOccluders.size()) return;
    CMOcclusionPrim& o = mOccluders[index];
    if (!(o.usFlags & kOccluderRegistered)) return;
    o.usFlags = uint16_t(o.usFlags & ~kOccluderRegistered);
    gpClippingMgrPtr->UnregisterOccluder(hHandle, index);
}

int PKEnvironment::FindOccluderIndexFromCRC(uint32_t crc) const {
    const uint32_t n = uint32_t(mOccluderCRCs.size());
    if (crc == 0xFFFFFFFFu || n == 0) return -1;
    // An empty table was refused above because n - 1 would wrap. With CRCs 10, 20, 30, 40, 50 a
    // search for 50 moves lo to 2, then 3, and stops with hi at 4, where the check below finds it.
    uint32_t lo = 0, hi = n - 1, mid = 0;
    while (lo + 1 < hi) {
        mid = (lo + hi) / 2;
        const uint32_t c = mOccluderCRCs[mid].uiCRC;
        if (c < crc) lo = mid;
        else if (c == crc) break;
        else hi = mid;
    }
    // The loop probes neither end of the table, and it may stop on a hit at mid, so all three are
    // compared.
    for (uint32_t i : {mid, lo, hi}) {
        if (mOccluderCRCs[i].uiCRC == crc) return int(mOccluderCRCs[i].uiIndex);
    }
    return -1;
}

// A plain walk, since the grids stay in slot order and the slot number is the answer.
int PKEnvironment::FindLightGridIndexFromCRC(uint32_t crc) const {
    if (crc == 0xFFFFFFFFu) return -1;
    for (uint32_t i = 0; i < mLightGrids.size(); ++i) {
        if (mLightGrids[i] && mLightGrids[i]->uiCRC == crc) return int(i);
    }
    return -1;
}
