// The funnel over a corridor's portals for an agent of non-zero radius.
#include "GameAssets/GameLogic/Common/Pathfinding/FunnelDeque.h"

#include <cmath>

namespace {

constexpr float kFdPi = 3.14159265358979f;

float FdAngleOf(const BXVector3& v) { return std::atan2(v.z, v.x); }

float FdNormalise(float d) {
    if (d <= -kFdPi) return d + 2.0f * kFdPi;
    if (d > kFdPi) return d - 2.0f * kFdPi;
    return d;
}

}  // namespace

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
    if (typeB == kCorner_Point) return AngleRange(PointToTangent(b, a, typeA == kCorner_Right) + kFdPi);
    if (typeA == typeB) return FdAngleOf(b - a);
    return ToTangentAlt(a, b, typeA == kCorner_Right);
}

void FunnelDeque::AddPoint(const BXVector3& point, const PathfindingNodeData& data, uint8_t type, float angle) {
    if (mpOutPoints == nullptr) return;
    BXVector3 p = point;
    if (type == kCorner_Right || type == kCorner_Left) {
        const float a = AngleRange(type == kCorner_Right ? angle + 0.5f * kFdPi : angle - 0.5f * kFdPi);
        p.x += mfRadius * std::cos(a);
        p.z += mfRadius * std::sin(a);
    }
    for (uint32_t back = 1; back <= 2 && back <= muiOutCount; ++back) {
        const BXVector3& q = mpOutPoints[muiOutCount - back];
        if (q.x == p.x && q.z == p.z) return;
    }
    if (muiOutCount >= muiCapacity) return;
    mpOutPoints[muiOutCount] = p;
    mpOutData[muiOutCount] = data;
    ++muiOutCount;
}

void FunnelDeque::Clear(const BXVector3& point) {
    if (mpApex == nullptr) return;
    mpApex->vPos = point;
    mpApex->pLeft = mpApex->pRight = nullptr;
    mpLeft = mpRight = mpApex;
    mucApexType = kCorner_Point;
}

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
    if (type == kCorner_Left) {
        // Bounded: every pass removes a node or ends.
        for (uint32_t guard = 0; guard <= muiCapacity; ++guard) {
            if (mpLeft == mpRight) {
                N->pRight = mpLeft;
                mpLeft->pLeft = N;
                mpLeft = N;
                return true;
            }
            FunnelNode* segA;
            uint8_t ta, tb;
            FunnelNode* segB;
            if (mpLeft == mpApex) {
                segA = mpApex, ta = mucApexType, segB = mpApex->pRight, tb = kCorner_Right;
            } else {
                segA = mpLeft->pRight, ta = segA == mpApex ? mucApexType : kCorner_Left, segB = mpLeft,
                tb = kCorner_Left;
            }
            const float th1 = Angle(segA->vPos, ta, segB->vPos, tb);
            const float L = Distance(segA->vPos, segB->vPos);
            const float D = Distance(segA->vPos, point);
            const uint8_t leftType = mpLeft == mpApex ? mucApexType : kCorner_Left;
            const float th2 = Angle(mpLeft->vPos, leftType, point, type);
            const float delta = FdNormalise(th1 - th2);
            if (delta < 0.0f) {
                N->pRight = mpLeft;
                mpLeft->pLeft = N;
                mpLeft = N;
                return true;
            }
            if (mpLeft == mpApex) {
                if (D < L) {
                    const float th = Angle(mpApex->vPos, mucApexType, point, type);
                    Emit(mpApex, mucApexType, th);
                    AddPoint(point, data, type, th);
                    N->pRight = mpApex->pRight;
                    if (N->pRight != nullptr) N->pRight->pLeft = N;
                    N->pLeft = nullptr;
                    mpApex = mpLeft = N;
                    mucApexType = type;
                    return true;
                }
                FunnelNode* r = mpApex->pRight;
                const float th = Angle(mpApex->vPos, mucApexType, r->vPos, kCorner_Right);
                Emit(mpApex, mucApexType, th);
                Emit(r, kCorner_Right, th);
                mpApex = r;
                mucApexType = kCorner_Right;
            }
            mpLeft = mpLeft->pRight;
            mpLeft->pLeft = nullptr;
        }
        return true;
    }
    for (uint32_t guard = 0; guard <= muiCapacity; ++guard) {
        if (mpLeft == mpRight) {
            N->pLeft = mpRight;
            mpRight->pRight = N;
            mpRight = N;
            break;
        }
        FunnelNode* segA;
        uint8_t ta, tb;
        FunnelNode* segB;
        if (mpRight == mpApex) {
            segA = mpApex, ta = mucApexType, segB = mpApex->pLeft, tb = kCorner_Left;
        } else {
            segA = mpRight->pLeft, ta = segA == mpApex ? mucApexType : kCorner_Right, segB = mpRight,
            tb = kCorner_Right;
        }
        const float th1 = Angle(segA->vPos, ta, segB->vPos, tb);
        const float L = Distance(segA->vPos, segB->vPos);
        const float D = Distance(segA->vPos, point);
        const uint8_t rightType = mpRight == mpApex ? mucApexType : kCorner_Right;
        const float th2 = Angle(mpRight->vPos, rightType, point, type);
        const float delta = FdNormalise(th1 - th2);
        if (delta >= 0.0f) {
            N->pLeft = mpRight;
            mpRight->pRight = N;
            mpRight = N;
            break;
        }
        if (mpRight == mpApex) {
            if (D < L) {
                const float th = Angle(mpApex->vPos, mucApexType, point, type);
                Emit(mpApex, mucApexType, th);
                AddPoint(point, data, type, th);
                N->pLeft = mpApex->pLeft;
                if (N->pLeft != nullptr) N->pLeft->pRight = N;
                N->pRight = nullptr;
                mpApex = mpRight = N;
                mucApexType = type;
                return true;
            }
            FunnelNode* l = mpApex->pLeft;
            const float th = Angle(mpApex->vPos, mucApexType, l->vPos, kCorner_Left);
            Emit(mpApex, mucApexType, th);
            Emit(l, kCorner_Left, th);
            mpApex = l;
            mucApexType = kCorner_Left;
        }
        mpRight = mpRight->pLeft;
        mpRight->pRight = nullptr;
    }
    if (type == kCorner_Point && mpRight != mpApex) EmitChain();
    return true;
}
