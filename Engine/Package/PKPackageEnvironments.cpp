// Package environments: chunks 48 and 46, activation of their parts and the lookups.
#include <new>
#include <utility>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Graphics/GRLightGrid.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "Engine/Package/PKEnvironment.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageBC.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Platform/Os/Log.h"

namespace {
// Reads a count sub-chunk (u32).
bool ReadCount(LDChunk& chunk, BUStream& stream, uint32_t& count) {
    LDChunk sub;
    uint8_t b[4];
    // A sub-chunk longer than four bytes is accepted and just its first four are read. On false,
    // count stays as the caller set it.
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < 4 || stream.Read(b, 4) != 4 || stream.Fail()) return false;
    count = RZReadLE32(b);
    return true;
}
}  // namespace

// Replaces the package's environments: frees the old ones, reads the count, allocates the array,
// then fills one slot per sub-chunk in file order. A false return during the loop leaves the array
// and the slots filled so far in place; they go with the next FreeEnvironments.
bool PKPackageBC::LoadEnvironments(LDChunk& chunk, BUStream& stream) {
    FreeEnvironments();
    uint32_t count = 0;
    // Each environment chunk takes at least a header (12 bytes).
    if (!ReadCount(chunk, stream, count) || count > chunk.GetSize() / 12) {
        VK_LOG("environment", "package %u: environments chunk without a sound count", uiIndex);
        return false;
    }
    // The count is bounded by the data at this point: a 50-byte chunk may declare 4 environments
    // at most, as 50 / 12 rounds down. A count of zero leaves pEnvironments null, which the
    // lookups never touch because they test the count first.
    if (count != 0) {
        pEnvironments = new (std::nothrow) PKEnvironment[count];
        if (!pEnvironments) return false;
        // Set after the allocation has succeeded, so a nonzero count implies a valid array.
        uiEnvironmentCount = count;
    }
    LDChunk sub;
    uint32_t index = 0;
    while (chunk.ReadSub(sub, stream)) {
        if (index < count) {
            if (!LoadEnvironment(sub, stream, pEnvironments[index], index)) return false;
        } else {
            // Beyond the declared count: read (its parts checked) and deleted.
            VK_LOG("environment", "package %u: environment %u beyond the count %u: not kept", uiIndex, index, count);
            PKEnvironment extra;
            if (!extra.LoadParts(sub, stream, EnvironmentHandle(index) | (uiIndex << 16), uiIndex)) return false;
        }
        // Advances for a refused environment too, so an environment's index is its position in the
        // chunk and a refused one leaves a default-constructed slot.
        ++index;
    }
    return !chunk.IsCorrupt() && !stream.Fail();
}

// Reads the header sub-chunk, then hands the rest of the chunk to LoadParts. True does not mean
// that the environment was filled: a header that is refused but not corrupt also returns true, and
// loading goes on with the next one.
bool PKPackageBC::LoadEnvironment(LDChunk& chunk, BUStream& stream, PKEnvironment& env, uint32_t index) {
    LDChunk sub;
    RZResChunkHeader header;
    if (!chunk.ReadSub(sub, stream)) return false;
    if (!header.Load(sub, stream, static_cast<PKPackage*>(this))) {
        if (header.bCorrupt) return false;
        chunk.Skip(stream);
        return true;
    }
    // Package index in the upper 16 bits, environment index in the lower: environment 1 of package
    // 3 is 0x00030001.
    const EnvironmentHandle h = EnvironmentHandle(index) | (uiIndex << 16);
    // Stored before the name is registered and the parts are read, because ForgetEnvironmentNames
    // finds the name to remove by this CRC, even if LoadParts fails below.
    env.uiCRC = header.uiCRC;
    if (gpPackageMgrPtr) gpPackageMgrPtr->SetEnvironmentHandle(header.uiCRC, h);
    if (!env.LoadParts(chunk, stream, h, uiIndex)) return false;
    VK_LOG("environment", "package %u: environment %u '%s' (%08X): octree %s, collision map %s, %u occluders, "
           "sound occlusion %s, nav mesh %s, %u light grids", uiIndex, index, header.szName, header.uiCRC,
           env.pOctree ? "yes" : "no", env.pCollisionMap ? "yes" : "no", uint32_t(env.mOccluders.size()),
           env.pSoundOcclusion ? "yes" : "no", env.pNavMesh ? "yes" : "no", uint32_t(env.mLightGrids.size()));
    return true;
}

// Reads chunk 46 and gives its grids to environment 0, so chunk 48 must have been loaded first.
// The result is all or nothing: after an error the grids read so far are deleted and environment 0
// is not touched.
bool PKPackageBC::LoadEnvironmentLightGrids(LDChunk& chunk, BUStream& stream) {
    if (uiEnvironmentCount == 0) {
        VK_LOG("environment", "package %u: light grids (chunk 46) without environments (chunk 48) before them",
               uiIndex);
        return false;
    }
    uint32_t count = 0;
    // A grid takes two sub-chunks, header and body, hence 24 bytes: twice the 12 of one header.
    if (!ReadCount(chunk, stream, count) || count > chunk.GetSize() / 24) return false;
    std::vector<GRLightGrid*> grids;
    // The environment part of the handle is zero, matching pEnvironments[0], which receives the
    // grids.
    const EnvironmentHandle h = uiIndex << 16;
    LDChunk sub;
    bool ok = true;
    while (ok && grids.size() < count && chunk.ReadSub(sub, stream)) {
        RZResChunkHeader header;
        const bool accepted = header.Load(sub, stream, static_cast<PKPackage*>(this));
        LDChunk body;
        // The body is read before the accepted test, so the body of a refused grid is not taken
        // for the next grid's header.
        if (header.bCorrupt || !chunk.ReadSub(body, stream)) {
            ok = false;
            break;
        }
        if (!accepted) continue;
        // The index passed is the grid's place in the vector. Refused grids leave no gap, unlike
        // refused environments: if the second of three is refused, the third gets index 1.
        GRLightGrid* g = new (std::nothrow) GRLightGrid(header.uiCRC, uint32_t(grids.size()), h);
        if (!g || !g->Load(body, stream)) {
            delete g;
            ok = false;
            break;
        }
        grids.push_back(g);
    }
    if (!ok || chunk.IsCorrupt() || stream.Fail()) {
        for (GRLightGrid* g : grids) delete g;
        return false;
    }
    // Ownership of the grids passes to the environment here; until then this method has to delete
    // them.
    pEnvironments[0].SetLightGrids(std::move(grids));
    return true;
}

void PKPackageBC::ActivateEnvironment(uint32_t index, uint32_t mask) {
    if (index >= uiEnvironmentCount || pEnvironments[index].uiActiveMask == mask) return;
    // The mask is remembered even while the package is inactive; ApplyEnvironments(true) then puts
    // it into effect.
    pEnvironments[index].uiActiveMask = mask;
    VK_LOG("environment", "package %u: environment %u parts 0x%02X", uiIndex, index, mask);
    if (!(GetStateFlags() & kPackageState_Active)) return;
    pEnvironments[index].Apply(mask, uiRenderCamMask);
    // Live cues see the propagation nodes of what is switched on now.
    if (gpAudioMgrPtr) gpAudioMgrPtr->ForceVisibleNodesForAllCues();
}

// Switching off applies a mask of 0 but keeps uiActiveMask, so switching on again restores the
// same parts.
void PKPackageBC::ApplyEnvironments(bool on) {
    for (uint32_t i = 0; i < uiEnvironmentCount; ++i) {
        pEnvironments[i].Apply(on ? pEnvironments[i].uiActiveMask : 0, uiRenderCamMask);
    }
}

// Pushes the mask to the octrees, their occluders and the foliage, and keeps it in uiRenderCamMask
// for later Apply and RegisterOccluder calls.
void PKPackageBC::SetRenderCamMask(uint32_t mask) {
    for (uint32_t i = 0; i < uiEnvironmentCount; ++i) {
        PKEnvironment& e = pEnvironments[i];
        if (!e.pOctree) continue;
        e.pOctree->uiRenderCamMask = mask;
        gpClippingMgrPtr->SetPackageOccluderRenderCamMask(e.hHandle, mask);
    }
    uiRenderCamMask = mask;
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->SetPackageFoliageRenderCamMask(uiIndex, mask);
    if (!(GetStateFlags() & kPackageState_Active)) AddStateFlags(kPackageState_CamMaskChanged);
}

// Gives the foliage the union of the octrees' masks: octrees with 0x1 and 0x4 give 0x5, and no
// octree gives 0.
void PKPackageBC::SetFoliageRenderCamMask() {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < uiEnvironmentCount; ++i) {
        if (pEnvironments[i].pOctree) mask |= pEnvironments[i].pOctree->uiRenderCamMask;
    }
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->SetPackageFoliageRenderCamMask(uiIndex, mask);
}

void PKPackageBC::RegisterOccluder(uint32_t env, uint32_t occluder) {
    if (env < uiEnvironmentCount) pEnvironments[env].RegisterOccluder(occluder, uiRenderCamMask);
}

void PKPackageBC::UnregisterOccluder(uint32_t env, uint32_t occluder) {
    if (env < uiEnvironmentCount) pEnvironments[env].UnregisterOccluder(occluder);
}

// The pointer leads into the array and is dead after FreeEnvironments, which a reload also calls.
PKEnvironment* PKPackageBC::GetEnvironment(uint32_t index) const {
    return index < uiEnvironmentCount ? &pEnvironments[index] : nullptr;
}

GROctree* PKPackageBC::GetRenderOctree(uint32_t env) const {
    return env < uiEnvironmentCount ? pEnvironments[env].pOctree : nullptr;
}

PSCollisionMap* PKPackageBC::GetCollisionMap(uint32_t env) const {
    return env < uiEnvironmentCount ? pEnvironments[env].pCollisionMap : nullptr;
}

NMNavMeshMap* PKPackageBC::GetNavMeshMap(uint32_t env) const {
    return env < uiEnvironmentCount ? pEnvironments[env].pNavMesh : nullptr;
}

// Returns -1 for an environment out of range, for one without a collision map and for the CRC
// 0xFFFFFFFF, which is not searched for.
int PKPackageBC::FindColMatIndexFromCRC(uint32_t env, uint32_t crc) const {
    if (env >= uiEnvironmentCount || crc == 0xFFFFFFFFu || !pEnvironments[env].pCollisionMap) return -1;
    return pEnvironments[env].pCollisionMap->FindColMatIndexFromCRC(crc, false);
}

// Not found is 0xFFFFFFFF here, not -1 as in the int lookups.
uint32_t PKPackageBC::FindNavMeshIndexFromCRC(uint32_t env, uint32_t crc) const {
    if (env >= uiEnvironmentCount || crc == 0xFFFFFFFFu || !pEnvironments[env].pNavMesh) return 0xFFFFFFFFu;
    return pEnvironments[env].pNavMesh->FindNavMeshIndexFromCRC(crc, false);
}

GRLightGrid* PKPackageBC::GetLightGrid(uint32_t env, uint32_t grid) const {
    if (env >= uiEnvironmentCount || grid >= pEnvironments[env].mLightGrids.size()) return nullptr;
    return pEnvironments[env].mLightGrids[grid];
}

int PKPackageBC::FindOccluderIndexFromCRC(uint32_t env, uint32_t crc) const {
    return env < uiEnvironmentCount ? pEnvironments[env].FindOccluderIndexFromCRC(crc) : -1;
}

int PKPackageBC::FindLightGridIndexFromCRC(uint32_t env, uint32_t crc) const {
    return env < uiEnvironmentCount ? pEnvironments[env].FindLightGridIndexFromCRC(crc) : -1;
}

void PKPackageBC::ForgetEnvironmentNames() {
    if (!gpPackageMgrPtr) return;
    for (uint32_t i = 0; i < uiEnvironmentCount; ++i) {
        gpPackageMgrPtr->RemoveEnvironmentOfPackage(pEnvironments[i].uiCRC, uiIndex);
    }
}

// The names go first, since their CRCs are read from the array deleted next. Resetting the pointer
// and the count makes a second call do nothing.
void PKPackageBC::FreeEnvironments() {
    ForgetEnvironmentNames();
    delete[] pEnvironments;
    pEnvironments = nullptr;
    uiEnvironmentCount = 0;
}
