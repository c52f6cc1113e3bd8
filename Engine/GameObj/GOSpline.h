// GOSpline (object type 263): a path through the level made of cubic Bezier segments between
// nodes, open or looped, kept in the spline's local space and approximated by a fixed number
// of samples per segment. Queries (point at a distance, nearest point, first contact with a
// sphere, tangents) read the precomputed samples, never the curves.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUAABB.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjRecords.h"
#include "Engine/GameObj/GOSplineTypes.h"

class BUStream;
class LDChunk;
struct CMChunkGOSpline;

// Main thread, except while a package loading thread builds the spline.
class GOSpline : public GOGameObj {
    BU_POOLED_CLASS(GOSpline, 16)

public:
    enum SplineFlags_e : int32_t {
        kSplineFlag_Looped = 0x1,  // a closing segment joins the last node to the first
        kSplineFlag_Dirty = 0x4,   // the object moved: matrices and sphere must be refreshed
    };
    // Most samples a spline may have (node count + subdivisions x segments); larger rebuilds
    // are refused.
    static constexpr uint64_t kMaxSamples = 1u << 20;
    // Bytes a node needs in the object chunk at least: its chunk header, its first sub-chunk
    // header and the record.
    static constexpr uint32_t kMinNodeChunkBytes = 12 + 12 + 36;

    // Rebuild counter shared by every spline: each rebuild takes the next value as its stamp.
    static std::atomic<int32_t> suiUpdateTotalCount;

    // Makes the class pool's first chunk (8 splines, then chunks of 4). Once. Main thread.
    static void StaticInit();

    // No nodes, flags 0, world matrix identity, stamp 0; told of every frame update.
    explicit GOSpline(uint32_t identifier);
    // Deletes the logic, releases every node's parameter block and frees the arrays.
    ~GOSpline() override;

    // Copies flags, subdivisions, sphere and nodes (parameter blocks copied deeply) into
    // target (a new spline with this one's identifier when null), rebuilds it, then runs the
    // base copy. Null when memory runs out.
    GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) override;
    // Marks the spline dirty: the next query or update refreshes its matrices and sphere.
    void NotifyUpdateFrame() override;

    // Takes the looped bit, subdivisions, node count and sphere from the record. Loading thread.
    void Load(const CMChunkGOSpline& record);
    // Reads the nodes from the object chunk's 2503 chunks, nodeChunk being the first: from each
    // its first sub-chunk's 36-byte record (control before, position, control after) and, when
    // present, its second sub-chunk as the node's parameter block; the next node's chunk is the
    // object chunk's next sub-chunk. Stops at the first chunk that is not a node chunk or
    // cannot be read (it is not given back) and builds with the nodes read; false, with no
    // nodes, when none could be read. Loading thread.
    bool LoadNodes(LDChunk& objectChunk, LDChunk& nodeChunk, BUStream& stream);
    // Fills the spline from a run-time definition for a package: identifier 0, transform into
    // the local and world matrices, points converted to local space when given in world
    // space, one parameter block per node when a block size is given. False (nothing built)
    // without points or memory.
    bool LoadDynamic(const BSplineDefinition& definition, unsigned packageIndex);

    // Rebuilds samples, lengths, boxes and the sphere for nodeCount nodes (at most the node
    // array's) and the subdivisions. False, leaving the spline as it was, for 0 nodes, more
    // samples than kMaxSamples or no memory. Takes a new update stamp.
    bool UpdateSpline(unsigned nodeCount, unsigned subdivisions);

    // Editing. AddNode: refused (false) when index > node count; nodes from index on move up.
    // The point is converted to local space when worldSpace. Rebuilds.
    bool AddNode(unsigned index, const BSplinePoint& point, bool worldSpace);
    // Refused (false) when index >= node count or fewer than 3 nodes exist. Rebuilds.
    bool RemoveNode(unsigned index);
    // Ignored for a bad index; rebuilds when asked.
    void SetNodePosition(unsigned index, const BUVector3& position, const BUVector3& controlBefore,
                         const BUVector3& controlAfter, bool worldSpace, bool rebuild);
    // When the node has a parameter block: data's first word receives the block's tag (its
    // current first word), then the block takes its contents from data. Nothing for null data.
    void SetNodeParamBlock(unsigned index, void* data);

    // The world point at distance x along the spline (clamped to the ends; beyond the end a
    // looped spline gives its start) and the unit tangent there; returns the sample index
    // before the point. A cursor of this spline and rebuild narrows the search; any cursor
    // given is updated. Null position or tangent are not written.
    uint32_t GetPosAbsolute(float x, BUVector3* position, BUVector3* tangent, BSplineCursor* cursor);
    // The fraction of the total length at the point of the spline nearest to `point`, with
    // each axis's difference multiplied by its weight (a weight of 0 drops the axis). Writes
    // the world point and the unit tangent when asked. 0 for a spline of length 0.
    float GetNearestPoint(const BUVector3& axisWeights, const BUVector3& point, BUVector3* nearest, BUVector3* tangent);
    // The fraction of the total length at the first point along the spline where it enters
    // the world-space sphere; -1 when it does not (a spline starting inside the sphere has no
    // entry there).
    float GetContactWithSphere(const BUSphere& sphere);
    // The unit world tangent of node k's segment at distance x (left as is when of length 0).
    void GetTangentFromNode(float x, unsigned node, BUVector3& tangent) const;
    // Bisection over the samples' distances between low and high; see the cursor rules.
    uint32_t FindMinSampleFromDistance(float x, uint32_t low, uint32_t high) const;

    // Checks the built state: counts agree (samples = nodes + subdivisions x segments,
    // segments = nodes - 1 or nodes when looped), distances start at 0 and never decrease,
    // node lengths add up to the last sample's distance, the total covers it, and every
    // sample lies in the local box and its segment's boxes. True for an empty spline.
    bool Validate() const;

    // Refreshes the world matrix, its inverse and the sphere when dirty; true when it did.
    bool Refresh();
    // Refresh, then the base update.
    void Update(float dt);

    bool IsLooped() const { return (miSplineFlags & kSplineFlag_Looped) != 0; }
    int32_t GetSplineFlags() const { return miSplineFlags; }
    // Sets or clears the closing segment; the caller rebuilds (UpdateSpline).
    void SetLooped(bool on) { miSplineFlags = on ? (miSplineFlags | kSplineFlag_Looped) : (miSplineFlags & ~kSplineFlag_Looped); }
    uint32_t GetSubdivisions() const { return muiSubdivisions; }
    uint32_t GetNodeCount() const { return muiNodeCount; }
    const GOSplineNodeInfo* GetNodes() const { return mpNodes; }
    uint32_t GetSampleCount() const { return muiSampleCount; }
    const GOSplineSample* GetSamples() const { return mpSamples; }
    uint32_t GetSegmentCount() const { return muiSegmentCount; }
    const BUAABB* GetSegmentBoxes() const { return mpSegmentBoxes; }
    const BUAABB& GetLocalBox() const { return mLocalBox; }
    float GetTotalLength() const { return mfTotalLength; }
    const BUVector3& GetSphereCentre() const { return mvSphereCentre; }
    float GetSphereRadius() const { return mfSphereRadius; }
    int32_t GetUpdateStamp() const { return miUpdateStamp; }
    const BUMatrix& GetSplineWorldMatrix() const { return mWorld; }

private:
    // Frees the node array (releasing the parameter blocks) and empties the spline.
    void FreeNodes();
    // Replaces the node array (ownership passes), keeping samples until the rebuild.
    void SetNodeArray(GOSplineNodeInfo* nodes, uint32_t count);
    // A point of local space from world space through the inverse matrix (after a refresh).
    BUVector3 ToLocal(const BUVector3& p);
    // The segment of node k as its four Bezier points.
    void SegmentPoints(uint32_t k, BUVector3 p[4]) const;
    // Node index of a sample, held to the last segment.
    uint32_t NodeOfSample(uint32_t sample) const;
    // The sphere from the local box through the spline's world matrix.
    void UpdateSphereFromBox();

    int32_t miSplineFlags = 0;
    uint32_t muiSubdivisions = 0;
    BUVector3 mvSphereCentre{0.0f, 0.0f, 0.0f};
    float mfSphereRadius = 0.0f;
    uint32_t muiNodeCount = 0;
    GOSplineNodeInfo* mpNodes = nullptr;
    float mfTotalLength = 0.0f;
    uint32_t muiSampleCount = 0;
    GOSplineSample* mpSamples = nullptr;
    BUAABB mLocalBox{BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.0f, 0.0f, 0.0f)};
    uint32_t muiSegmentCount = 0;
    BUAABB* mpSegmentBoxes = nullptr;
    BUMatrix mWorld;
    BUMatrix mInvWorld;
    int32_t miUpdateStamp = 0;
    // Node count of the record: the most nodes LoadNodes reads.
    uint32_t muiDeclaredNodes = 0;
};
