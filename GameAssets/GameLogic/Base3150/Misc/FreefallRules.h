// The free fall's movement model without the engine: the lane grid across the spline, the node
// data and its interpolation, the two lateral steerings, the corridor clamp, the forward speed
// (intro slow-down, boost), and the flying cars' spacing, sway and sampling along their spline.
// The hero (VK3150Freefall.cpp) and the free-fall objects call these with values read from the
// facade; tests and the bench call them alone. Main thread (the version-2 statics are shared).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace freefall3150 {

constexpr float kProgressMax = 0.999999f;
constexpr float kFar = 3e37f;
constexpr float kTiny = 0.000001f;
constexpr float kDefaultExtent = 10.0f;

// The lane grid: node (i, j) at (origin.x + i·spacing.x, origin.y + j·spacing.y), centred.
struct Grid {
    uint32_t uiColumns = 1;
    uint32_t uiRows = 1;
    float fSpacingX = 1.0f;
    float fSpacingY = 1.0f;
    float fOriginX = 0.0f;
    float fOriginY = 0.0f;
};
// A grid from the given values; zero columns or rows, or a spacing that is not positive and
// finite, take the fallback's values for all four.
Grid MakeGrid(uint32_t columns, uint32_t rows, float spacingX, float spacingY, const Grid& fallback);

// The free-fall data block's fields (defaults where the block is short or a value is bad).
struct BlockValues {
    float afMaxSpeed[2] = {8.0f, 8.0f};
    float afRate[2] = {4.0f, 4.0f};
    float fBoostTarget = 10.0f;
    float fBoostRate = 10.0f;
    uint32_t uiCamIdle = 0xFFFFFFFFu;
    uint32_t uiCamBoost = 0xFFFFFFFFu;
    float fFovIdle = 60.0f;
    float fFovBoost = 70.0f;
    Grid grid;
    uint32_t uiDamage = 10;
};
constexpr uint32_t kBlockSize = 0x78;
BlockValues ReadBlock(const void* block);
// The test-and-demo block writer: the fields above at their offsets (kBlockSize bytes).
void WriteBlock(uint8_t* out, const BlockValues& v);

// One node's data (or the interpolation of two): left, right, up, down extents; up; speed.
struct NodeData {
    float afExtents[4] = {kDefaultExtent, kDefaultExtent, kDefaultExtent, kDefaultExtent};
    BXVector3 vUp = BXVector3(0.0f, -1.0f, 0.0f);
    float fSpeed = 0.0f;
};
constexpr uint32_t kNodeDataSize = 0x2C;
// A node data record through the bounds-checked reader; a short or missing record: false.
bool ReadNodeData(const void* block, NodeData* out);
void WriteNodeData(uint8_t* out, const NodeData& n);
// The fraction between two node positions; coincident nodes give 1.
float NodeFraction(float progress, float positionA, float positionB);
NodeData LerpNode(const NodeData& a, const NodeData& b, float f);

// The intro's speed factor: 0.3 + 0.4·clamp(time/2, 0, 1).
float IntroSpeedFactor(float time);

// Stick input: a component counts from 0.1 on.
struct SteerStatics {
    BXVector2 svLastInput;
    BXVector2 svLastWantedSpeed;
    bool sbInputLastFrame = false;
    bool sbStrongInputLastFrame = false;
    float sfStrongInputTime = 0.0f;
};
// Shared by every hero and every fall.
SteerStatics& Statics();
// Version 1's input tolerances per axis: below the minimum no move, above the maximum a whole
// node-to-node move.
extern const BXVector2 skvFreefallMinInputTolerance;
extern const BXVector2 skvFreefallMaxInputTolerance;

// The lateral state a steering step reads and moves.
struct Lateral {
    BXVector2 vOffset;
    float afFactor[2] = {0.0f, 0.0f};
    float afRemaining[2] = {kFar, kFar};
    uint8_t aucMoveStatus[2] = {0, 0};
    float afStoredInput[2] = {0.0f, 0.0f};
    uint32_t auiStoredNode[2] = {0, 0};
};

// Version 2: toward the input, else snap to a surrounding node (the nearest within a quarter
// spacing, else the one along the last input, else the nearest). Returns the wanted speed.
BXVector2 FreefallUpdateWantedLateralSpeedVersion2Point0(SteerStatics& s, Lateral& l, const Grid& g, const BlockValues& b, const BXVector2& input, float dt,
                        bool runningStart);
// Version 1: node to node by the input's strength. Returns the wanted speed.
BXVector2 FreefallUpdateWantedLateralSpeedVersion1Point0(Lateral& l, const Grid& g, const BlockValues& b, const BXVector2& input, float dt, bool runningStart);
// The lateral step of a wanted speed; version 2 never passes the remaining distance.
BXVector2 LateralStep(const Lateral& l, const BXVector2& speed, float dt, bool version2);
// The offset kept inside the extents for a sphere of radius r (a corridor narrower than the
// sphere: its centre); factors pushing out are zeroed.
BXVector2 ClampToCorridor(const BXVector2& offset, const NodeData& n, float r, float factors[2]);
// The spline frame from the tangent and the reference vector: X, Y (Z is the tangent).
void SplineFrame(const BXVector3& tangent, const BXVector3& reference, BXVector3* x, BXVector3* y);

// ---- the flying cars ----
// Distances from 0 with gaps min + r·(max − min), r = draw()/32767, until past `length`; at
// most `capacity` written (each at least 0.000001). A gap that is not positive: 0 cars.
uint32_t SpreadCars(float length, float minGap, float maxGap, int32_t (*draw)(), float* out, uint32_t capacity);
// The buffer the spread needs: length/minGap + 1 (0 for a gap that is not positive).
uint32_t SpreadCapacity(float length, float minGap);
// The sway (parabolic sine) at scroll distance s.
float Sway(float amplitude, float frequency, float s);
// A distance wrapped into (0, length]: subtract length while above, at least 0.000001.
float WrapDistance(float d, float length);
// The sampling weight of the previous sample: (next − t)/(next − last) in [0, 1], 0 for an
// interval of 0.000001 or less.
float SampleWeight(float t, float lastSample, float nextSample);
// The update intervals {sample, interpolate} by camera distance and visibility.
void CarIntervals(float camDistance, bool visible, float* sample, float* interpolate);

}  // namespace freefall3150
