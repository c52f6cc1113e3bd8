// GRTrailSystem: the geometric core of a motion trail. A ring of frames, each holding the
// world positions of the trail's one to four points at one moment: samples taken at the
// definition's frequency, frames interpolated between samples (straight, then re-shaped as a
// cubic once later samples are known), super-samples between animation sub-steps, ageing,
// the head glued to the moving points, the trail's length and its clipping box.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Resources/RZResource.h"

class RZMotionTrail;

// The values of a trail definition the trail system reads: life T (seconds), sample
// frequency F (samples per second), interpolation count N, ring capacity (frames, at least
// 2) and texture period P (seconds of trail per texture unit; above 0 enables the wrap).
struct GRTrailDef {
    float fLife = 0.0f;
    float fFreq = 0.0f;
    uint32_t uiInterp = 0;
    uint32_t uiCapacity = 2;
    float fPeriod = 0.0f;
};
// The definition's values; a capacity below 2 is raised to 2 (the ring needs two frames).
GRTrailDef GRTrailDefFromRez(const RZMotionTrail& rez);

// One trail's record in an object's level data.
struct GRMotionTrailLoadInfo {
    static constexpr uint32_t kMaxPoints = 4;
    uint32_t uiFlags = 0;              // bit 0 enabled, bit 1 follow animation, bit 2 copy
    uint32_t uiName = 0xFFFFFFFFu;     // CRC-32 of the trail's name
    ResourceHandle hDefinition = kInvalidResourceHandle;
    float fWidth = 0.0f;               // ribbon width of single-point trails
    uint32_t uiPointCount = 0;         // 1 to 4
    uint32_t auiBones[kMaxPoints] = {};
    BUVector3 avOffsets[kMaxPoints] = {BUVector3(0, 0, 0), BUVector3(0, 0, 0), BUVector3(0, 0, 0), BUVector3(0, 0, 0)};
};

// Flags of a frame.
enum GRMotionTrailFrameFlags_e : uint32_t {
    kMTFrame_Live = 0x1,
    kMTFrame_Paused = 0x2,       // recorded while paused or paused by distance
    kMTFrame_SuperSample = 0x4,
    kMTFrame_Interpolated = 0x8,  // made between two samples
};

struct GRMotionTrailFrame {
    float fLife;
    float fTexCoord;
    uint32_t uiFlags;
    float fDistance;  // from the head along the first point
    GRMotionTrailFrame* pNewer;
    GRMotionTrailFrame* pOlder;
};

// Centre and half extents.
struct GRMotionTrailBox {
    BUVector3 vCenter{0.0f, 0.0f, 0.0f};
    BUVector3 vHalf{0.0f, 0.0f, 0.0f};
};

// The ring: the head is the newest frame, the slot after it the oldest.
class MTFrameBuffer {
public:
    MTFrameBuffer() = default;
    ~MTFrameBuffer() { FreeFrames(); }
    MTFrameBuffer(const MTFrameBuffer&) = delete;
    MTFrameBuffer& operator=(const MTFrameBuffer&) = delete;

    // Allocates and chains `capacity` frames when none exist (capacity below 2 is raised to
    // 2); stores the capacity in every case. False when the allocation fails.
    bool AllocFrames(unsigned capacity);
    // Advances the head; a slot that was not live raises the live count and the vertex count.
    GRMotionTrailFrame* AddFrame(uint32_t& vertexCount, unsigned verticesPerFrame);
    void FreeFrames();

    GRMotionTrailFrame* Frames() const { return mpFrames; }
    GRMotionTrailFrame* Head() const { return mpFrames ? &mpFrames[muiHead] : nullptr; }
    GRMotionTrailFrame* Oldest() const { return mpFrames ? &mpFrames[(muiHead + 1) % muiCapacity] : nullptr; }
    uint32_t IndexOf(const GRMotionTrailFrame* f) const { return uint32_t(f - mpFrames); }
    uint32_t GetCapacity() const { return muiCapacity; }
    uint32_t GetLiveCount() const { return muiLive; }
    uint32_t GetHeadIndex() const { return muiHead; }
    // Checks the chain (oldest to head through the newer links and back through the older
    // links, every slot once) and that the live count equals the frames flagged live.
    bool Validate() const;

    uint32_t muiLive = 0;

private:
    GRMotionTrailFrame* mpFrames = nullptr;
    uint32_t muiHead = 0;
    uint32_t muiCapacity = 0;
};

// What GRMotionTrailBC::Update hands the trail system.
struct GRMotionTrailUpdateParams {
    GRMotionTrailBox mBox;  // in: current clipping box; out: the new one
    float fStep = 0.0f;
    bool bPausedByDistance = false;
    BUMatrix mWorld;
    BUMatrix aBones[GRMotionTrailLoadInfo::kMaxPoints];
    GRMotionTrailBox mSourceBox;
    float fSourceLength = 0.0f;
};

// Main thread. Frames live in the ring; positions in one array indexed by frame slot.
class GRTrailSystem {
public:
    static constexpr uint32_t kMaxSuperSamples = 20;

    GRTrailSystem();
    ~GRTrailSystem();
    GRTrailSystem(const GRTrailSystem&) = delete;
    GRTrailSystem& operator=(const GRTrailSystem&) = delete;

    // Once per frame per sampling trail.
    void Update(GRMotionTrailUpdateParams& params, const GRTrailDef& def);
    // Adds a sampled frame (or a super-sample) with its interpolated frames before it.
    void AddFrame(const GRTrailDef& def, bool pausedByDistance, const BUMatrix* matrices, float life, float step,
                  bool superSample);
    // Ages every frame, counts vertices and re-shapes the newest seam.
    void UpdateFrames(const GRTrailDef& def, float step);
    void DistributeLatestSuperSamples(const GRTrailDef& def, const GRMotionTrailUpdateParams& params);
    // Box and length from the frames (or, for a copy, the source's moved by the relative matrix).
    void UpdateClippingBBoxAndMotionTrailLength(GRMotionTrailBox& out, const BUVector3& position, float sourceLength,
                                                const GRMotionTrailBox* sourceBox);
    // The texture-coordinate wrap: with P above 0 and the counter below 0, T is added to the
    // counter and to every live frame's coordinate.
    void WrapTexCoords(const GRTrailDef& def);

    // Allocates the frames and, when missing or with reset, the positions for `capacity`.
    bool AllocRing(unsigned capacity, bool reset);
    void FreeRing();

    BUVector3* GetPos(const GRMotionTrailFrame* f) const { return mpPositions + mFrames.IndexOf(f) * PointCount(); }
    unsigned PointCount() const { return mSettings.uiPointCount ? mSettings.uiPointCount : 1; }
    unsigned VerticesPerFrame() const { return PointCount() < 2 ? 2 : PointCount(); }

    MTFrameBuffer mFrames;
    bool mbPaused = false;
    uint32_t muiLastUpdateFrame = 0;
    BUMatrix mStoredWorld;
    uint32_t muiPrevFlags = 0;
    float mfSampleClock = 0.0f;
    float mfSuperSampledTime = 0.0f;
    uint32_t muiSuperSampleCount = 0;
    GRMotionTrailFrame* mapSuperSampleFrames[kMaxSuperSamples] = {};
    GRMotionTrailLoadInfo mSettings;
    BUMatrix mRelative;
    BUVector3* mpPositions = nullptr;
    uint32_t muiVertexCount = 0;
    float mfTexCounter = 0.0f;
    float mfLength = 0.0f;
    float mfDeferredStep = 0.0f;
    bool mbFirstFrameAdded = false;

private:
    void AdjustInterpolation(const GRTrailDef& def, GRMotionTrailFrame* const window[4]);
    void PlaceLinear(const GRTrailDef& def, const BUVector3* a, const BUVector3* b, GRMotionTrailFrame* start);
    void PlaceCubic(const GRTrailDef& def, const BUVector3* p0, const BUVector3* p1, const BUVector3* p2,
                    const BUVector3* p3, GRMotionTrailFrame* start);
    void InterpolateLifeTime(const GRTrailDef& def, GRMotionTrailFrame* f1, GRMotionTrailFrame* f2);
    // Walks the frames keeping the window and re-shapes at `target` (no ageing).
    void ReshapeAt(const GRTrailDef& def, GRMotionTrailFrame* target);
};

// The cubic placement of one point between p1 and p2 at t (exposed for tests).
BUVector3 GRTrailCubicPoint(const BUVector3& p0, const BUVector3& p1, const BUVector3& p2, const BUVector3& p3, float t);
