// GRClipEnv: the clip record of one environment octree. Each frame its prims and instances are
// clipped for every camera: whole nodes by the octree's node query, the items of crossing
// nodes one by one (each once, through state bytes), then every item left against the
// camera's selected occluders. The results are null-terminated pointer lists per camera,
// packed in one block.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Graphics/GRClipCam.h"

class GROctree;
struct GROctreePrim;
struct GROctreeObjInstance;

struct GRClipEnvEntry {
    float afCentre[3];
    float afHalf[3];
    const void* pItem;  // GROctreePrim or GROctreeObjInstance
};

struct GRClipEnvCamData {
    uint32_t uiMeshCount;
    const GROctreePrim* const* ppMeshes;
    uint32_t uiInstanceCount;
    const GROctreeObjInstance* const* ppInstances;
};

class GRClipEnv {
public:
    static constexpr uint8_t kState_Untested = 0;
    static constexpr uint8_t kState_Visible = 1;
    static constexpr uint8_t kState_Outside = 2;

    explicit GRClipEnv(GROctree* octree);

    // Clips for all cameras (stats: one record per camera, added to).
    void Clip(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats);
    // Clips for one camera into out (room for all prims then all instances): visible items.
    uint32_t Clip(uint32_t* out, GRClipEnvCamData& result, GRClipOcclusionStats& stats, const GRPrecalcClipCam& camera);
    // Items of state 1 not hidden by an occluder, as indices into out; kind 1 prims, 2 instances.
    uint32_t Occlude(uint32_t* out, const GRClipEnvEntry* entries, const uint8_t* states, uint32_t count,
                     GRClipOcclusionStats& stats, const GRPrecalcClipCam& camera, uint8_t kind) const;

    const GROctreePrim* const* GetVisibleMeshes(uint32_t camera, uint32_t* count) const;
    const GROctreeObjInstance* const* GetVisibleInstances(uint32_t camera, uint32_t* count) const;

    GROctree* GetOctree() const { return mpOctree; }
    uint32_t GetStorageCapacity() const { return uint32_t(mStorage.size() * sizeof(uint32_t)); }
    uint32_t GetResultCapacity() const { return uint32_t(mResults.size()); }

    uint32_t uiRenderCamMask = 0xFFFFFFFFu;

private:
    GROctree* mpOctree;
    std::vector<GRClipEnvEntry> mMeshes;
    std::vector<GRClipEnvEntry> mInstances;
    std::vector<GRClipEnvCamData> mResults;
    std::vector<const void*> mStorage;  // all result lists, null-terminated
    std::vector<uint32_t> mNodesIn, mNodesCross;
    std::vector<uint8_t> mMeshStates, mInstStates;
};
