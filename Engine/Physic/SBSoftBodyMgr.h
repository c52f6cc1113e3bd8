// The soft-body manager: creates spring systems (plain soft bodies, ropes, cloths, skinned
// meshes) by kind, names each with a SoftBodyHandle, keeps the list of live handles the physics
// world steps, and destroys systems by handle or with the game object that owns them.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"

class GOGameObj;

// (slot << 16) | serial; 0xFFFFFFFF: creation refused.
using SoftBodyHandle = uint32_t;
static constexpr SoftBodyHandle kSoftBodyHandle_Invalid = 0xFFFFFFFFu;

struct SBRopeParams {
    BUVector3 vStart;
    BUVector3 vEnd;
    uint32_t uiFlags;  // bit 0 first particle fixed, bit 1 last particle fixed
    uint32_t uiCount;  // particles between the two ends
};

struct SBClothParams {
    BUVector3 vA;  // row 0, column 0
    BUVector3 vB;  // last row, column 0
    BUVector3 vC;  // row 0, last column
    BUVector3 vD;  // last row, last column
    uint32_t uiFlags;  // bits 0-3 fix corners A, B, C, D; bit 4 shear links
    uint32_t uiColumns;  // between the two edge columns
    uint32_t uiRows;     // between the two edge rows
    uint32_t uiBendDistance;
};

struct SBMeshParams {
    uint32_t uiEntryCount;  // entries of the first section (halved with the flag)
    uint8_t ucHalve;
    uint32_t uiPrimIndex;
    const uint8_t* pData;  // the primitive's soft-body mesh data
    uint32_t uiDataSize;   // its size in bytes
};

// Constructed and destroyed by the engine manager; main thread. The handle list and table
// change only under the world's soft-body lock.
class SBSoftBodyMgr {
public:
    // The handle table has 32 slots: a 33rd live system is refused.
    static constexpr uint32_t kHandleSlots = 32;
    static constexpr uint32_t kMaxRopeCount = 4096;
    static constexpr uint32_t kMaxClothSide = 256;
    static constexpr uint32_t kMaxBendParticles = 1024;

    SBSoftBodyMgr();
    ~SBSoftBodyMgr();
    SBSoftBodyMgr(const SBSoftBodyMgr&) = delete;
    SBSoftBodyMgr& operator=(const SBSoftBodyMgr&) = delete;

    // Builds a system of the kind from its record (SBRopeParams, SBClothParams, SBMeshParams;
    // ignored for a plain soft body) with the soft-body flags (bit 0 quick). Returns its handle,
    // or kSoftBodyHandle_Invalid (nothing created) for a bad kind or record, an exhausted pool,
    // or a full handle table.
    SoftBodyHandle CreateSpringSystem(SBSpringSystemTypes_e type, const void* params, uint32_t flags);
    // Destroys the named system and forgets its handle; a stale handle does nothing.
    void DestroySpringSystem(SoftBodyHandle h);
    // Destroys the systems the object owns and removes its anchors from the others.
    void RemoveAllSpringSystemsOfGO(GOGameObj* o);
    // The system a handle names, or null.
    static PSSoftBody* Resolve(SoftBodyHandle h);

    // The handle list the physics world reads each frame under its soft-body lock.
    uint32_t GetHandleCount() const { return mHandles.GetCount(); }
    SoftBodyHandle GetHandleAt(uint32_t i) const { return i < mHandles.GetCount() ? mHandles[i] : 0; }
    PSSoftBody* ResolveHandleAt(uint32_t i) const { return Resolve(GetHandleAt(i)); }
    // Live systems in the table.
    static uint32_t GetLiveCount();
    // Systems the world simulated in the last frame (for the per-frame log line).
    void ReportSimulated(uint32_t count);

private:
    BUArray<SoftBodyHandle> mHandles;
    uint32_t muiLastReported = 0xFFFFFFFFu;
};

// Static storage of the soft-body manager and its published pointer (gpSoftBodyMgrPtr, set by
// the engine manager).
extern unsigned char guiSoftBodyMgrBuf[];
extern SBSoftBodyMgr* gpSoftBodyMgrPtr;
