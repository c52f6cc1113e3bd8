// The free fall's movement model and the flying cars' arithmetic.
#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"

#include <cmath>
#include <cstring>

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace freefall3150 {

namespace {

// Turns stick input into sideways movement across a grid of nodes and supplies the arithmetic for
// cars spread along a spline. Block and node records are parsed into plain values first. A
// steering version then updates the factors kept in the lateral state and returns a speed, the
// step function turns that into a displacement, and the corridor clamp limits the resulting
// offset. Version 2 also keeps input history in shared statics, so its result depends on earlier
// calls, and its remaining distances must be set before the step is taken. The car functions keep
// no state between calls.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool Good(float v) { return std::isfinite(v) && v > 0.0f; }
void Put32(uint8_t* out, uint32_t offset, const void* v) { std::memcpy(out + offset, v, 4); }

// Grid axis helpers: 0 = x (columns), 1 = y (rows).
uint32_t Count(const Grid& g, int axis) { return axis == 0 ? g.uiColumns : g.uiRows; }
float Spacing(const Grid& g, int axis) { return axis == 0 ? g.fSpacingX : g.fSpacingY; }
float Origin(const Grid& g, int axis) { return axis == 0 ? g.fOriginX : g.fOriginY; }
float Comp(const BXVector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float& Comp(BXVector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// The cell index of an offset: trunc of the relative offset over the spacing, in the grid.
uint32_t CellIndex(const Grid& g, int axis, float offset) {
    const float rel = (offset - Origin(g, axis)) / Spacing(g, axis);
    const float last = float(Count(g, axis) - 1);
    // Clamped while still a float, since converting a negative value to unsigned is undefined.
    // With 3 columns 3 apart from -3, an offset of 1 gives 4/3 and cell 1, and an offset of 9
    // gives 4, held to 2.
    return uint32_t(Clamp(std::trunc(rel), 0.0f, last));
}

// The closest node index (version 1): the cell plus 1 when past half a spacing.
uint32_t ClosestIndex(const Grid& g, int axis, float offset) {
    const float s = Spacing(g, axis);
    const float rel = offset - Origin(g, axis);
    float i = std::trunc(rel / s);
    // With spacing 3 and origin -3, an offset of 1.6 is 4.6 from the origin: cell 1 with 1.6 left
    // over, more than 1.5, so node 2. Exactly half a spacing stays with the lower node.
    if (rel - i * s > s * 0.5f) i += 1.0f;
    return uint32_t(Clamp(i, 0.0f, float(Count(g, axis) - 1)));
}

float NodeAt(const Grid& g, int axis, uint32_t i) { return Origin(g, axis) + float(i) * Spacing(g, axis); }

}  // namespace

// The four values are accepted or refused together, so a grid never mixes its own counts with the
// fallback's spacing. The origin is derived in both cases: 3 columns 3 apart start at -3, giving
// nodes at -3, 0 and 3. The fallback needs at least one column and row, or the unsigned
// subtraction wraps.
Grid MakeGrid(uint32_t columns, uint32_t rows, float spacingX, float spacingY, const Grid& fallback) {
    Grid g = fallback;
    if (columns != 0 && rows != 0 && Good(spacingX) && Good(spacingY) && columns < 4096 && rows < 4096) {
        g.uiColumns = columns;
        g.uiRows = rows;
        g.fSpacingX = spacingX;
        g.fSpacingY = spacingY;
    }
    g.fOriginX = -float(g.uiColumns - 1) * g.fSpacingX * 0.5f;
    g.fOriginY = -float(g.uiRows - 1) * g.fSpacingY * 0.5f;
    return g;
}

// Each read passes the field's current default as its fallback value, so the initialisers of the
// struct decide what a refused value becomes.
BlockValues ReadBlock(const void* block) {
    BlockValues v;
    const camparams::Reader r(block, "VK3150");
    for (int i = 0; i < 2; ++i) {
        v.afMaxSpeed[i] = r.F32In(0x0C + 4 * i, v.afMaxSpeed[i], 0.0f, 1.0e4f);
        v.afRate[i] = r.F32In(0x14 + 4 * i, v.afRate[i], 0.0f, 1.0e4f);
    }
    v.fBoostTarget = r.F32In(0x24, v.fBoostTarget, -1.0e4f, 1.0e4f);
    v.fBoostRate = r.F32In(0x28, v.fBoostRate, 0.0f, 1.0e4f);
    v.uiCamIdle = r.U32(0x30, v.uiCamIdle);
    v.uiCamBoost = r.U32(0x34, v.uiCamBoost);
    v.fFovIdle = r.F32In(0x38, v.fFovIdle, 1.0f, 179.0f);
    v.fFovBoost = r.F32In(0x3C, v.fFovBoost, 1.0f, 179.0f);
    const Grid fallback = MakeGrid(3, 3, 3.0f, 3.0f, Grid());
    // Absent grid values read as 0, which makes the grid builder take the 3 by 3 fallback.
    v.grid = MakeGrid(r.U32(0x64, 0), r.U32(0x68, 0), r.F32(0x6C, 0.0f), r.F32(0x70, 0.0f), fallback);
    v.uiDamage = r.U32(0x74, v.uiDamage);
    return v;
}

void WriteBlock(uint8_t* out, const BlockValues& v) {
    // Zeroed first so that the offsets between the written fields hold 0. The grid's origin is not
    // written, as reading derives it again.
    std::memset(out, 0, kBlockSize);
    const uint32_t size = kBlockSize;
    Put32(out, 0, &size);
    for (int i = 0; i < 2; ++i) {
        Put32(out, 0x0C + 4 * i, &v.afMaxSpeed[i]);
        Put32(out, 0x14 + 4 * i, &v.afRate[i]);
    }
    Put32(out, 0x24, &v.fBoostTarget);
    Put32(out, 0x28, &v.fBoostRate);
    Put32(out, 0x30, &v.uiCamIdle);
    Put32(out, 0x34, &v.uiCamBoost);
    Put32(out, 0x38, &v.fFovIdle);
    Put32(out, 0x3C, &v.fFovBoost);
    Put32(out, 0x64, &v.grid.uiColumns);
    Put32(out, 0x68, &v.grid.uiRows);
    Put32(out, 0x6C, &v.grid.fSpacingX);
    Put32(out, 0x70, &v.grid.fSpacingY);
    Put32(out, 0x74, &v.uiDamage);
}

bool ReadNodeData(const void* block, NodeData* out) {
    const camparams::Reader r(block, "FreefallSplineNodeData");
    if (!r.Valid() || r.Size() < kNodeDataSize) return false;
    // Filled in a local copy, so the caller's record is untouched when the result is false.
    NodeData n;
    for (int i = 0; i < 4; ++i) n.afExtents[i] = r.F32In(0x0C + 4 * i, kDefaultExtent, 0.0f, 1.0e5f);
    n.vUp = r.Vec(0x1C, n.vUp);
    n.fSpeed = r.F32In(0x28, 0.0f, -1.0e5f, 1.0e5f);
    *out = n;
    return true;
}

void WriteNodeData(uint8_t* out, const NodeData& n) {
    std::memset(out, 0, kNodeDataSize);
    const uint32_t size = kNodeDataSize;
    Put32(out, 0, &size);
    for (int i = 0; i < 4; ++i) Put32(out, 0x0C + 4 * i, &n.afExtents[i]);
    Put32(out, 0x1C, &n.vUp.x);
    Put32(out, 0x20, &n.vUp.y);
    Put32(out, 0x24, &n.vUp.z);
    Put32(out, 0x28, &n.fSpeed);
}

float NodeFraction(float progress, float positionA, float positionB) {
    const float span = positionB - positionA;
    if (!(std::fabs(span) > kTiny)) return 1.0f;  // coincident nodes: the later one
    return (progress - positionA) / span;
}

// The up vector is blended without being normalised again: halfway between two perpendicular unit
// vectors its length is about 0.71.
NodeData LerpNode(const NodeData& a, const NodeData& b, float f) {
    NodeData n;
    for (int i = 0; i < 4; ++i) n.afExtents[i] = a.afExtents[i] + (b.afExtents[i] - a.afExtents[i]) * f;
    n.vUp = a.vUp + (b.vUp - a.vUp) * f;
    n.fSpeed = a.fSpeed + (b.fSpeed - a.fSpeed) * f;
    return n;
}

// Gives 0.3 at the start, 0.5 after 1 second and 0.7 from 2 seconds on.
float IntroSpeedFactor(float time) { return 0.3f + 0.4f * Clamp(time * 0.5f, 0.0f, 1.0f); }

const BXVector2 skvFreefallMinInputTolerance(0.2f, 0.2f);
const BXVector2 skvFreefallMaxInputTolerance(0.75f, 0.75f);

SteerStatics& Statics() {
    static SteerStatics s;
    return s;
}

namespace {

// The factors persist between calls and are moved toward the direction at the block's rate, so
// speed builds up and fades instead of jumping. A factor of 0.5 with a maximum of 8 gives a speed
// of 4.
void SpeedsFromDirection(Lateral& l, const BlockValues& b, const BXVector2& dir, float dt, BXVector2* speed) {
    for (int a = 0; a < 2; ++a) {
        l.afFactor[a] = MathUtil::DoLinearInterpolation(b.afRate[a], l.afFactor[a], Comp(dir, a), dt);
        Comp(*speed, a) = b.afMaxSpeed[a] * l.afFactor[a];
    }
}

}  // namespace

BXVector2 FreefallUpdateWantedLateralSpeedVersion2Point0(SteerStatics& s, Lateral& l, const Grid& g, const BlockValues& b, const BXVector2& input, float dt,
                        bool runningStart) {
    // With no node to stop at, the limit is practically endless but keeps the input's sign. The
    // step function therefore drops movement left over in the opposite direction.
    l.afRemaining[0] = input.x >= 0.0f ? kFar : -kFar;
    l.afRemaining[1] = input.y >= 0.0f ? kFar : -kFar;
    // Returns before the factors and the input history are touched, so both resume unchanged
    // afterwards.
    if (runningStart) return BXVector2(0.0f, 0.0f);
    const BXVector2 counted(std::fabs(input.x) >= 0.1f ? input.x : 0.0f, std::fabs(input.y) >= 0.1f ? input.y : 0.0f);
    const bool hasInput = counted.x != 0.0f || counted.y != 0.0f;
    // Measured on the raw input, before the small components are dropped: a length above 0.9.
    const bool strong = input.x * input.x + input.y * input.y > 0.81f;
    // The order matters: a stick pushed fully over within one frame passes both tests and must end
    // with 0.5 seconds, not 0.
    if (hasInput && !s.sbInputLastFrame) s.sfStrongInputTime = 0.0f;
    if (strong && !s.sbStrongInputLastFrame) s.sfStrongInputTime = 0.5f;
    BXVector2 dir;
    if (hasInput) {
        // Runs down only while the stick is held, so time left at release marks a short flick: 0.2
        // seconds of strong input leaves 0.3.
        if (s.sfStrongInputTime > 0.0f) s.sfStrongInputTime -= dt;
        dir = counted;
    } else {
        const uint32_t ix = CellIndex(g, 0, l.vOffset.x), iy = CellIndex(g, 1, l.vOffset.y);
        // At the last column or row the neighbour is the cell's own node, which is then simply
        // examined twice.
        const uint32_t ix1 = ix + 1 < g.uiColumns ? ix + 1 : g.uiColumns - 1;
        const uint32_t iy1 = iy + 1 < g.uiRows ? iy + 1 : g.uiRows - 1;
        BXVector2 last = s.svLastInput;
        const float lastSq = last.x * last.x + last.y * last.y;
        const bool lastValid = lastSq > kTiny;
        if (lastValid) last = last * (1.0f / std::sqrt(lastSq));
        BXVector2 nearest(kFar, kFar), aligned(kFar, kFar);
        float nearestSq = kFar, bestCos = -kFar;
        bool alignedFound = false;
        const uint32_t nodes[4][2] = {{ix, iy}, {ix, iy1}, {ix1, iy}, {ix1, iy1}};
        for (const auto& n : nodes) {
            const BXVector2 d(NodeAt(g, 0, n[0]) - l.vOffset.x, NodeAt(g, 1, n[1]) - l.vOffset.y);
            const float sq = d.x * d.x + d.y * d.y;
            if (sq < nearestSq) nearestSq = sq, nearest = d;
            // The nearest distance is never above this node's own here, so the test also keeps the
            // division below away from zero. Once the hero stands on a node, the nodes after it
            // are not considered for alignment.
            if (lastValid && nearestSq >= kTiny) {
                const float c = (last.x * d.x + last.y * d.y) / std::sqrt(sq);
                if (c > bestCos) bestCos = c, aligned = d, alignedFound = true;
            }
        }
        BXVector2 target;
        // After a flick, a node within 60 degrees of the last input wins even when another is
        // close enough to snap to. This carries the hero on to the next node instead of back.
        if (s.sfStrongInputTime > 0.0f && bestCos > 0.5f) {
            target = aligned;
        } else if (std::fabs(nearest.x) <= g.fSpacingX * 0.25f && std::fabs(nearest.y) <= g.fSpacingY * 0.25f) {
            target = nearest;
        } else {
            // Without a stored direction no node is aligned: the nearest one stands in (the
            // untouched candidate would drive the factors from a 3e37 direction). Likewise when
            // every node lies behind the last input (the hero pushed past the grid's edge): the
            // least-behind one would be a diagonal neighbour farther away than the nearest.
            target = alignedFound && bestCos > 0.0f ? aligned : nearest;
        }
        // The signed distance to the node becomes the limit of the step, so the hero stops on the
        // node instead of swinging past it.
        l.afRemaining[0] = target.x;
        l.afRemaining[1] = target.y;
        const float sq = target.x * target.x + target.y * target.y;
        // A target that is practically reached is left unnormalised, so the factors settle toward
        // zero.
        dir = sq > kTiny ? target * (1.0f / std::sqrt(sq)) : target;
    }
    BXVector2 speed;
    SpeedsFromDirection(l, b, dir, dt, &speed);
    s.svLastWantedSpeed = speed;
    // Kept only from frames with input, so the direction survives the release and can guide the
    // snap. The history is stored last because the tests above compare with the previous frame.
    if (hasInput) s.svLastInput = dir;
    s.sbInputLastFrame = hasInput;
    s.sbStrongInputLastFrame = strong;
    return speed;
}

// Each axis is steered on its own, with a move status of 0 for free, 1 for a move to a neighbour
// under way and 2 for a move that has reached the neighbour's cell. A move that has begun goes on
// after the stick is released, until the closest node changes.
BXVector2 FreefallUpdateWantedLateralSpeedVersion1Point0(Lateral& l, const Grid& g, const BlockValues& b, const BXVector2& input, float dt, bool runningStart) {
    if (runningStart) return BXVector2(0.0f, 0.0f);
    BXVector2 a(std::fabs(input.x), std::fabs(input.y));
    // A stick near 45 degrees moves both axes with the whole input length.
    if (a.x > kTiny) {
        const float angle = std::atan(a.y / a.x);
        if (angle >= 40.0f * 0.017453292f && angle < 50.0f * 0.017453292f) {
            const float len = std::sqrt(input.x * input.x + input.y * input.y);
            // An input of (0.6, 0.6) becomes about 0.85 on both axes, which passes the 0.75
            // maximum that neither component would reach alone.
            a = BXVector2(len, len);
        }
    }
    BXVector2 speed;
    for (int ax = 0; ax < 2; ++ax) {
        const float minTol = Comp(skvFreefallMinInputTolerance, ax), maxTol = Comp(skvFreefallMaxInputTolerance, ax);
        const float in = Comp(input, ax), mag = Comp(a, ax), s = Spacing(g, ax);
        const float sign = in < 0.0f ? -1.0f : 1.0f;
        const uint32_t c = ClosestIndex(g, ax, Comp(l.vOffset, ax));
        const float n = Comp(l.vOffset, ax) - NodeAt(g, ax, c);
        // The wanted displacement from the closest node. Between the tolerances it grows from 0 to
        // one spacing: 0.475 with spacing 3 gives 1.5. Above the maximum it is a marker without a
        // sign.
        const float w = mag > maxTol ? kFar : (mag > minTol ? sign * (mag - minTol) / (maxTol - minTol) * s : 0.0f);
        uint8_t& status = l.aucMoveStatus[ax];
        if (mag > maxTol) {
            // At the outer nodes a push outward starts no move, since no neighbour could end it.
            const bool blocked = (c == 0 && in < 0.0f) || (c == Count(g, ax) - 1 && in > 0.0f);
            if (status == 0 && !blocked) status = 1, l.afStoredInput[ax] = in, l.auiStoredNode[ax] = c;
            else if (status == 1) l.afStoredInput[ax] = in;
        } else if (status == 2) {
            status = 0;
        }
        // The closest node changes at half a spacing, which ends the stored push and leaves the
        // rest of the way to the snap below.
        if (status == 1 && c != l.auiStoredNode[ax]) status = 2;
        float target;
        bool checkCell = false;
        // Catches the marker set above; the direction has to come from the input because the
        // marker is positive for both signs.
        if (w > 10000.0f) target = in;
        else if (status == 1) target = l.afStoredInput[ax];
        else if (std::fabs(n - w) <= 0.1f) target = 0.0f;
        else {
            const float delta = w - n;
            const float maxSpeed = b.afMaxSpeed[ax] > kTiny ? b.afMaxSpeed[ax] : 1.0f;
            // Adding a spacing in the direction of travel keeps the approach from slowing to
            // nothing near the goal. A delta of 1 with spacing 3 and maximum speed 8 gives 5/8, a
            // speed of 5 once the factor gets there.
            target = (delta > 0.0f ? 2.0f * delta + s : 2.0f * delta - s) / maxSpeed;
            checkCell = true;
        }
        l.afFactor[ax] = MathUtil::DoLinearInterpolation(b.afRate[ax], l.afFactor[ax], target, dt);
        float v = b.afMaxSpeed[ax] * l.afFactor[ax];
        // A step that would make another node the closest is cancelled for this frame, as the
        // displacement was measured from the current node. The factor keeps its value.
        if (checkCell && ClosestIndex(g, ax, Comp(l.vOffset, ax) + v * dt) != c) v = 0.0f;
        Comp(speed, ax) = v;
    }
    return speed;
}

// Each axis is held between 0 and its remaining distance: a speed of 8 over 0.05 seconds would
// move 0.4, but with 0.2 remaining it moves 0.2. A step against the sign of the limit becomes 0.
BXVector2 LateralStep(const Lateral& l, const BXVector2& speed, float dt, bool version2) {
    BXVector2 step = speed * dt;
    if (!version2) return step;
    for (int a = 0; a < 2; ++a) {
        const float lim = l.afRemaining[a];
        float& v = Comp(step, a);
        v = lim >= 0.0f ? Clamp(v, 0.0f, lim) : Clamp(v, lim, 0.0f);
    }
    return step;
}

// The extents are distances from the spline, so the left edge lies at minus the left extent. With
// both sides at 0.5 and a radius of 1, the right limit would be -0.5, and the maximum with the
// centre yields 0.
BXVector2 ClampToCorridor(const BXVector2& offset, const NodeData& n, float r, float factors[2]) {
    const float left = n.afExtents[0], right = n.afExtents[1], up = n.afExtents[2], down = n.afExtents[3];
    BXVector2 o = offset;
    if (o.x > right - r) {
        o.x = std::fmax(right - r, (right - left) * 0.5f);
        // Only a factor pushing outward is cleared, so steering back inside keeps the speed
        // already built up.
        if (factors[0] > 0.0f) factors[0] = 0.0f;
    } else if (o.x < r - left) {
        o.x = std::fmin(r - left, (right - left) * 0.5f);
        if (factors[0] < 0.0f) factors[0] = 0.0f;
    }
    if (o.y > up - r) {
        o.y = std::fmax(up - r, (up - down) * 0.5f);
        if (factors[1] > 0.0f) factors[1] = 0.0f;
    } else if (o.y < -down) {
        o.y = std::fmin(-down, (up - down) * 0.5f);
        if (factors[1] < 0.0f) factors[1] = 0.0f;
    }
    return o;
}

// X comes first because Y is built from it. The reference need not be perpendicular to the
// tangent, as the two cross products still give perpendicular axes.
void SplineFrame(const BXVector3& tangent, const BXVector3& reference, BXVector3* x, BXVector3* y) {
    *x = reference.UnitCross(tangent);
    *y = tangent.UnitCross(*x);
}

// Based on the smallest gap, which gives the most cars: length 10 with gap 3 yields 5, one more
// than the positions 0, 3, 6 and 9 need. The result is capped at 65536. The negated comparison
// also refuses a NaN length.
uint32_t SpreadCapacity(float length, float minGap) {
    if (!Good(minGap) || !(length >= 0.0f) || !std::isfinite(length)) return 0;
    const float n = length / minGap + 1.0f;
    return n < 65536.0f ? uint32_t(n) + 1 : 65536u;
}

uint32_t SpreadCars(float length, float minGap, float maxGap, int32_t (*draw)(), float* out, uint32_t capacity) {
    if (!Good(minGap) || !std::isfinite(maxGap) || !(length >= 0.0f) || !std::isfinite(length)) return 0;
    uint32_t n = 0;
    float d = 0.0f;
    while (d <= length && n < capacity) {
        out[n++] = std::fmax(d, kTiny);
        const float r = float(draw != nullptr ? draw() : 0) / 32767.0f;
        // A maximum below the minimum counts as the minimum, so the distance always grows by at
        // least the minimum gap. Without a draw function the cars stand exactly that far apart.
        d += minGap + r * (std::fmax(maxGap, minGap) - minGap);
    }
    return n;
}

// The distance is reduced to a fraction of a cycle and mapped to -pi up to pi, where a parabola
// with factors 4/pi and 4/pi² approximates the sine. The absolute value makes two humps per cycle,
// so the result is never negative; it is about 0 at distance 0 and peaks at the amplitude.
float Sway(float amplitude, float frequency, float s) {
    constexpr float kTwoPi = 6.2831853f, kPi = 3.1415927f;
    const float q = frequency * s / kTwoPi;
    const float p = q - std::floor(q);
    const float x = kTwoPi * p - kPi;
    return std::fabs(amplitude * (1.2732395f * x - 0.4052847f * x * std::fabs(x)));
}

float WrapDistance(float d, float length) {
    if (length > kTiny && std::isfinite(d) && d > length) {
        d = std::fmod(d, length);  // subtracting the length while above it
        // An exact multiple lands on the end, not the start: with length 100, a distance of 250
        // becomes 50 and 200 becomes 100.
        if (d == 0.0f) d = length;
    }
    return std::fmax(d, kTiny);
}

// With samples at 1.0 and 1.2, time 1.05 gives 0.75 for the earlier one. Times outside the
// interval are held to 1 or 0.
float SampleWeight(float t, float lastSample, float nextSample) {
    const float interval = nextSample - lastSample;
    if (!(interval > kTiny)) return 0.0f;
    return Clamp((nextSample - t) / interval, 0.0f, 1.0f);
}

// Distance is tested before visibility: a car nearer than 75 gets the shortest intervals even when
// hidden, while a hidden car farther away gets 0.2 and 0.1 at every distance.
void CarIntervals(float c, bool visible, float* sample, float* interpolate) {
    const bool near = c < 75.0f;
    if (!near && !visible) *sample = 0.2f, *interpolate = 0.1f;
    else if (near) *sample = 0.07f, *interpolate = 0.0f;
    else if (c < 500.0f) *sample = 0.07f, *interpolate = 0.025f;
    else if (c <= 1500.0f) *sample = 0.15f, *interpolate = 0.06f;
    else *sample = 0.25f, *interpolate = 0.09f;
}

}  // namespace freefall3150
