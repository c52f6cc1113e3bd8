// RZGeometry: the geometry resource (type 3): a model's materials, its levels of detail made of
// primitives (sub-meshes drawn with one material), morph targets, sub-models and bounding
// sphere. The load-time part is read when the resource loads; the vertex and index buffers, the
// morph deltas and the soft-body data are streamed data, loaded into device memory on demand.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCRCTable.h"
#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Resources/RZResourceDiscardable.h"

// One primitive (sub-mesh). Words 0 to 13 and the palette keep the order and meaning of the
// 32-bit sub-mesh record the mesh renderer reads; one meaning per word:
//   0 primitive flags: 0x4 opaque pass only unless faded, 0x8 transparent pass only, 0x20 morph
//     data present, 0x40 soft-body data present (both set while the streamed data is loaded);
//   1 material index (below the geometry's material count);
//   2 vertex data: the offset into the LOD's vertex data while the streamed data is unloaded;
//     while loaded, the vertex buffer's GPU address relative to device memory's physical base
//     (kDeviceMemoryPhysicalBase): physical address of the vertex buffer − base + offset;
//   3 vertex array word: its low byte is the vertex stride in bytes;
//   4 vertex format flags: 0x8 8-bit indices (else 16-bit), 0x1000 / 0x10000 scale constants;
//   5 vertex attribute word: the constant vertex colour used when the format has no colours;
//   6 vertex count;
//   7 index data: offset into the LOD's index data while unloaded; while loaded the index
//     buffer's GPU address relative to device memory's physical base, formed like word 2 (so
//     the renderer sets both buffers against the same base, never against each other);
//   8 index count;
//   9 morph data and 10 soft-body data: the offsets into the LOD's morph and soft-body blocks
//     (-1 none) are kept as stored; while loaded the host pointers live in native fields;
//  11 run-time buffer the renderer may attach (freed by Unload);
//  12 bone palette count (at most 19), 13 skinned (non-zero: skinned with the palette),
//  14.. the palette's bone indices into the hierarchy.
struct RZGeomPrimitive {
    static constexpr uint32_t kMaxPalette = 19;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    enum : uint32_t {
        kFlag_OpaqueOnly = 0x4,
        kFlag_TransparentOnly = 0x8,
        kFlag_Morph = 0x20,
        kFlag_SoftBody = 0x40,
    };
    enum : uint32_t { kFormat_Index8 = 0x8 };

    uint32_t uiFlags;
    uint32_t uiMaterialIndex;
    uint32_t uiVertexData;
    uint32_t uiVertexArray;
    uint32_t uiFormatFlags;
    uint32_t uiVertexAttrib;
    uint32_t uiVertexCount;
    uint32_t uiIndexData;
    uint32_t uiIndexCount;
    uint32_t uiMorphOffset;
    uint32_t uiSoftBodyOffset;
    void* pRunTimeBuffer;
    uint32_t uiPaletteCount;
    uint32_t uiSkinned;
    uint32_t auiPalette[kMaxPalette];
    // While the streamed data is loaded: the primitive's morph table (one delta list per morph
    // target, null none) and soft-body data; null otherwise.
    const uint8_t* const* ppMorphTargets;
    const uint8_t* pSoftBody;

    uint32_t GetVertexStride() const { return uiVertexArray & 0xFF; }
    uint32_t GetIndexSize() const { return (uiFormatFlags & kFormat_Index8) ? 1 : 2; }
};

// One level of detail.
struct RZGeomLOD {
    enum : uint32_t {
        kFlag_Lit = 0x1,
        kFlag_Normalised = 0x10000,
        kFlag_NoNormalise = 0x20000,
        kFlag_FaceCameraX = 0x100000,
        kFlag_FaceCameraY = 0x200000,
        kFlag_FaceCameraZ = 0x400000,
    };
    uint32_t uiFlags;
    uint32_t auiCounts[3];          // primitives of groups 0 (opaque), 1 (transparency lists), 2
    RZGeomPrimitive** ppPrimitives;  // group 0, then 1, then 2; null while the LOD is empty
    uint32_t uiVertexSize;
    uint32_t uiIndexSize;
    uint8_t* pVertexBuffer;  // device memory, while the streamed data is loaded
    uint8_t* pIndexBuffer;
    uint8_t* pMorphBlock;  // separately allocated, while loaded
    uint32_t uiMorphSize;
    uint8_t* pSoftBodyBlock;
    uint32_t uiSoftBodySize;
    const uint8_t** ppMorphTargets;  // primitive count × morph target count pointers into the block

    uint32_t GetPrimitiveCount() const { return auiCounts[0] + auiCounts[1] + auiCounts[2]; }
};

// A sub-model: a transform and the names of its geometry, hierarchy and attachment.
struct SubModelInfo {
    uint32_t uiTag = 4;
    uint32_t uiSize = 72;
    BUVector3 avTransform[4] = {};  // three axis rows and the position
    uint32_t uiGeometryCRC = 0xFFFFFFFFu;
    uint32_t uiHierarchyCRC = 0xFFFFFFFFu;
    uint32_t uiAttachmentCRC = 0xFFFFFFFFu;
    uint32_t uiFlags = 0;
};

// The information record (64 bytes) read before the materials.
struct CMChunkGeomInfo {
    BUSphere mSphere;
    uint32_t uiLODCount;
    uint32_t uiMaterialCount;
    uint32_t uiMorphCount;
    float afLODDistances[4];
    uint32_t uiPrimitiveTotal;
    uint32_t uiPaletteTotal;
};

class RZGeometry : public RZResourceDiscardable {
    BU_POOLED_CLASS(RZGeometry, 16)

public:
    // Makes the class pool's first chunk (256 objects, then chunks of 16). Once; main thread,
    // before the first geometry is made (the resource manager's constructor).
    static void StaticInit();

    using CRCTable = BUCRCTable<uint32_t, 0xFFFFFFFFu>;
    static constexpr uint32_t kMaxLODs = 4;
    static constexpr uint32_t kInfoBytes = 64;
    static constexpr uint32_t kSubModelBytes = 80;
    // Resource flag: the streamed data brought morph or soft-body blocks.
    static constexpr uint32_t kFlag_ExtraBlocks = 0x8;

    enum : uint32_t {
        kChunk_SubModels = 820,
        kChunk_MorphNames = 821,
        kChunk_Morph = 814,
        kChunk_SoftBody = 822,
    };

    explicit RZGeometry(uint32_t crc);
    ~RZGeometry() override;

    // Reads the body chunk. Refuses the geometry (false, nothing kept, a "resource" log line)
    // when a count does not fit its sub-chunk, the LOD count exceeds 4, a LOD index exceeds 3
    // or repeats, a palette exceeds 19 entries, the primitives or palette entries exceed the
    // declared totals, a material index is out of range or a required sub-chunk is missing.
    // Loading thread.
    bool Load(LDChunk& body, BUStream& stream) override;
    // Frees the streamed data (when loaded) and everything Load built.
    void Unload() override;
    // Reads the streamed data: one sub-chunk per LOD (the stream stands after the outer chunk's
    // first sub-chunk header). A LOD that fails validation leaves the whole streamed data
    // unloaded and logs why. Answers 0. Discardable data loader thread.
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) override;
    bool CheckDiscardableData(LDChunk& chunk, BUStream& stream) override;
    // UnloadGeom.
    void UnloadDiscardableData() override;
    // Frees the buffers and blocks; primitives return to their stored offsets.
    virtual void UnloadGeom();

    void ResolveCRC(uint32_t package) override;
    void UnresolveCRC() override;
    void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) override;
    void RequestSpecificSubResourcesUnload() override;
    // The streamed data present (the base's flag) and its buffers loaded: streamed data that was
    // refused does not count as loaded.
    bool IsSpecificSubResourcesLoaded(bool deep) override;
    // Loaded flag and the streamed data present.
    bool IsResLoadedQuick() const;

    // -1 when absent.
    int32_t FindMaterialIndexFromCRC(uint32_t crc) const;
    int32_t FindMorphIndexFromCRC(uint32_t crc, bool flag = false) const;
    // Soft-body data of a primitive of a LOD (null out of range or not loaded).
    const uint8_t* GetSBMeshData(uint32_t lod, uint32_t primitive) const;
    // Size of the console's load-time block for the LOD tables: 76 × P + 16 × L + 4 × W.
    static uint32_t GetTotalLODsAllocSize(const CMChunkGeomInfo& info);

    uint32_t GetLODCount() const { return muiLODCount; }
    const RZGeomLOD& GetLOD(uint32_t i) const { return maLODs[i < kMaxLODs ? i : 0]; }
    RZGeomPrimitive* GetPrimitive(uint32_t lod, uint32_t i) const;
    float GetLODDistance(uint32_t i) const { return i < kMaxLODs ? mafLODDistances[i] : 0.0f; }
    void SetLODDistance(uint32_t i, float distance) {
        if (i < kMaxLODs) mafLODDistances[i] = distance;
    }
    uint32_t GetMaterialCount() const { return muiMaterialCount; }
    const GRMaterial* GetMaterials() const { return mpMaterials; }
    GRMaterial* GetMaterials() { return mpMaterials; }
    uint32_t GetMorphTargetCount() const { return musMorphCount; }
    uint32_t GetSubModelCount() const { return muiSubModelCount; }
    const SubModelInfo* GetSubModels() const { return mpSubModels; }
    RZResource* GetSubModelGeometry(uint32_t i) const { return i < muiSubModelCount && mpSubGeometries ? mpSubGeometries[i] : nullptr; }
    const BUSphere& GetBoundingSphere() const { return mSphere; }
    // True while the streamed buffers are loaded and the primitives hold GPU addresses.
    bool HasGeomData() const { return mbGeomLoaded.load(std::memory_order_acquire); }

private:
    bool LoadInfo(LDChunk& chunk, BUStream& stream, CMChunkGeomInfo& info, uint64_t bodyRoom);
    bool LoadSubModels(LDChunk& chunk, BUStream& stream);
    bool LoadLOD(LDChunk& lodChunk, BUStream& stream, uint32_t& lodIndex);
    bool LoadMorphNames(LDChunk& chunk, BUStream& stream);
    bool LoadDiscardableLOD(LDChunk& chunk, BUStream& stream);
    // The payload of a LOD's morph or soft-body sub-chunk in a new block; null (logged) when the
    // LOD already has one, on a failed read or without memory.
    uint8_t* ReadLODBlock(const uint8_t* existing, const char* what, LDChunk& chunk, BUStream& stream, uint32_t& size);
    bool LoadMorphBlock(RZGeomLOD& lod, LDChunk& chunk, BUStream& stream);
    bool LoadSoftBodyBlock(RZGeomLOD& lod, LDChunk& chunk, BUStream& stream);
    void UnloadLOD(RZGeomLOD& lod);

    uint8_t* mpDataBlock;  // material table, materials, primitive tables and records
    GRMaterial* mpMaterials;
    BUSphere mSphere;
    uint32_t muiMaterialCount;
    CRCTable::entry* mpMaterialNames;  // in the data block
    SubModelInfo* mpSubModels;
    RZResource** mpSubGeometries;
    float mafLODDistances[kMaxLODs];
    uint32_t muiLODCount;
    uint16_t musMorphCount;
    CRCTable::entry* mpMorphNames;  // owned
    uint32_t muiMorphNameCount;
    uint32_t muiSubModelCount;
    RZGeomLOD maLODs[kMaxLODs];
    // Room left in the data block while Load fills it.
    RZGeomPrimitive* mpNextPrimitive;
    RZGeomPrimitive** mpNextTableEntry;
    uint32_t muiPrimitivesLeft;
    uint32_t muiPaletteLeft;
    std::atomic<bool> mbGeomLoaded;  // written by the loader thread, read by drawing
};
