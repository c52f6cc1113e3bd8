// NMNavMeshMap: the navigation mesh of one level environment (chunk 3007): triangle meshes over
// the walkable surfaces with their neighbour links and groups, an octree over the triangles,
// and per-group values and parameter blocks. Read on the package loading thread, registered
// with the navigation mesh manager, read only afterwards.
//
// Readings settled here (the path finder builds on them):
// - GetGroupData(group, value) answers the group's parameter block data and writes the group's
//   value from sub-chunk 3009 (not its name CRC). The facade's GetGroupData(environment, mesh
//   index, out data) is a different entry of the path finder's and is not this operation.
// - FindNavMeshTriIdxFromRay returns the triangle and writes the environment and the mesh.
// - The per-edge words of a triangle: auiNeighbors[k] is the triangle across edge k, and
//   auiEdgeCost[k] the cost of stepping to that neighbour; edge k joins vertices (0, 2), (1, 2)
//   and (0, 1) for k = 0, 1, 2. auiEdgeData[k] is the second word of the edge, kept unread.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCRCTable.h"
#include "BaseUtils/Containers/BUDbvtNode.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"

class BUStream;
class GLParamBlock;
class LDChunk;

using EnvironmentHandle = uint32_t;

// One triangle as held in memory (the file's 88-byte record reordered).
struct NMNavMeshTriInfos {
    BUVector3 vPosition;       // the point the nearest-triangle search measures to
    BUVector3 avVertices[3];
    uint32_t auiNeighbors[3];  // across edge k; 0xFFFFFFFF (or 0x10000 and above) none
    uint32_t auiEdgeCost[3];   // cost of stepping to neighbour k
    uint32_t auiEdgeData[3];   // a further word per edge, kept for game code
    uint32_t uiGroup;          // 0xFFFFFFFF when the group has no parameter data
};
static_assert(sizeof(NMNavMeshTriInfos) == 88, "a triangle keeps the file record's size");

struct NMNavMesh {
    uint32_t auiHeader[6];     // as read; nothing here reads it
    uint32_t uiTriCount;       // low 16 bits of the file's count
    NMNavMeshTriInfos* pTriangles;
};

// A leaf entry of the octree.
struct NMNavOctreeEntry {
    uint32_t uiMesh;
    uint32_t uiTriangle;
};

// A node of the octree as held in memory: child links are native pointers (the file's byte
// offsets are checked and turned into these at load).
struct NMNavOctreeNode {
    static constexpr uint32_t kFlag_Leaf = 0x100;
    uint32_t uiFlags;            // bit i: child i present; 0x100 leaf
    BUVector3 vCentre;
    BUVector3 vHalfExtents;
    NMNavOctreeNode* apChildren[8];  // branch
    uint32_t uiEntryCount;           // leaf
    const NMNavOctreeEntry* pEntries;
    bool IsLeaf() const { return (uiFlags & kFlag_Leaf) != 0; }
};

// Per axis (x, y, z): the children on the positive and on the negative side.
extern const uint32_t kuiOctreeNodePos[3][2];

// Query input/output: the mesh asked for (0xFFFFFFFF any; on output the result's) and the
// triangle found (0xFFFFFFFF none).
struct NMNavOctreeInfo {
    uint32_t uiMesh;
    uint32_t uiTriangle;
};

struct NMNavRayIntersectIn {
    BUVector3 vOrigin;
    BUVector3 vDelta;
    uint32_t uiFlags;  // bit 0: stop at the first hit
};

struct NMNavMeshGroup {
    uint32_t uiValue;             // 0xFFFFFFFF until the 3009 table sets it
    GLParamBlock* pParamBlock;    // owned (one reference)
};

class NMNavMeshMap {
public:
    using CRCTable = BUCRCTable<uint32_t, 0xFFFFFFFFu>;
    static constexpr uint32_t kChunkType = 3007;
    static constexpr uint32_t kMaxBlocks = 1000;
    static constexpr uint32_t kBlockSize = 131072;
    static constexpr uint32_t kTriRecordSize = 88;
    static constexpr uint32_t kMeshHeaderSize = 24;
    static constexpr float kMaxPointRadius = 100.0f;

    explicit NMNavMeshMap(EnvironmentHandle environment);
    ~NMNavMeshMap();
    NMNavMeshMap(const NMNavMeshMap&) = delete;
    NMNavMeshMap& operator=(const NMNavMeshMap&) = delete;

    // Reads the 3007 chunk's sub-chunks. False, with one line in "navmesh" and a corruption
    // report, when a count, size, CRC table, neighbour, octree offset or entry contradicts its
    // sub-chunk; the map then holds nothing and is only fit for deletion. Loading threads.
    bool Load(LDChunk& chunk, BUStream& stream);

    uint32_t GetTriCount(uint32_t mesh) const { return mesh < muiNavMeshCount ? mpNavMeshes[mesh].uiTriCount : 0; }
    NMNavMeshTriInfos* GetTriangles(uint32_t mesh) const {
        return mesh < muiNavMeshCount ? mpNavMeshes[mesh].pTriangles : nullptr;
    }
    // The group's parameter block data (null without data); value receives the group's value.
    // A group index not below the group count: null, nothing written.
    void* GetGroupData(uint32_t group, uint32_t* value) const;
    // The group's parameter block (null when none). For tools.
    GLParamBlock* GetGroupParamBlock(uint32_t group) const {
        return group < muiGroupCount ? mpGroups[group].pParamBlock : nullptr;
    }
    uint32_t FindGroupIndexFromCRC(uint32_t crc) const;
    uint32_t FindNavMeshIndexFromCRC(uint32_t crc, bool unused = false) const;

    // The triangle the segment origin .. origin + fraction * delta meets; fraction lowered to
    // the hit (the collision shapes' line and segment tests: a segment lying in a triangle's
    // plane meets it only where it crosses it, at the point where it enters).
    void FindTriIdxFromRay(uint32_t mesh, const BUVector3& origin, const BUVector3& delta, uint32_t startTri,
                           bool nearest, float& fraction, NMNavOctreeInfo& info) const;
    // Near the start triangle in this map, else over every registered map.
    uint32_t FindNavMeshTriIdxFromRay(uint32_t mesh, const BUVector3& origin, const BUVector3& delta,
                                      uint32_t startTri, bool nearest, EnvironmentHandle& environment,
                                      uint32_t& meshOut) const;
    // The triangle whose position is nearest the point within radius (at most 100); radius
    // becomes the distance found (the radius searched when nothing was found).
    void FindNearestTriIdxFromPoint(uint32_t mesh, const BUVector3& point, float& radius,
                                    NMNavOctreeInfo& info) const;

    bool CheckRayIntersection(const NMNavOctreeNode* node, const NMNavRayIntersectIn& in, NMNavOctreeInfo& info,
                              float& fraction) const;
    bool GetNearestPrimInSphere(const NMNavOctreeNode* node, const BUSphere& sphere, NMNavOctreeInfo& info,
                                float& bestSquared) const;
    uint32_t FindTriIdxFromPointInNeighbors(const NMNavMesh* mesh, const NMNavMeshTriInfos* triangle,
                                            const BUVector3& origin, const BUVector3& delta, uint32_t depth,
                                            float& fraction) const;

    void SetNode(BUDbvtNode<NMNavMeshMap>* node) { mpTreeNode = node; }
    BUDbvtNode<NMNavMeshMap>* GetNode() const { return mpTreeNode; }

    EnvironmentHandle GetEnvironment() const { return mhEnvironment; }
    uint32_t GetNavMeshCount() const { return muiNavMeshCount; }
    uint32_t GetGroupCount() const { return muiGroupCount; }
    uint32_t GetBlockCount() const { return muiBlockCount; }
    uint32_t GetBlockSize(uint32_t block) const { return block < muiBlockCount ? mpBlockSizes[block] : 0; }
    uint32_t GetTotalTriCount() const;
    const NMNavOctreeNode* GetOctree() const { return mpOctree; }
    const NMNavMesh* GetNavMesh(uint32_t mesh) const { return mesh < muiNavMeshCount ? &mpNavMeshes[mesh] : nullptr; }
    uint32_t GetMeshVersion() const { return muiMeshVersion; }

    // Maps in the navigation mesh manager now.
    static uint32_t GetRegisteredCount();

    // The manager's list link.
    NMNavMeshMap* mpNextMap = nullptr;

private:
    // The walks: want is the mesh asked for at the start of the query (info's mesh changes
    // with each hit, and must not narrow the rest of an any-mesh search).
    bool CheckRay(const NMNavOctreeNode* node, const NMNavRayIntersectIn& in, uint32_t want, NMNavOctreeInfo& info,
                  float& fraction) const;
    bool NearestInSphere(const NMNavOctreeNode* node, const BUSphere& sphere, uint32_t want, NMNavOctreeInfo& info,
                         float& bestSquared) const;
    bool LoadGroups(LDChunk& sub, BUStream& stream);
    bool LoadNavMesh(LDChunk& chunk, BUStream& stream, uint32_t n, const uint32_t* sizes);
    bool LoadOctree(LDChunk& sub, BUStream& stream);
    bool LoadGroupParams(LDChunk& chunk, LDChunk& sub, BUStream& stream);
    bool Refuse(const char* what, uint64_t offset);
    void Free();

    NMNavOctreeNode* mpOctree = nullptr;
    NMNavOctreeEntry* mpOctreeEntries = nullptr;
    uint32_t muiOctreeNodeCount = 0;
    uint32_t muiNavMeshCount = 0;
    uint8_t** mppBlocks = nullptr;
    uint32_t* mpBlockSizes = nullptr;
    uint32_t muiBlockCount = 0;
    NMNavMesh* mpNavMeshes = nullptr;
    CRCTable::entry* mpMeshCRCs = nullptr;
    uint32_t muiMeshCRCCount = 0;
    CRCTable::entry* mpGroupCRCs = nullptr;
    uint32_t muiGroupCRCCount = 0;
    uint32_t muiGroupCount = 0;
    NMNavMeshGroup* mpGroups = nullptr;
    BUDbvtNode<NMNavMeshMap>* mpTreeNode = nullptr;
    EnvironmentHandle mhEnvironment;
    uint32_t muiMeshVersion = 0;
};
