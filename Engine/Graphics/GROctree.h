// GROctree: the render octree of a level environment. Chunk 3003 is read whole, then every
// sub-chunk is parsed through bounds-checked readers into native records; every count and
// offset is checked against its block, and offsets become indices (-1: none). The octree owns
// its materials (with their players and texts), its texture references and the GPU copies of
// its buffers, answers the culling and projection queries and draws itself per camera.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNode.h"
#include "BaseUtils/Math/BUPlane.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRDelayedDeletion.h"
#include "Engine/Loading/LDRawPart.h"

class LDChunk;
class BUStream;
class GRCamera;
class GRMaterial;
class GRMaterialAnimation;
class RZResource;
struct GRLightSelection;
class GRTransparencyList;
struct GRRenderOctreeMeshInput;

// Result of GetVisibleNodesList: node indices wholly inside all planes and crossing at least
// one; the caller gives both arrays room for the octree's node count.
struct GROctreeVisibleNodeList {
    uint32_t* puiInside = nullptr;
    uint32_t uiInsideCount = 0;
    uint32_t* puiCrossing = nullptr;
    uint32_t uiCrossingCount = 0;
};

struct GROctreeNode {
    float afCentre[3] = {};
    float afHalf[3] = {};
    uint32_t uiFlags = 0;        // bit 0 interior; bits 1-3 split along x, y, z
    int32_t aiChild[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // node indices, -1 none
    uint32_t uiPrimList = 0;     // first entry in the prim index table
    uint32_t uiPrimCount = 0;
    uint32_t uiInstList = 0;     // first entry in the instance index table
    uint32_t uiInstCount = 0;
};

struct GROctreePrim {
    float afCentre[3] = {};
    float afHalf[3] = {};
    uint32_t uiMaterial = 0;
    uint32_t uiVtxOffset = 0;    // byte offset into vertex buffer uiVtxBuffer
    uint32_t uiVtxStride = 0;
    uint32_t uiVtxFormat = 0;
    uint32_t uiColour = 0;
    uint32_t uiVtxCount = 0;
    uint32_t uiIdxOffset = 0;    // byte offset into index buffer uiIdxBuffer
    uint32_t uiIdxCount = 0;
    uint32_t uiFlags = 0;        // bit 0 transparent; bit 4 never listed by prim queries
    uint32_t uiStamp = 0;
    uint32_t uiLightMask = 0;
    uint32_t uiVtxBuffer = 0xFFFFFFFFu;  // set by the prim buffer binding
    uint32_t uiIdxBuffer = 0xFFFFFFFFu;
    uint32_t uiVtxGpu = 0;  // GPU offsets from the device memory's physical base (UploadBuffers)
    uint32_t uiIdxGpu = 0;
};

struct GROctreeObjMesh {
    uint32_t uiMaterial = 0;
    uint32_t uiVtxOffset = 0;
    uint32_t uiVtxFormat = 0;
    uint32_t uiVtxStride = 0;
    uint32_t uiColour = 0;
    uint32_t uiVtxCount = 0;
    uint32_t uiIdxOffset = 0;
    uint32_t uiIdxCount = 0;
    uint32_t uiFlags = 0;        // bit 0 transparent; bit 2 uses the instance LOD texture
    uint32_t uiVtxBuffer = 0xFFFFFFFFu;
    uint32_t uiIdxBuffer = 0xFFFFFFFFu;
    uint32_t uiVtxGpu = 0;
    uint32_t uiIdxGpu = 0;
};

struct GROctreeObjLOD {
    float fMaxDist2 = 0.0f;
    uint32_t uiFlags = 0;
    uint32_t uiMeshCount = 0;
    uint32_t uiFirstMesh = 0;    // index into the octree's mesh array
};

struct GROctreeObj {
    float fNearCull2 = 0.0f;
    float fFadeInEnd2 = 0.0f;
    float fFarCull2 = 0.0f;
    float fFadeOutStart2 = 0.0f;
    uint32_t uiLODCount = 0;     // at most kMaxLODs
    GROctreeObjLOD aLODs[4];
};

struct GROctreeInstLODTexture {
    uint32_t uiTextureCRC = 0;
    std::vector<uint32_t> mMeshWords;  // one per mesh of the LOD
};

// Per material: its player (made on the first play), its own index, the enabled flag and,
// for text materials, the text.
struct GROctreeMaterialInfo {
    static constexpr uint8_t kFlag_Enabled = 0x1;
    std::unique_ptr<ANMaterialAnim> pAnim;
    uint16_t uiIndex = 0;
    uint8_t uiFlags = kFlag_Enabled;
    bool bHasText = false;
    std::u16string text;
    // The text's style (a reference held; -1 / null: none) and its alternate colours (8 bits
    // per channel, red in the top byte).
    uint32_t hTextStyle = 0xFFFFFFFFu;
    RZResource* pTextStyle = nullptr;
    uint32_t auiAltColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

struct GROctreeObjInstance {
    float afMatrix[16] = {};
    float afCentre[3] = {};
    float afHalf[3] = {};
    float fFade = 1.0f;
    uint32_t uiObject = 0;       // index into the object array
    uint32_t uiStamp = 0;
    uint32_t uiRunFlags = 0;
    uint32_t uiLightMask = 0;
    int32_t aiLODTexture[4] = {-1, -1, -1, -1};  // indices into the LOD texture records
    static constexpr uint32_t kRun_InTransList = 0x1;
};

// Released through the delayed deletion: the GPU may still read its buffers for some frames.
class GROctree : public GRDelayedDeletion, public LDRawPart<GROctree> {
public:
    static constexpr uint32_t kMaxTextures = 16;
    static constexpr uint32_t kMaxLODs = 4;
    static constexpr uint32_t kMaxDepth = 64;
    static constexpr uint32_t kNodeSize = 76;
    static constexpr uint32_t kPrimSize = 76;
    static constexpr uint32_t kPrimSize_v12 = 84;
    static constexpr uint32_t kInstanceSize = 128;
    static constexpr uint32_t kMeshSize = 44;
    static constexpr uint32_t kMeshSize_v11 = 40;

    explicit GROctree(uint32_t package);
    // Gives back the texture references, the materials and their players, and the GPU copies
    // of the buffers. Main thread (through the delayed deletion).
    ~GROctree() override;

    // Reads chunk 3003 whole and parses it; false (with a line in "octree") when any part is
    // short, out of range or contradicts the info record. Loading threads.
    bool Load(LDChunk& chunk, BUStream& stream);
    // Parses a chunk-3003 payload held in memory (Load's second half; tests and tools).
    bool Parse(const uint8_t* data, uint32_t size);

    // True when the root box lies outside one of the 6 planes (an octree without nodes too).
    bool IsClippedByPlanes(const BUPlane* planes) const;
    // Prims and instances of the leaves inside the 6 planes, each once per query (query stamps);
    // prims with flag 0x10 are never listed. Returns the prim count; instanceCount is set. The
    // instance list stops the query when full. exclude: leave out prims whose material receives
    // no projected shadows, and instances whose LOD 0 meshes all use such materials.
    uint32_t GetPrimList(const GROctreePrim** prims, uint32_t maxPrims, const GROctreeObjInstance** instances,
                         uint32_t maxInstances, const BUPlane* planes, uint32_t& instanceCount, bool exclude);
    // Nodes fully inside the planes (at most the first 6 are tested) and nodes crossing them;
    // a fully visible node whose half extents sum to 40 or more is still split. Always 0.
    uint32_t GetVisibleNodesList(GROctreeVisibleNodeList& list, const BUPlane* planes, uint32_t planeCount) const;
    // The root node's centre and half extents; false without nodes.
    bool GetBBox(BUVector3& centre, BUVector3& half) const;

    // The material index of a material name CRC, -1 when absent.
    int32_t FindMaterialIndexFromCRC(uint32_t crc) const;

    // Materials and their animations. Indices not below the material count are ignored.
    // Once per frame (main thread): when shown, every playing player advances by dt.
    void Update(float dt, bool shown);
    // Plays anim on the material (its player made on first use); nothing for a null anim.
    void MaterialAnimPlay(uint32_t material, uint32_t handle, GRMaterialAnimation* anim, uint32_t flags,
                          uint32_t owner);
    // Plays entry (handle & 0xFFFF) of the animation list of material (handle >> 16).
    void MaterialAnimPlay(uint32_t material, uint32_t handle, uint32_t flags, uint32_t owner);
    void MaterialAnimStop(uint32_t material);
    void MaterialAnimPause(uint32_t material, bool pause);
    // Sets the player's time; its next update applies it.
    void MaterialAnimSetTime(uint32_t material, float t);
    // 0 without a player.
    float MaterialAnimGetDuration(uint32_t material) const;
    float MaterialAnimGetSpeedScale(uint32_t material) const;
    void MaterialAnimSetSpeedScale(uint32_t material, float scale);
    // Copies the material's text, cut to capacity - 1 characters and terminated. False (buffer
    // untouched) for an invalid index, a material without text or a capacity of 0.
    bool GetText(uint32_t material, char16_t* buffer, uint32_t capacity) const;
    // Sets a text material's text (false when the material has none).
    bool SetText(uint32_t material, const std::u16string& text);
    // The loaded material of that index, or null.
    GRMaterial* GetMaterial(uint32_t material) const;
    const GROctreeMaterialInfo* GetMaterialInfo(uint32_t material) const {
        return material < mMaterialInfos.size() ? &mMaterialInfos[material] : nullptr;
    }
    GROctreeMaterialInfo* GetMaterialInfo(uint32_t material) {
        return material < mMaterialInfos.size() ? &mMaterialInfos[material] : nullptr;
    }
    RZResource* GetTexture(uint32_t i) const { return i < mTextureRefs.size() ? mTextureRefs[i] : nullptr; }
    // Looks the textures up (texture list and LOD texture records) and acquires their data;
    // without a resource manager nothing is found. Load calls it.
    void ResolveTextures();

    // Drawing for one camera (main thread): opaque prims in runs per material and opaque
    // instance meshes at once; transparent prims and transparent or fading instances go to
    // the camera's transparency lists (list2: materials of the second transparency), dropped
    // when a list is full. The lists draw them back through RenderTransEntry.
    void Render(GRCamera* camera, GRTransparencyList* list, GRTransparencyList* list2);
    // The same with the visible items given (Render fetches them from the clipping manager).
    void Render(GRCamera* camera, const GROctreePrim* const* prims, uint32_t primCount,
                const GROctreeObjInstance* const* instances, uint32_t instanceCount, GRTransparencyList* list,
                GRTransparencyList* list2);
    // Prims of one material in one run.
    void RenderPrimMeshes(GRCamera* camera, const GROctreePrim* const* prims, uint32_t count);
    // The opaque meshes of one LOD for instances drawn at once (fade 1).
    void RenderObjLOD(uint32_t pass, GRCamera* camera, const GROctreeObjLOD& lod, GROctreeObjInstance* const* instances,
                      uint32_t count, uint32_t lodIndex);
    // One instance of the transparent instance list, all meshes of its LOD.
    void RenderTransInstance(uint32_t pass, GRCamera* camera, const GROctreeObjLOD& lod,
                             GROctreeObjInstance& instance, bool depthPrePass, uint32_t lodIndex);
    // The transparency lists' callback: entry type 0 (prim) or 1 (instance) of this frame's
    // transparent lists; false for an index past them. The list's run begins and ends the
    // vertex attribute batch around it.
    bool RenderTransEntry(GRCamera* camera, uint32_t type, uint32_t index);
    uint32_t GetTransPrimCount() const { return uint32_t(mTransPrims.size()); }
    uint32_t GetTransInstanceCount() const { return uint32_t(mTransInstances.size()); }
    // The instance's LOD texture record of LOD k, or null.
    const GROctreeInstLODTexture* GetInstLODTexture(const GROctreeObjInstance& in, uint32_t k) const {
        return k < kMaxLODs && in.aiLODTexture[k] >= 0 ? &mLODTextures[uint32_t(in.aiLODTexture[k])] : nullptr;
    }
    // GPU copies of the vertex and index buffers (made on the first draw): offsets from the
    // device memory's physical base; false when device memory ran out.
    bool UploadBuffers();
    uint32_t GetVtxBufferGpuOffset(uint32_t b) const { return b < mGpuVtx.size() ? mGpuVtx[b].uiOffset : 0; }
    uint32_t GetIdxBufferGpuOffset(uint32_t b) const { return b < mGpuIdx.size() ? mGpuIdx[b].uiOffset : 0; }

    uint32_t uiPackage;
    uint32_t uiRenderCamMask = 15;
    // The graphics manager's octree list and tree leaf (null while not registered).
    GROctree* pNextOctree = nullptr;
    BUDbvtNode<GROctree>* pTreeLeaf = nullptr;

    // Material flags (0x1 double-sided, 0x4 no projected shadows, 0x1000000 takes decals,
    // 0x2000000 takes ray tests): the loaded material's, else single-sided taking both.
    static constexpr uint32_t kDefaultMaterialFlags = 0x3000000;
    uint32_t GetMaterialFlags(uint32_t material) const {
        return material < mMaterialFlags.size() ? mMaterialFlags[material] : 0;
    }
    void SetMaterialFlags(uint32_t material, uint32_t flags) {
        if (material < mMaterialFlags.size()) mMaterialFlags[material] = flags;
    }

    uint32_t GetFlags() const { return muiFlags; }
    uint32_t GetNodeCount() const { return muiNodeCount; }
    uint32_t GetMaterialCount() const { return muiMaterialCount; }
    uint32_t GetTextureCount() const { return uint32_t(mTextureCRCs.size()); }
    const std::vector<uint32_t>& GetTextureCRCs() const { return mTextureCRCs; }
    const std::vector<GROctreeNode>& GetNodes() const { return mNodes; }
    const std::vector<GROctreePrim>& GetPrims() const { return mPrims; }
    const std::vector<uint32_t>& GetPrimTable() const { return mPrimTable; }
    const std::vector<GROctreeObj>& GetObjs() const { return mObjs; }
    const std::vector<GROctreeObjMesh>& GetMeshes() const { return mMeshes; }
    const std::vector<GROctreeObjInstance>& GetInstances() const { return mInstances; }
    const std::vector<uint32_t>& GetInstTable() const { return mInstTable; }
    const std::vector<GROctreeInstLODTexture>& GetLODTextures() const { return mLODTextures; }
    const std::vector<std::vector<uint8_t>>& GetVtxBuffers() const { return mVtxBuffers; }
    const std::vector<std::vector<uint8_t>>& GetIdxBuffers() const { return mIdxBuffers; }

private:
    struct Sub;
    struct CRCEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };

    bool LoadInfo(const Sub& s);
    bool LoadTextureList(const Sub& s);
    bool LoadChunk(const Sub& s);
    bool LoadMaterials(const Sub& s);
    bool LoadMaterialRecords(const Sub& s, uint32_t pos);
    void FreeMaterials();
    ANMaterialAnim* MatAnim(uint32_t material) const;
    void SelectLights(GRCamera* camera, uint32_t lightMask, const float* centre, const float* half,
                      GRLightSelection& selection, bool& lit) const;
    const ANMaterialAnimResult* AnimResult(uint32_t material) const;
    void SetLODTexture(const GROctreeObjInstance& inst, uint32_t lodIndex, uint32_t meshInLOD,
                       GRRenderOctreeMeshInput& in) const;
    bool LoadPrims(const Sub& s);
    bool LoadObjs(const Sub& s);
    bool LoadInstances(const Sub& s);
    bool LoadBuffers(const Sub& s, std::vector<std::vector<uint8_t>>& out);
    bool LoadTable(const Sub& s, std::vector<uint32_t>& out);
    bool Init();
    bool InitNodes();
    bool InitInstances();
    void NodeGetPrimList(uint32_t node, const BUPlane* planes, bool exclude);
    void AddNode(GROctreeVisibleNodeList& list, uint32_t node, uint32_t mask, const BUPlane* planes,
                 uint32_t planeCount) const;
    bool CheckGeometry(uint32_t vb, uint32_t vOff, uint32_t vStride, uint32_t vCount, uint32_t ib, uint32_t iOff,
                       uint32_t iCount, uint32_t format) const;

    uint32_t muiFlags = 0;
    uint32_t muiPrimCount = 0;
    uint32_t muiMaterialCount = 0;
    uint32_t muiObjCount = 0;
    uint32_t muiInstCount = 0;
    uint32_t muiNodeCount = 0;
    uint16_t muiObjVersion = 0;
    uint16_t muiInstStamp = 0;
    uint32_t muiPrimStamp = 0;
    // The running query of GetPrimList.
    struct PrimQuery {
        const GROctreePrim** prims;
        uint32_t maxPrims, primCount;
        const GROctreeObjInstance** instances;
        uint32_t maxInstances, instanceCount;
        bool stopped;
    } mQuery{};
    bool mbInfo = false;
    bool mbInfoTexture = false;  // the one texture of an info record of type 101
    std::vector<uint32_t> mTextureCRCs;
    std::vector<CRCEntry> mMaterialCRCs;
    std::vector<uint32_t> mMaterialFlags;
    std::vector<uint8_t> mNodeBlock;
    std::vector<GROctreeNode> mNodes;
    std::vector<uint32_t> mPrimTable;
    std::vector<GROctreePrim> mPrims;
    std::vector<GROctreeObj> mObjs;
    std::vector<uint32_t> mObjOffsets;   // each object's offset in the block as stored
    std::vector<GROctreeObjMesh> mMeshes;
    std::vector<GROctreeObjInstance> mInstances;
    std::vector<uint32_t> mInstObjOffsets;  // chunk 208 object offsets, resolved by Init
    std::vector<uint32_t> mInstLODOffsets;  // chunk 208 LOD texture table offsets
    std::vector<uint32_t> mInstTable207;
    std::vector<uint32_t> mInstTable;
    std::vector<uint8_t> mLODTextureBlock;
    std::vector<GROctreeInstLODTexture> mLODTextures;
    std::vector<std::vector<uint8_t>> mVtxBuffers;
    std::vector<std::vector<uint8_t>> mIdxBuffers;
    std::vector<uint32_t> mPrimBinding;   // chunk 215: pairs per prim
    std::vector<uint32_t> mMeshBinding;   // chunk 216: pairs per mesh
    // Materials (records loaded: muiMaterialsLoaded, 0 when the chunk had another version).
    std::unique_ptr<GRMaterial[]> mpMaterials;
    uint32_t muiMaterialsLoaded = 0;
    std::vector<GROctreeMaterialInfo> mMaterialInfos;
    std::vector<RZResource*> mTextureRefs;      // one per listed texture (null: not found)
    std::vector<RZResource*> mLODTextureRefs;   // one per LOD texture record
    struct GpuBuffer {
        void* p = nullptr;
        uint32_t uiOffset = 0;
    };
    std::vector<GpuBuffer> mGpuVtx, mGpuIdx;
    bool mbUploaded = false;
    // This frame's transparent work lists.
    std::vector<const GROctreePrim*> mTransPrims;
    struct TransInstance {
        GROctreeObjInstance* pInstance;
        const GROctreeObjLOD* pLOD;
        uint32_t uiLOD;
    };
    std::vector<TransInstance> mTransInstances;
    std::vector<GROctreeObjInstance*> mLODScratch[kMaxLODs];
};
