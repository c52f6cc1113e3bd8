// The funnel over a corridor's portals for an agent of non-zero radius.
#include "GameAssets/GameLogic/Common/Pathfinding/FunnelDeque.h"

#include <cmath>

namespace {

constexpr float kFdPi = 3.14159265358979f;

float FdAngleOf(const BXVector3& v) { return std::atan2(v.z, v.x); }

// One turn is enough, because the difference of two angles within half a turn of zero stays within
// a full turn. For example 3.0 - (-3.0) = 6.0 becomes about -0.28.
float FdNormalise(float d) {
    if (d <= -kFdPi) return d + 2.0f * kFdPi;
    if (d > kFdPi) return d - 2.0f * kFdPi;
    return d;
}

}  // namespace

// If an argument is refused the apex stays null, and Add and Clear then do nothing. The start
// takes the first pool node, leaving capacity - 1 for Add. The buffers stay the caller's and must
// outlive the funnel.
FunnelDeque::FunnelDeque(const BXVector3& start, const PathfindingNodeData& data, float radius, uint32_t capacity,
                         FunnelNode* pool, BXVector3* outPoints, PathfindingNodeData* outData) {
    if (capacity == 0 || pool == nullptr || outPoints == nullptr || outData == nullptr) return;
    mpPool = pool;
    mpOutPoints = outPoints;
    mpOutData = outData;
    mfRadius = radius;
    muiCapacity = capacity;
    mpApex = &mpPool[0];
    *mpApex = FunnelNode();
    mpApex->vPos = start;
    mpApex->data = data;
    mpLeft = mpRight = mpApex;
    mucApexType = kCorner_Point;
    muiUsed = 1;
}

float FunnelDeque::AngleRange(float a) {
    if (a > kFdPi) return a - 2.0f * kFdPi;
    if (a <= -kFdPi) return a + 2.0f * kFdPi;
    return a;
}

float FunnelDeque::Distance(const BXVector3& a, const BXVector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The direction from p along a tangent to the circle of the radius round c; flag picks the side.
// With distance 5 and radius 3 the tangent is 4 long, so the direction is atan(3/4), about 0.64,
// off the centre line. From on or inside the circle there is no usable tangent, and the direction
// to the centre is taken.
float FunnelDeque::PointToTangent(const BXVector3& p, const BXVector3& c, bool flag) const {
    const float base = FdAngleOf(c - p);
    const float d = Distance(p, c);
    const float s = d * d - mfRadius * mfRadius;
    const float off = s >= 1e-6f ? std::atan(mfRadius / std::sqrt(s)) : 0.0f;
    return flag ? AngleRange(base - off) : AngleRange(base + off);
}

float FunnelDeque::ToTangentAlt(const BXVector3& a, const BXVector3& b, bool flag) const {
    const float base = FdAngleOf(b - a);
    const float d = Distance(a, b);
    const float s = (d * 0.5f) * (d * 0.5f) - (mfRadius * 0.5f) * (mfRadius * 0.5f);
    const float off = s >= 1e-6f ? std::atan(mfRadius / std::sqrt(s)) : 0.0f;
    return flag ? AngleRange(base - off) : AngleRange(base + off);
}

float FunnelDeque::Angle(const BXVector3& a, uint8_t typeA, const BXVector3& b, uint8_t typeB) const {
    if (typeA == kCorner_Point && typeB == kCorner_Point) return FdAngleOf(b - a);
    if (typeA == kCorner_Point) return PointToTangent(a, b, typeB == kCorner_Left);
    // Worked out backwards from the point to the circle and then turned by half a turn. Seen from
    // the other end the sides swap, hence the test for right here and for left above.
    if (typeB == kCorner_Point) return AngleRange(PointToTangent(b, a, typeA == kCorner_Right) + kFdPi);
    // Circles of equal radius passed on the same side share a tangent parallel to the line through
    // their centres.
    if (typeA == typeB) return FdAngleOf(b - a);
    return ToTangentAlt(a, b, typeA == kCorner_Right);
}

void FunnelDeque::AddPoint(const BXVector3& point, const PathfindingNodeData& data, uint8_t type, float angle) {
    if (mpOutPoints == nullptr) return;
    BXVector3 p = point;
    if (type == kCorner_Right || type == kCorner_Left) {
        // Moves the corner sideways by the radius, a quarter turn from the direction of travel.
        // For angle 0 and radius 0.5, a right corner at z = 3 gives z = 3.5 and a left one z =
        // 2.5.
        const float a = AngleRange(type == kCorner_Right ? angle + 0.5f * kFdPi : angle - 0.5f * kFdPi);
        p.x += mfRadius * std::cos(a);
        p.z += mfRadius * std::sin(a);
    }
    // The end of one segment is often emitted again as the start of the next. A point whose x and
    // z exactly equal one of the last two is dropped; height is not compared.
    for (uint32_t back = 1; back <= 2 && back <= muiOutCount; ++back) {
        const BXVector3& q = mpOutPoints[muiOutCount - back];
        if (q.x == p.x && q.z == p.z) return;
    }
    // Points beyond the capacity are dropped without setting mbFull, which tells only of the node
    // pool.
    if (muiOutCount >= muiCapacity) return;
    mpOutPoints[muiOutCount] = p;
    mpOutData[muiOutCount] = data;
    ++muiOutCount;
}

// Restarts the funnel at a new point, keeping the apex node's data. Points already output stay,
// and used pool nodes are not given back.
void FunnelDeque::Clear(const BXVector3& point) {
    if (mpApex == nullptr) return;
    mpApex->vPos = point;
    mpApex->pLeft = mpApex->pRight = nullptr;
    mpLeft = mpRight = mpApex;
    mucApexType = kCorner_Point;
}

// Outputs the remaining path along the right side once the goal has been added there. Each segment
// emits both its ends with its own angle, so a corner between two segments gets an arrival and a
// departure point. Nodes whose movement type is not plain are left out.
void FunnelDeque::EmitChain() {
    for (FunnelNode* n = mpApex; n != mpRight && n->pRight != nullptr; n = n->pRight) {
        FunnelNode* next = n->pRight;
        const uint8_t tn = n == mpApex ? mucApexType : kCorner_Right;
        const uint8_t tnext = next == mpRight ? kCorner_Point : kCorner_Right;
        const float a = Angle(n->vPos, tn, next->vPos, tnext);
        if (PathIsPlainType(n->data.eMovementType)) Emit(n, tn, a);
        if (PathIsPlainType(next->data.eMovementType)) Emit(next, tnext, a);
    }
}

bool FunnelDeque::Add(const BXVector3& point, const PathfindingNodeData& data, uint8_t type) {
    if (mpApex == nullptr) return false;
    if (muiUsed >= muiCapacity) {
        mbFull = true;
        return false;
    }
    FunnelNode* N = &mpPool[muiUsed++];
    *N = FunnelNode();
    N->vPos = point;
    N->data = data;
    // The goal is added on the right side like a right portal end. If Narrow moved the apex onto
    // it, the goal is already in the output and no chain is left to emit.
    if (!Narrow(N, point, type, type == kCorner_Left) && type == kCorner_Point && mpRight != mpApex) EmitChain();
    return true;
}

bool FunnelDeque::Narrow(FunnelNode* N, const BXVector3& point, uint8_t type, bool leftSide) {
    // One side's chain, mirrored for the other: `in` points from the side's end towards the apex.
    FunnelNode* FunnelNode::*in = leftSide ? &FunnelNode::pRight : &FunnelNode::pLeft;
    FunnelNode* FunnelNode::*out = leftSide ? &FunnelNode::pLeft : &FunnelNode::pRight;
    // A reference to the member, so each assignment to near moves mpLeft or mpRight itself.
    FunnelNode*& near = leftSide ? mpLeft : mpRight;
    FunnelNode* const& far = leftSide ? mpRight : mpLeft;
    const uint8_t same = leftSide ? kCorner_Left : kCorner_Right;
    const uint8_t other = leftSide ? kCorner_Right : kCorner_Left;
    // Bounded: every pass removes a node or ends.
    for (uint32_t guard = 0; guard <= muiCapacity; ++guard) {
        // Past this test an apex at the near end has a neighbour on the other side, which the code
        // below follows without a null check.
        if (near == far) break;
        FunnelNode* segA = near == mpApex ? mpApex : near->*in;
        FunnelNode* segB = near == mpApex ? mpApex->*in : near;
        const uint8_t ta = segA == mpApex ? mucApexType : same;
        const uint8_t tb = near == mpApex ? other : same;
        const float th1 = Angle(segA->vPos, ta, segB->vPos, tb);
        const float L = Distance(segA->vPos, segB->vPos);
        const float D = Distance(segA->vPos, point);
        const uint8_t nearType = near == mpApex ? mucApexType : same;
        const float delta = FdNormalise(th1 - Angle(near->vPos, nearType, point, type));
        // Stops once the new point lies outside the last segment; otherwise that end is removed.
        // On the left, a segment at 0.5 and a new direction of 0.8 give -0.3 and stop, while 0.2
        // gives +0.3 and goes on.
        if (leftSide ? delta < 0.0f : delta >= 0.0f) break;
        if (near == mpApex) {
            // The new end has crossed the opposite side. If it is nearer than that side's first
            // corner it becomes the apex itself; otherwise the path bends round the corner, which
            // becomes the apex, and the test is repeated from there.
            if (D < L) {
                const float th = Angle(mpApex->vPos, mucApexType, point, type);
                Emit(mpApex, mucApexType, th);
                AddPoint(point, N->data, type, th);
                // N takes the old apex's place at the head of the opposite chain, so the corners
                // there are kept.
                N->*in = mpApex->*in;
                if (N->*in != nullptr) (N->*in)->*out = N;
                N->*out = nullptr;
                mpApex = near = N;
                mucApexType = type;
                return true;
            }
            FunnelNode* next = mpApex->*in;
            const float th = Angle(mpApex->vPos, mucApexType, next->vPos, other);
            Emit(mpApex, mucApexType, th);
            Emit(next, other, th);
            mpApex = next;
            mucApexType = other;
        }
        near = near->*in;
        near->*out = nullptr;
    }
    N->*in = near;
    near->*out = N;
    near = N;
    return false;
}
