// PKEnvironment: one environment of a package (the static world of a level section): render
// octree, collision map, occluders, sound occlusion map, navigation mesh map and light grids,
// switched on and off part by part.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Graphics/GROccluder.h"

class ADOcclusionMap;
class BUStream;
class GRLightGrid;
class GROctree;
class LDChunk;
class NMNavMeshMap;
class PSCollisionMap;

// Environment index (low 16 bits) | package index << 16.
using EnvironmentHandle = uint32_t;

class PKEnvironment {
public:
    // Active parts mask bits (0x10 is not used by activation).
    enum : uint32_t {
        kPart_Octree = 0x1,
        kPart_CollisionMap = 0x2,
        kPart_Occluders = 0x4,
        kPart_SoundOcclusion = 0x8,
        kPart_LightGrids = 0x20,
        kPart_All = 63
    };
    static constexpr uint32_t kOccluderSize = 68;

    struct CRCEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };

    // Every part wanted (mask 63), none present or registered.
    PKEnvironment() = default;
    // Releases every part: registered parts are switched off first; the navigation mesh map
    // leaves its manager.
    ~PKEnvironment();
    PKEnvironment(const PKEnvironment&) = delete;
    PKEnvironment& operator=(const PKEnvironment&) = delete;

    // Reads one environment chunk's part sub-chunks (after its resource header). Other
    // sub-chunk types are passed over. False when a part is corrupt. Loading thread.
    bool LoadParts(LDChunk& chunk, BUStream& stream, EnvironmentHandle handle, uint32_t package);
    // Occluders (3005): records, then the CRC table sized by its own sub-chunk, sorted. False
    // when a record is invalid (vertex count not 3 or 4, a value not finite).
    bool LoadOcclusionPrims(LDChunk& chunk, BUStream& stream);
    // Light grids (3050): CRC list, then one sub-chunk per grid; fewer grid sub-chunks than
    // CRCs keep the grids read so far.
    bool LoadLightGrids(LDChunk& chunk, BUStream& stream, EnvironmentHandle handle);
    // Chunk 46's grids: the array of count slots is made by the package.
    void SetLightGrids(std::vector<GRLightGrid*>&& grids);

    // Switches the parts whose bits differ between the applied mask and `mask`. Main thread.
    void Apply(uint32_t mask, uint32_t camMask);
    // Registers (once) or unregisters (when registered) one occluder.
    void RegisterOccluder(uint32_t index, uint32_t camMask);
    void UnregisterOccluder(uint32_t index);

    // The occluder index stored for a CRC; -1 for 0xFFFFFFFF or when absent.
    int FindOccluderIndexFromCRC(uint32_t crc) const;
    // The first grid slot whose grid has the CRC; -1 for 0xFFFFFFFF or when none.
    int FindLightGridIndexFromCRC(uint32_t crc) const;

    uint32_t uiCRC = 0xFFFFFFFFu;
    EnvironmentHandle hHandle = 0;
    uint32_t uiActiveMask = kPart_All;  // the parts wanted
    uint32_t uiAppliedMask = 0;         // the parts switched on now
    GROctree* pOctree = nullptr;
    PSCollisionMap* pCollisionMap = nullptr;
    // The occluder records; flag 0x10 marks those registered with the clipping manager.
    std::vector<CMOcclusionPrim> mOccluders;
    std::vector<CRCEntry> mOccluderCRCs;  // sorted by CRC
    ADOcclusionMap* pSoundOcclusion = nullptr;
    NMNavMeshMap* pNavMesh = nullptr;
    std::vector<GRLightGrid*> mLightGrids;

private:
    void FreeLightGrids();
};
