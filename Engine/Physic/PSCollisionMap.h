// PSCollisionMap: the collision map of a level environment (chunk 3004): an octree over the
// level's collision triangles, the environment materials with their CRC table and, from version
// 4 on, environment primitives (shapes placed in the world) and their instances. The chunk is
// read through bounds checks into native records; every count, offset and index is checked
// against the payload before it becomes a pointer. The physics manager links registered maps
// into its list (the first field is the next map) and its box tree of maps.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNode.h"
#include "BaseUtils/Math/BUAABB.h"
#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"

class PSCollisionMapBC;
class PSEnvColTriangle;
class PSShape;

// A sphere query for environment primitives: the sphere, the material mask and the caller's
// output arrays with their room. A null array receives nothing (and nothing is counted for it).
struct PSGetPrimInSphere {
    BUSphere sphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t uiTriangleCapacity = 0xFFFFFFFFu;
    uint32_t uiMask = 0xFFFFFFFFu;
    PSEnvColTriangle** ppTriangles = nullptr;
    PSEnvColPrimInstances** ppInstances = nullptr;
    uint32_t uiInstanceCapacity = 0;
    PSEnvColPrim** ppPrims = nullptr;
    uint32_t uiPrimCapacity = 0;
};
struct PSRayIntersectIn;
struct PSThinRay;
struct PSRayIntersectOut;
struct TestArcCircleCollisionIn;

// An environment material (28 bytes in the file). The attribute part (flags and collision mask)
// is what primitives test their no-response masks against.
struct PSEnvColMaterial {
    static constexpr uint32_t kFlag_NoCollision = 0x10000;
    static constexpr uint32_t kFlag_Changed = 0x10000000;

    uint16_t uiUnused = 0;
    uint16_t uiSurfaceId = 0;
    PSEnvColAttrib mAttrib;
    float fFriction = 0.0f;
    float fRestitutionWeight = 0.0f;
    float fRestitution = 0.0f;
    PSCollisionMapBC* pMap = nullptr;
};

// A collision triangle (108 bytes in the file). In memory the plane and flag word share the
// first cache line, the edge planes fill the second: the ray and sphere rejections read one line.
class alignas(64) PSEnvColTriangle {
public:
    // Flag word in memory: stamp in bits 0-23, interior edges 24-26, interior vertices 27-29,
    // two-sided 30, the file's bit 31 kept.
    static constexpr uint32_t kStampMask = 0x00FFFFFFu;
    static constexpr uint32_t kInteriorEdgeShift = 24;
    static constexpr uint32_t kInteriorVertexShift = 27;
    static constexpr uint32_t kTwoSided = 1u << 30;
    static constexpr uint32_t kKeptBit = 1u << 31;

    PSEnvColMaterial* pMaterial = nullptr;
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    float fD = 0.0f;
    uint32_t uiFlags = 0;
    BUVector3 av[3];
    BUPlane aEdgePlanes[3];

    // The file's flag word in its memory form (stamp 0).
    static uint32_t RepackFileFlags(uint32_t file);
};

// An octree node: a branch's children (null when absent) or a leaf's three lists. A leaf's
// counts and lists share the first cache line with its box.
struct alignas(64) PSOctreeNode {
    static constexpr uint32_t kFlag_Leaf = 0x100;

    uint32_t uiFlags = 0;
    uint32_t uiTriangleCount = 0;
    uint32_t uiInstanceCount = 0;
    uint32_t uiPrimCount = 0;
    PSEnvColTriangle** ppTriangles = nullptr;
    PSEnvColPrimInstances** ppInstances = nullptr;
    PSEnvColPrim** ppPrims = nullptr;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vHalfExtents{0.0f, 0.0f, 0.0f};
    PSOctreeNode* apChildren[8] = {};

    bool IsLeaf() const { return (uiFlags & kFlag_Leaf) != 0; }
};

// Set bits of each byte: the walk counts present octants without a population-count instruction.
struct PSOctantCountTable {
    uint8_t n[256];
    constexpr PSOctantCountTable() : n() {
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t b = i; b; b &= b - 1) ++n[i];
    }
};
inline constexpr PSOctantCountTable kPSOctantCount{};

// The octree as the queries walk it: 32 bytes a node, the present children of a branch side by
// side in octant order (a child's slot is the first plus the number of present octants before
// it). A leaf carries its triangle count and the start of its triangles in the walk's lists;
// a leaf with primitives, instances or a very long list is read through its full node. Built
// once at load from the full nodes, same boxes.
struct alignas(32) PSOctreeWalkNode {
    static constexpr uint32_t kLeaf = 0x100;
    static constexpr uint32_t kLeafFull = 0x200;
    static constexpr uint32_t kLeafCountShift = 10;
    static constexpr uint32_t kMaxLeafCount = 0xFFFFFFFFu >> kLeafCountShift;

    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vHalfExtents{0.0f, 0.0f, 0.0f};
    uint32_t uiFirst = 0;  // a branch's first child slot, a leaf's first entry in the walk's lists
    uint32_t uiInfo = 0;   // a branch's mask of present octants; kLeaf, kLeafFull, the leaf's count

    bool IsLeaf() const { return (uiInfo & kLeaf) != 0; }
    bool HasChild(uint32_t octant) const { return (uiInfo >> octant) & 1u; }
    uint32_t ChildSlot(uint32_t octant) const { return uiFirst + kPSOctantCount.n[uiInfo & ((1u << octant) - 1u)]; }
    // A branch's number of present children.
    uint32_t ChildCount() const { return kPSOctantCount.n[uiInfo & 0xFFu]; }

    uint32_t LeafTriangleCount() const { return uiInfo >> kLeafCountShift; }
};

// A triangle's planes as the thin ray tests them, copied once per triangle in the order the
// walk's leaves first list them: a leaf's geometry tests read lines that mostly follow one
// another, and the triangle itself is read only for a ray that meets it.
struct alignas(64) PSOctreeWalkTriangle {
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    float fD = 0.0f;
    BUPlane aEdgePlanes[3];
};

// The triangle of a copy and its material (read for a ray that meets the copy).
struct PSOctreeWalkSource {
    PSEnvColTriangle* pTriangle = nullptr;
    PSEnvColMaterial* pMaterial = nullptr;
};

class PSCollisionMapBC {
public:
    static constexpr uint32_t kTrianglesPerBlock = 1024;
    static constexpr uint32_t kShapeScratchSize = 32768;
    static constexpr uint32_t kFirstQueryStamp = 2000;

    struct CRCEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };

    PSCollisionMapBC() = default;
    ~PSCollisionMapBC();
    PSCollisionMapBC(const PSCollisionMapBC&) = delete;
    PSCollisionMapBC& operator=(const PSCollisionMapBC&) = delete;

    // The material index stored with a CRC, or -1 (the flag is not looked at).
    int32_t FindColMatIndexFromCRC(uint32_t crc, bool unused) const;
    // Run-time material changes (main thread); an index out of range does nothing.
    void ColMaterialSetFlags(uint32_t index, uint32_t flags);
    void ColMaterialSetCollisionFlags(uint32_t index, uint32_t mask);

    uint32_t GetTriangleCount() const { return muiTriangleCount; }
    uint32_t GetBlockCount() const { return muiBlockCount; }
    PSEnvColTriangle* GetTriangle(uint32_t i) const {
        return i < muiTriangleCount ? &mppBlocks[i / kTrianglesPerBlock][i % kTrianglesPerBlock] : nullptr;
    }
    uint32_t GetBlockSize(uint32_t block) const;
    uint32_t GetMaterialCount() const { return muiMaterialCount; }
    PSEnvColMaterial* GetMaterial(uint32_t i) const { return i < muiMaterialCount ? &mpMaterials[i] : nullptr; }
    uint32_t GetCRCCount() const { return uint32_t(mCRCs.size()); }
    // The CRC stored with a material index in the CRC table, or 0xFFFFFFFF.
    uint32_t GetMaterialCRC(uint32_t material) const {
        for (const CRCEntry& e : mCRCs)
            if (e.uiIndex == material) return e.uiCRC;
        return 0xFFFFFFFFu;
    }
    const PSOctreeNode* GetOctree() const { return mNodes.empty() ? nullptr : &mNodes[0]; }
    const PSOctreeWalkNode* GetWalkRoot() const { return mWalk.empty() ? nullptr : &mWalk[0]; }
    // The full node of a node of this map's walk tree.
    const PSOctreeNode& GetWalkFullNode(const PSOctreeWalkNode& w) const {
        return mNodes[mWalkFull[size_t(&w - mWalk.data())]];
    }
    // A walk leaf's entries (LeafTriangleCount() of them; none for kLeafFull): indices of the
    // copied triangles, each naming its triangle.
    const uint32_t* GetWalkEntries(const PSOctreeWalkNode& leaf) const { return mWalkEntries.data() + leaf.uiFirst; }
    const PSOctreeWalkTriangle& GetWalkTriangle(uint32_t entry) const { return mWalkTriangles[entry]; }
    const PSOctreeWalkSource& GetWalkTriangleSource(uint32_t entry) const { return mWalkSources[entry]; }
    uint32_t GetNodeCount() const { return uint32_t(mNodes.size()); }
    uint32_t GetShapeCount() const { return uint32_t(mShapes.size()); }
    uint32_t GetPrimCount() const { return muiPrimCount; }
    PSEnvColPrim* GetPrim(uint32_t i) const { return i < muiPrimCount ? &mpPrims[i] : nullptr; }
    uint32_t GetInstanceCount() const { return muiInstanceCount; }
    PSEnvColPrimInstances* GetInstance(uint32_t i) const { return i < muiInstanceCount ? &mpInstances[i] : nullptr; }
    uint32_t GetVersion() const { return muiVersion; }
    // The next query stamp (under the map's lock in the queries).
    uint32_t NextQueryStamp() { return muiQueryStamp.fetch_add(1, std::memory_order_acq_rel) + 1; }
    uint32_t GetQueryStamp() const { return muiQueryStamp.load(std::memory_order_acquire); }

protected:
    // Hands a material change to the physics manager (none when there is no world).
    static void ReportToWorld(uint32_t flags, uint32_t mask);
    void Free();
    // The walk nodes from the full nodes (after the octree is built).
    void BuildWalk();
    void FillWalk(uint32_t slot, const PSOctreeNode& node,
                  std::unordered_map<const PSEnvColTriangle*, uint32_t>& copies);

    std::vector<CRCEntry> mCRCs;
    PSEnvColTriangle** mppBlocks = nullptr;
    uint32_t muiBlockCount = 0;
    uint32_t muiTriangleCount = 0;
    PSEnvColMaterial* mpMaterials = nullptr;
    uint32_t muiMaterialCount = 0;
    std::vector<PSOctreeNode> mNodes;          // the root first
    std::vector<PSOctreeWalkNode> mWalk;       // the same tree for the walks, the root first
    std::vector<uint32_t> mWalkFull;           // per walk node, its full node's index
    std::vector<uint32_t> mWalkEntries;                // the walk's leaves' lists in walk order
    std::vector<PSOctreeWalkTriangle> mWalkTriangles;  // each listed triangle once, first listed first
    std::vector<PSOctreeWalkSource> mWalkSources;      // the triangle of each copy
    std::vector<void*> mLists;                 // every leaf's lists, one after another
    uint8_t* mpShapeBlock = nullptr;
    std::vector<PSShape*> mShapes;             // the shapes built inside the shape block
    PSEnvColPrim* mpPrims = nullptr;
    uint32_t muiPrimCount = 0;
    uint32_t muiHeaderWord9 = 0;
    PSEnvColPrimInstances* mpInstances = nullptr;
    uint32_t muiInstanceCount = 0;
    uint32_t muiVersion = 0;
    std::atomic<uint32_t> muiQueryStamp{kFirstQueryStamp};
};

class PSCollisionMap : public PSCollisionMapBC {
public:
    explicit PSCollisionMap(uint32_t environment) : hEnvironment(environment) {}
    ~PSCollisionMap() { SetRegistered(false); }

    // Reads chunk 3004 (loading thread): true with an octree; false with one line in the
    // collision channel (reason and offset) and nothing kept but the CRC table read so far.
    bool Load(LDChunk& chunk, BUStream& stream);

    // Next registered map (the physics manager's list).
    PSCollisionMap* mpNextMap = nullptr;
    uint32_t hEnvironment;
    // The map's leaf in the physics manager's tree while registered.
    BUDbvtNode<PSCollisionMap>* mpMapTreeNode = nullptr;
    // Centre and half extents of the octree's root node.
    BUVector3 vRootCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vRootHalfExtents{0.0f, 0.0f, 0.0f};

    // Octree queries (PSCollisionMapQueries.cpp). Any thread; the triangle stamps are taken
    // under the map's lock.
    //
    // The environment primitives the sphere reaches, written from the given positions of the
    // query's arrays: counts of triangles, primitives and instances written. Triangles are
    // written once each; primitives and instances may repeat (one entry per leaf).
    void GetPrimitivesInSphere(const PSGetPrimInSphere& q, uint32_t triangles, uint32_t primitives,
                               uint32_t instances, uint32_t& nT, uint32_t& nP, uint32_t& nI);
    // The thin ray through the octree, nearest leaf first; t is the best fraction in and out.
    bool CheckRayIntersectionNoRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t);
    // The ray with a radius: leaves the grown ray reaches, sorted along the ray.
    bool CheckRayIntersectionWithRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t);
    // The triangles in the view (planes facing out of it): flags 0 inside every plane, 1 cut.
    void GetEnvPrimitiveFromView(const BUPlane* planes, uint32_t planeCount, const BUVector3& eye, uint32_t& count,
                                 uint32_t capacity, PSEnvColTriangle** triangles, uint32_t* flags, uint32_t mask);
    // The nearest point of the arc on a triangle nearer than distance.
    bool TestArcCircleCollision(const TestArcCircleCollisionIn& arc, float& distance, BUVector3& point);
    // The index of a triangle of this map, or 0xFFFFFFFF.
    uint32_t GetTriangleIndex(const PSEnvColTriangle* tri) const;
    // The index of a material of this map, or -1.
    int32_t GetMaterialIndex(const PSEnvColMaterial* m) const {
        return m && mpMaterials && m >= mpMaterials && m < mpMaterials + muiMaterialCount ? int32_t(m - mpMaterials) : -1;
    }
    // Clears the changed bit of every material.
    void ClearMaterialChangedBits();
    uint32_t GetSphereQueryCount() const { return muiSphereQueries; }

    // Registration state kept by the environment (switched on or off with its collision part);
    // only a map with an octree can be switched on. Main thread.
    void SetRegistered(bool on);
    bool IsRegistered() const { return mbRegistered; }
    static uint32_t GetRegisteredCount() { return suiRegistered.load(std::memory_order_acquire); }

private:
    bool Refuse(const char* why, uint64_t offset);
    // `entry` < 0: the node's box is tested first; otherwise the ray is known to enter it there.
    bool RayNode(const PSOctreeWalkNode* node, const PSThinRay& ray, PSRayIntersectOut& out, float& t,
                 float entry);
    // A walk leaf against the thin ray.
    bool RayWalkLeaf(const PSOctreeWalkNode* node, const PSThinRay& ray, PSRayIntersectOut& out, float& t);
    bool CheckRayIntersectionLeafNoRadius(const PSOctreeNode* node, const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                          float& t);
    bool CheckRayIntersectionLeafWithRadius(const PSOctreeNode* node, const PSRayIntersectIn& in,
                                            PSRayIntersectOut& out, float& t);
    bool RayLeaf(const PSOctreeNode* node, const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t, bool radius);
    // The next 24-bit triangle stamp.
    uint32_t TakeStamp();

    const PSOctreeNode& LeafOf(const PSOctreeWalkNode& w) const { return GetWalkFullNode(w); }

    // Guards the triangle stamps of this map's queries.
    std::mutex mStampLock;
    uint32_t muiSphereQueries = 0;
    bool mbRegistered = false;
    static inline std::atomic<uint32_t> suiRegistered{0};
};
