// The projected shadow cache: for up to five environment octrees per caster, the octree
// triangles that face the caster's light near it (level 2, rebuilt only when the caster
// leaves a sphere twice its size, changes octree or after 1000 validations) and, from them,
// the positions of those touching the caster's current projection (level 1, rebuilt when the
// caster leaves a sphere 1% larger than its own). Plus the managers' bases that validate,
// generate and walk the caches, and the rendered shadow texture pool they carry.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Graphics/GR3dObjShadowCasterInfos.h"
#include "Engine/Graphics/GRTexture.h"

class GO3dObj;
class GROctree;
struct GROctreePrim;
struct GROctreeObjInstance;

struct GRProjShadowCacheL2Vtx {
    uint32_t uiOutcode;   // bits 24 to 29: outside u, v or depth (level 2) or the clip box (level 1)
    uint16_t usL2Index;   // index in the level-2 output, 0xFFFF none yet
    uint16_t usL1Index;   // index in the level-1 output, 0xFFFF none yet
    float afPos[3];       // world position
    float fU, fV;
};

// The receiver pass draws these as its 12-byte vertices.
struct GRProjShadowCacheL1Vtx {
    float afPos[3];
};

struct GRProjShadowCache {
    enum : uint16_t { kFlag_L1Valid = 0x1, kFlag_L2Valid = 0x2 };
    static constexpr unsigned kSlots = 5;
    static constexpr uint16_t kMaxAge = 1000;

    ~GRProjShadowCache();

    const GROctree* pOctree = nullptr;  // the octree the cache is for, null none
    uint16_t usFlags = 0;
    uint16_t usFrame = 0;               // low 16 bits of the render frame at the last validation
    BUSphere mL1Sphere{BUVector3(0, 0, 0), 0.0f};
    BUSphere mL2Sphere{BUVector3(0, 0, 0), 0.0f};
    uint16_t usAge = 0;                 // validations since the last level-1 rebuild
    uint8_t* pL2Block = nullptr;        // level-2 vertices, then triangles
    GRProjShadowCacheL2Vtx* pL2Vertices = nullptr;
    uint16_t* pL2Triangles = nullptr;
    uint32_t uiL2TriangleCount = 0;
    uint32_t uiL2VertexCount = 0;
    uint8_t* pL1Block = nullptr;        // level-1 vertices, then triangles; reused while large enough
    GRProjShadowCacheL1Vtx* pL1Vertices = nullptr;
    uint16_t* pL1Triangles = nullptr;
    uint32_t uiL1TriangleCount = 0;
    uint32_t uiL1VertexCount = 0;
    uint32_t uiL1BlockSize = 0;

    void FreeL2();
};

// Frees the shadow records kept on an object (its caches and caster record); the object's
// destructor calls it.
void GRFreeObjectShadowRecords(GRProjShadowCache** caches, GR3dObjShadowCasterInfos*& casterInfos);

// Counters of cache work (the demo's log lines and the tests read them).
struct GRProjShadowCacheStats {
    uint32_t uiValidations = 0;
    uint32_t uiL2Rebuilds = 0;
    uint32_t uiL1Rebuilds = 0;
    uint32_t uiL2Triangles = 0;  // triangles produced by level-2 rebuilds
    uint32_t uiL1Triangles = 0;
    uint32_t uiNoSlot = 0;       // octrees left without a cache (all slots used this frame)
};

// Cache validation and the triangle test.
class GRProjShadowsMgrBC {
public:
    static constexpr uint32_t kMaxL2Vertices = 16384;
    static constexpr uint32_t kMaxL2Triangles = 12288;
    static constexpr uint32_t kMaxL1Vertices = 4096;
    static constexpr uint32_t kMaxL1Triangles = 3072;
    static constexpr uint32_t kMaxTransformVertices = 16383;

    // The frame used to stamp validations (low 16 bits of the render frame counter).
    void SetCacheFrame(uint32_t frame) { muiCacheFrame = frame; }
    uint32_t GetCacheFrame() const { return muiCacheFrame; }

    // Picks the slot for an octree among the five, makes its cache when the slot is empty and
    // invalidates the levels the sphere left. Null when all five were validated this frame or
    // no cache could be made.
    GRProjShadowCache* VerifyCache(GRProjShadowCache** caches, const BUSphere& sphere, const GROctree* octree,
                                   float l2Factor);
    // False when the three vertices lie outside one side of the box, the triangle does not face
    // the light (unless two-sided), is degenerate, or is seen at a grazing angle (|cos| < 0.25).
    static bool IsTriangleValid(const GRProjShadowCacheL2Vtx* a, const GRProjShadowCacheL2Vtx* b,
                                const GRProjShadowCacheL2Vtx* c, bool twoSided, const BUVector3& lightDirection,
                                bool* frontFacing);
    void DebugDrawFrustum(BUPlane*) {}

    const GRProjShadowCacheStats& GetCacheStats() const { return mStats; }
    void ResetCacheStats() { mStats = GRProjShadowCacheStats(); }

protected:
    uint32_t muiCacheFrame = 0;
    GRProjShadowCacheStats mStats;
};

// One rendered shadow texture of the pool: the record lies behind its texels in one block of
// device memory.
struct GRRenderedShadowInfos {
    GO3dObj** ppCasters;
    uint32_t uiCasterCount;
    GRProjShadowCasterInfos* pCasterInfos;
    uint8_t* pTexels;               // s x s RGBA8 texels, tiled
    CMTextureHeader3DS mFullHeader; // s x s
    CMTextureHeader3DS mBoundHeader;// what the receivers bind
    GRRenderedShadowInfos* pNext;
};

// Cache generation and the rendered shadow texture pool.
class GRProjShadowsMgrImp : public GRProjShadowsMgrBC {
public:
    static constexpr unsigned kTexLODs = 5;

    GRProjShadowsMgrImp() = default;
    // Frees every texture record of both parities.
    ~GRProjShadowsMgrImp();
    GRProjShadowsMgrImp(const GRProjShadowsMgrImp&) = delete;
    GRProjShadowsMgrImp& operator=(const GRProjShadowsMgrImp&) = delete;

    // Level 2 when invalid, then level 1 (nothing when level 1 is valid).
    void GenerateCache(GROctree* octree, GRProjShadowCache* cache, const GRProjShadowCasterInfos* infos);
    void GenerateL2Cache(GROctree* octree, GRProjShadowCache* cache, const GRProjShadowCasterInfos* infos);
    void GenerateL1Cache(GRProjShadowCache* cache, const GRProjShadowCasterInfos* infos);

    // Texture pool. The frame parity is bit 0 of the engine frame counter.
    void SetTextureFrame(uint32_t engineFrame) { muiTextureFrame = engineFrame; }
    // Frees, for each LOD of the current parity, the records beyond the frame's need and
    // rewinds the lists for reuse.
    void FreeRenderedShadowsTextures(const unsigned* counts);
    // Draws the casters into a pooled texture of the record's LOD and hands it to the record.
    // False (nothing drawn, the record without texture) when no block could be allocated.
    bool RenderObjsToTexture(GR3dObjShadowCasterInfos* record, GO3dObj** casters, unsigned count, bool, unsigned shift);
    uint32_t GetPoolCount(unsigned parity, unsigned lod) const { return maTexCounts[(parity & 1) * 5 + lod % 5]; }
    uint64_t GetPoolAllocations() const { return muiPoolAllocations; }
    // Whether RenderObjsToTexture draws (tests of the pool switch it off).
    void SetTextureDrawing(bool on) { mbDrawTextures = on; }

protected:
    // The level-2 projection of prims and instances into the generation's outputs.
    void ProjectInOctree(const GROctree* octree, const GROctreePrim* const* prims, unsigned count,
                         const GRProjShadowCasterInfos* infos);
    void ProjectInOctreeInstances(const GROctree* octree, const GROctreeObjInstance* const* instances, unsigned count,
                                  const GRProjShadowCasterInfos* infos);
    // Fill out with world positions and (u, v, depth) outcodes; false for more than 16383.
    static bool TransformVertices(const BUVector3& origin, GRProjShadowCacheL2Vtx* out, const uint8_t* positions,
                                  unsigned count, unsigned stride, const GRProjShadowCasterInfos* infos);
    static bool TransformInstanceVertices(GRProjShadowCacheL2Vtx* out, const uint8_t* positions, unsigned count,
                                          unsigned stride, const float* world, const GRProjShadowCasterInfos* infos);
    bool AddL2Tri(GRProjShadowCacheL2Vtx* a, GRProjShadowCacheL2Vtx* b, GRProjShadowCacheL2Vtx* c);
    void ProjectInCache(uint16_t* triangles, GRProjShadowCacheL2Vtx* vertices, unsigned vertexCount,
                        unsigned triangleCount, const GRProjShadowCasterInfos* infos);
    static void UpdateClipping(GRProjShadowCacheL2Vtx* vertices, const GRProjShadowCasterInfos* infos, unsigned count);

    // Working state of one generation.
    std::vector<GRProjShadowCacheL2Vtx> mL2Vertices;
    std::vector<uint16_t> mL2Triangles;
    std::vector<GRProjShadowCacheL2Vtx> mScratch;
    std::vector<GRProjShadowCacheL1Vtx> mL1Vertices;
    std::vector<uint16_t> mL1Triangles;
    std::vector<const GROctreePrim*> mPrims;
    std::vector<const GROctreeObjInstance*> mInstances;
    uint32_t muiTriangleCount = 0;
    uint32_t muiVertexCount = 0;
    BUVector3 mvLightDirection{0.0f, -1.0f, 0.0f};

    // Texture pool: entry 5 x parity + LOD.
    GRRenderedShadowInfos* mapTexLists[10] = {};
    GRRenderedShadowInfos* mapTexCursors[10] = {};
    uint32_t maTexCounts[10] = {};
    uint32_t muiTextureFrame = 0;
    uint64_t muiPoolAllocations = 0;
    bool mbDrawTextures = true;
};

// The walk over the tree of octrees.
class GRProjShadowsMgr : public GRProjShadowsMgrImp {
public:
    // Validates and fills the caster's caches for every receiving octree whose box meets the
    // caster's receiver box.
    void ProcessCache(GRProjShadowCache** caches, const BUSphere& sphere, const BUDynBoundingVolumeTree<GROctree>* octrees,
                      const GRProjShadowCasterInfos* infos, float l2Factor);
    // The leaf step of ProcessCache for one octree (true: continue).
    bool ProcessCacheLeaf(GRProjShadowCache** caches, const BUSphere& sphere, GROctree* octree,
                          const GRProjShadowCasterInfos* infos, float l2Factor);
};
