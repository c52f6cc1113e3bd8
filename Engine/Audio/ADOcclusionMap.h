// The sound occlusion map of a level environment: an octree of occluder triangles with acoustic
// materials, queried with segments between a sound and a listener, and a propagation graph of
// points joined by passages along which sound travels around the occluders.
#pragma once

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"

// A segment query: origin, segment (end - origin) and flags (bit 0: stop at the first hit).
struct ADRayIntersectionIn {
    static constexpr uint32_t kFlag_FirstHitOnly = 0x1;
    BUVector3 vOrigin{0.0f, 0.0f, 0.0f};
    BUVector3 vSegment{0.0f, 0.0f, 0.0f};
    uint32_t uiFlags = 0;
};

// One hit: distance along the segment (world units), transmission factor and material word.
struct ADRayIntersectionOut {
    float fDistance = 0.0f;
    float fTransmission = 0.0f;
    uint32_t uiMaterial = 0;
};

struct ADOcclusionMaterial {
    uint32_t uiWord = 0;
    float fTransmission = 1.0f;
};

// One occluder triangle: its plane and three edge planes (inside: non-positive side of all).
struct ADOcclusionPrim {
    static constexpr uint32_t kFileSize = 108;
    const ADOcclusionMaterial* pMaterial = nullptr;
    float afPlane[4] = {};
    float afEdges[3][4] = {};
    uint32_t uiStamp = 0;
};

struct ADPropagationNode {
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    float fAttenuation = 1.0f;
    int32_t iFirstConnection = -1;  // index into the connection array, -1 none
    BUVector3 avListenerPos[2] = {{-10000.0f, -10000.0f, -10000.0f}, {-10000.0f, -10000.0f, -10000.0f}};
    uint8_t auiFlags[2] = {2, 2};
    float afDistance[2] = {FLT_MAX, FLT_MAX};
    int32_t aiNext[2] = {-1, -1};  // next node toward the listener, -1 none
};

// Per-listener node flags.
enum : uint8_t {
    kPropNode_Visited = 0x1,
    kPropNode_ForceTest = 0x2,
    kPropNode_QueryNode = 0x10,
    kPropNode_SeesListener = 0x20
};

struct ADPropagationConnection {
    uint32_t uiTarget = 0;
    float fLength = 0.0f;
    uint8_t auiValue[2] = {};
    int32_t iNext = -1;
};

// The graph: data nodes followed by one query node per listener.
class ADPropagationGraph {
public:
    static constexpr uint32_t kMaxNodes = 160;
    static constexpr uint32_t kMaxConnections = 256;

    struct FileNode {
        BUVector3 vPosition;
        float fAttenuation;
        uint32_t uiFirst, uiCount;
    };
    struct FileConnection {
        uint32_t uiTarget;
        uint32_t uiValue;
    };

    // Builds the graph from validated records (targets below the node count, ranges inside
    // the connections).
    void Init(const FileNode* nodes, uint32_t n, const FileConnection* connections, uint32_t c);
    // Shortest paths from the listener's position over the data nodes that see it.
    void UpdateNodeDistanceToListener(const BUVector3& position, uint32_t listener);
    // Refills the listener's node list with the data nodes, nearest to the listener first.
    void SortNodesByDistanceToListener(uint32_t listener);

    uint32_t GetDataNodeCount() const { return muiDataNodes; }
    ADPropagationNode& GetNode(uint32_t i) { return mNodes[i]; }
    const ADPropagationNode& GetNode(uint32_t i) const { return mNodes[i]; }
    const std::vector<uint32_t>& GetSortedNodes(uint32_t listener) const { return maSorted[listener & 1]; }
    uint32_t GetConnectionCount() const { return uint32_t(mConnections.size()); }

private:
    std::vector<uint32_t> maSorted[2];
    std::vector<ADPropagationNode> mNodes;
    std::vector<ADPropagationConnection> mConnections;
    uint32_t muiDataNodes = 0;
};

// An octree node resolved from the blob: children by index, leaf references into the map's
// reference array (flags: bit i child i present, 0x100 leaf).
struct ADOctreeNode {
    float afCentre[3];
    float afHalf[3];
    uint32_t uiFlags;
    int32_t aiChild[8];
    uint32_t uiFirstRef, uiRefCount;
};

// Portable part: primitives, materials, the resolved octree and the graph.
class ADOcclusionMapBC {
public:
    static constexpr uint32_t kPrimsPerBlock = 1024;
    static constexpr uint32_t kMaxHitsPerQuery = 4;
    // Largest primitive count and octree size accepted from a file.
    static constexpr uint32_t kMaxPrims = 1u << 20;
    static constexpr uint32_t kMaxOctreeNodes = 1u << 20;

    ADOcclusionMapBC() = default;
    ADOcclusionMapBC(const ADOcclusionMapBC&) = delete;
    ADOcclusionMapBC& operator=(const ADOcclusionMapBC&) = delete;

    // The segment query from the root; count starts where the caller set it and the query
    // stops at maximum. Each primitive is tested once per stamp.
    void CheckRayIntersection(const ADRayIntersectionIn& in, ADRayIntersectionOut* hits, uint32_t& count, uint32_t maximum,
                              uint32_t stamp);
    // Reference: every primitive tested (benchmarks and tests).
    void CheckRayIntersectionBruteForce(const ADRayIntersectionIn& in, ADRayIntersectionOut* hits, uint32_t& count,
                                        uint32_t maximum, uint32_t stamp);

    bool HasOctree() const { return !mOctree.empty(); }
    uint32_t GetPrimCount() const { return muiPrimCount; }
    uint32_t GetMaterialCount() const { return uint32_t(mMaterials.size()); }
    const ADOcclusionMaterial& GetMaterial(uint32_t i) const { return mMaterials[i]; }
    ADPropagationGraph& GetGraph() { return mGraph; }
    const ADPropagationGraph& GetGraph() const { return mGraph; }

protected:
    ADOcclusionPrim* Prim(uint32_t i) { return &mBlocks[i / kPrimsPerBlock][i % kPrimsPerBlock]; }
    void Query(uint32_t node, const float* o, const float* s, ADRayIntersectionOut* hits, uint32_t& count,
               uint32_t maximum, uint32_t stamp, float segLen);
    bool TestPrim(ADOcclusionPrim& p, const float* o, const float* s, ADRayIntersectionOut* hits, uint32_t& count,
                  uint32_t stamp, float segLen);
    void Clear();

    std::vector<std::unique_ptr<ADOcclusionPrim[]>> mBlocks;
    uint32_t muiPrimCount = 0;
    std::vector<ADOcclusionMaterial> mMaterials;
    std::vector<ADOctreeNode> mOctree;
    std::vector<ADOcclusionPrim*> mRefs;
    ADPropagationGraph mGraph;
};

// Loaded by the package with its environment; registered in the audio manager's list while the
// environment's sound part is active.
class ADOcclusionMap : public ADOcclusionMapBC {
public:
    ADOcclusionMap() = default;
    ~ADOcclusionMap();

    // Reads the chunk's header, data and graph sub-chunks. A map whose data does not hold
    // together is refused (empty, one "audio" line) and the call still succeeds, so the level
    // runs without occlusion; false when the stream fails or the chunk's structure is damaged
    // (sub-chunks that do not tile it, a header that is not 16 bytes). Loading threads.
    bool Load(LDChunk& chunk, BUStream& stream);
    // The same from bytes of the three sub-chunks' payloads (tools, fuzzing).
    bool LoadFromParts(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t dataSize,
                       uint32_t dataVersion, const uint8_t* graph, uint32_t graphSize);
    bool IsRefused() const { return mbRefused; }

    // Registration with the audio manager (its list of maps). Main thread.
    void SetRegistered(bool on);
    bool IsRegistered() const { return mbRegistered; }
    static uint32_t GetRegisteredCount() { return suiRegistered.load(std::memory_order_acquire); }

private:
    bool Refuse(const char* why);

    bool mbRefused = false;
    bool mbRegistered = false;
    static inline std::atomic<uint32_t> suiRegistered{0};
};
