// The funnel that straightens a corridor of triangles for an agent of non-zero radius: portal
// ends are added left (2) and right (1), the goal as a point (0); corners are passed on the
// circle of the radius round them, so each corner gives an arrival and a departure point.
// Angles are in the horizontal plane (atan2(z, x)), distances planar.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"

enum FunnelDequeCornerType_e : uint8_t { kCorner_Point = 0, kCorner_Right = 1, kCorner_Left = 2 };

struct FunnelNode {
    FunnelNode* pLeft = nullptr;
    FunnelNode* pRight = nullptr;
    BXVector3 vPos;
    PathfindingNodeData data;
};

class FunnelDeque {
public:
    // `pool` holds `capacity` nodes and the outputs `capacity` points each; nothing is set up
    // without capacity or outputs.
    FunnelDeque(const BXVector3& start, const PathfindingNodeData& data, float radius, uint32_t capacity,
                FunnelNode* pool, BXVector3* outPoints, PathfindingNodeData* outData);

    // A portal end or the final point. False when the pool had no node left for it (nothing
    // added: the path ends where the funnel got to).
    bool Add(const BXVector3& point, const PathfindingNodeData& data, uint8_t type);
    void AddPoint(const BXVector3& point, const PathfindingNodeData& data, uint8_t type, float angle);
    void Clear(const BXVector3& point);
    uint32_t OutputCount() const { return muiOutCount; }
    bool Full() const { return mbFull; }
    bool Valid() const { return mpApex != nullptr; }

    static float AngleRange(float a);
    float PointToTangent(const BXVector3& p, const BXVector3& c, bool flag) const;
    float ToTangentAlt(const BXVector3& a, const BXVector3& b, bool flag) const;
    float Angle(const BXVector3& a, uint8_t typeA, const BXVector3& b, uint8_t typeB) const;
    static float Distance(const BXVector3& a, const BXVector3& b);

private:
    void Emit(const FunnelNode* node, uint8_t type, float angle) { AddPoint(node->vPos, node->data, type, angle); }
    void EmitChain();
    // Narrows one side of the funnel with a new end N; true when the apex moved onto it.
    bool Narrow(FunnelNode* N, const BXVector3& point, uint8_t type, bool leftSide);

    FunnelNode* mpPool = nullptr;
    FunnelNode* mpApex = nullptr;
    FunnelNode* mpLeft = nullptr;
    FunnelNode* mpRight = nullptr;
    uint8_t mucApexType = kCorner_Point;
    BXVector3* mpOutPoints = nullptr;
    PathfindingNodeData* mpOutData = nullptr;
    float mfRadius = 0.0f;
    uint32_t muiUsed = 0;
    uint32_t muiOutCount = 0;
    uint32_t muiCapacity = 0;
    bool mbFull = false;
};
