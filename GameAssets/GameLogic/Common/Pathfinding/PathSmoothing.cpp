// The found corridor as points: the funnel over its portals, runs of special triangles crossed
// through plain centres, then the points a band of the agent's width skips dropped.
#include <cmath>
#include <vector>

#include "GameAssets/GameLogic/Common/Pathfinding/FunnelDeque.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"

namespace {

// Converts the triangle corridor in mauiPath, start first, into the points and per-point data that
// go to module.SetSpline. CreateSplinePath feeds shared edges to a FunnelDeque, which uses
// mavPoints and maPointData as its output, and adds explicit points where the movement type
// changes. OptimizeFinalPath may then compact both arrays in step, so index i must keep meaning
// the same point in both.
bool SmSameXZ(const BXVector3& a, const BXVector3& b) { return a.x == b.x && a.z == b.z; }

}  // namespace

void PathSearch::CreateSplinePath(PathfindingModule& module) {
    const PathRequestSettings& req = module.mRequest;
    const NavMeshInformation* info = PathfindingManager::FindRegistered(req.hStartNavMesh);
    if (info == nullptr || muiPathLength == 0) return;
    const uint32_t n = muiPathLength;
    const auto dataOf = [&](uint32_t i) {
        PathfindingNodeData d;
        PathfindingManager::FillNavMeshNodeData(*info, mauiPath[i], &d);
        return d;
    };
    const auto centre = [&](uint32_t i) { return BXVector3(info->pTriangles[mauiPath[i]].vPosition); };
    const auto tri = [&](uint32_t i) -> const NMNavMeshTriInfos& { return info->pTriangles[mauiPath[i]]; };
    // Also taken by a clear straight line, which is stored with length 1. Both points carry the
    // start triangle's data, and a goal at the same x and z as the start leaves a single point.
    if (n < 2) {
        const PathfindingNodeData d = dataOf(0);
        mavPoints[0] = req.vStart;
        mavPoints[1] = req.vGoal;
        maPointData[0] = maPointData[1] = d;
        uint32_t count = SmSameXZ(req.vStart, req.vGoal) ? 1 : 2;
        module.SetSpline(mavPoints, maPointData, count);
        return;
    }
    // Allows two points per triangle. A non-zero override can lower this but not raise it: 6
    // triangles give 12, an override of 8 gives 8, one of 20 is ignored.
    uint32_t capacity = 2 * n;
    if (muiFunnelCapacityOverride != 0 && muiFunnelCapacityOverride < capacity) capacity = muiFunnelCapacityOverride;
    if (capacity > kMaxPoints) capacity = kMaxPoints;
    PathfindingNodeData first = dataOf(0);
    first.eMovementType = kPathMove_Plain;
    FunnelDeque funnel(req.vStart, first, module.mfAgentRadius, capacity, maFunnel, mavPoints, maPointData);
    BXVector3 prevFirst, prevSecond, lastMid = req.vStart;
    const auto addPortal = [&](uint32_t a, const PathfindingNodeData& d) {
        BXVector3 p1, p2;
        if (!PathfindingManager::GetTriSharedPoints(tri(a), tri(a + 1), &p1, &p2)) return;
        // The right corner is offered only if the left was accepted, and lastMid moves only when
        // both were, so it marks the last portal fully taken.
        if (funnel.Add(p1, d, kCorner_Left) && funnel.Add(p2, d, kCorner_Right)) lastMid = (p1 + p2) * 0.5f;
        prevFirst = p1, prevSecond = p2;
    };
    addPortal(0, dataOf(0));
    const auto special = [&](uint32_t i) { return !PathIsPlainType(dataOf(i).eMovementType); };
    // Entering or leaving a run: unless k is the last triangle, the funnel starts again at k's
    // centre with the portal beyond it; the next u.
    const auto restartAt = [&](uint32_t k, const PathfindingNodeData& d) {
        if (k + 1 >= n) return k;
        funnel.Clear(centre(k));
        addPortal(k, d);
        return k + 1;
    };
    bool inRun = false;
    float runMax = kPathNoHeight;
    uint32_t u = 1;
    // The loop below looks at triangle u + 1 from u = 1, so a special second triangle has to be
    // handled before it.
    if (special(1)) {
        funnel.AddPoint(req.vStart, dataOf(1), kCorner_Point, 0.0f);
        funnel.Clear(centre(1));
        if (n > 2) addPortal(1, dataOf(1));
        inRun = true;
        u = 2;
    }
    // Four cases, by whether a run is open and whether k is special. For types plain, plain,
    // special, special, plain: u = 1 opens the run at k = 2 and sets u to 3; then k = 4 closes it,
    // and restartAt returns 4, which ends the loop.
    while (u + 1 < n && !funnel.Full()) {
        const uint32_t k = u + 1;
        const PathfindingNodeData A = dataOf(u), B = dataOf(k);
        const bool kSpecial = !PathIsPlainType(B.eMovementType);
        if (inRun && kSpecial) {
            runMax = std::fmax(runMax, centre(k).y);
            ++u;
        } else if (!inRun && !kSpecial) {
            BXVector3 p1, p2;
            if (PathfindingManager::GetTriSharedPoints(tri(u), tri(k), &p1, &p2)) {
                // Neighbouring portals usually share a corner, so just the changed one is added:
                // the left if the second point is unchanged, else the right.
                const bool ok = SmSameXZ(p2, prevSecond) && p2.y == prevSecond.y ? funnel.Add(p1, A, kCorner_Left)
                                                                                : funnel.Add(p2, A, kCorner_Right);
                if (ok) lastMid = (p1 + p2) * 0.5f;
                prevFirst = p1, prevSecond = p2;
            }
            ++u;
        } else if (!inRun && kSpecial) {
            PathfindingNodeData startData = A, centreData = A;
            centreData.eMovementType = B.eMovementType;
            if (funnel.OutputCount() == 0) {
                // A start within 0.001 of the centre stands in for it and takes the special type
                // itself, which avoids two points on the same spot.
                const bool atCentre = (req.vStart - centre(u)).SquaredLength() < 1e-6f;
                startData.eMovementType = atCentre ? B.eMovementType : kPathMove_Plain;
                funnel.AddPoint(req.vStart, startData, kCorner_Point, 0.0f);
                if (!atCentre) funnel.AddPoint(centre(u), centreData, kCorner_Point, 0.0f);
            } else {
                funnel.AddPoint(centre(u), centreData, kCorner_Point, 0.0f);
            }
            inRun = true;
            runMax = kPathNoHeight;
            u = restartAt(k, B);
        } else {
            PathfindingNodeData d = B;
            // The point after the run carries the greatest height gathered on the way: a runMax of
            // 3.0 beats a centre at 1.5.
            d.fHeight = std::fmax(runMax, centre(k).y);
            funnel.AddPoint(centre(k), d, kCorner_Point, 0.0f);
            runMax = kPathNoHeight;
            inRun = false;
            u = restartAt(k, B);
        }
    }
    if (funnel.Full()) {
        // The pool ran out: the path ends at the last portal the funnel took.
        if (funnel.OutputCount() == 0) funnel.AddPoint(req.vStart, first, kCorner_Point, 0.0f);
        funnel.AddPoint(lastMid, dataOf(0), kCorner_Point, 0.0f);
    } else if (funnel.OutputCount() < capacity) {
        const PathfindingNodeData g = dataOf(n - 1);
        // The empty branch is deliberate, as the condition already adds the goal. A refused or
        // special goal is output directly instead.
        if (PathIsPlainType(g.eMovementType) && funnel.Add(req.vGoal, g, kCorner_Point)) {
        } else {
            funnel.AddPoint(req.vGoal, g, kCorner_Point, 0.0f);
        }
    }
    uint32_t count = funnel.OutputCount();
    if (mbOptimizeFinalPath) OptimizeFinalPath(mavPoints, maPointData, count, *info, module);
    module.SetSpline(mavPoints, maPointData, count);
}

// Greedy shortening: from an anchor, points are skipped while the straight band to the next one is
// clear. Of points 0 to 4, if 0 to 2 is clear, 0 to 3 blocked and 2 to 4 clear, then 0, 2 and 4
// remain.
void PathSearch::OptimizeFinalPath(BXVector3* points, PathfindingNodeData* data, uint32_t& count,
                                   const NavMeshInformation& info, const PathfindingModule& module) {
    if (count <= 2) return;
    const float r = module.mfAgentRadius;
    std::vector<uint32_t> keep;
    keep.reserve(count);
    keep.push_back(0);
    uint32_t anchor = 0;
    const auto keepIdx = [&](uint32_t i) {
        if (keep.back() < i) keep.push_back(i);
    };
    for (uint32_t i = 2; i < count; ++i) {
        if (PathIsPlainType(data[i].eMovementType)) {
            BXVector3 v = points[i] - points[anchor];
            // A sideways vector on the ground, scaled to the agent radius: v = (4, 0, 3) gives (3,
            // 0, -4), and with r = 0.5 (0.3, 0, -0.4). Both edges of the band must be clear.
            BXVector3 s(v.z, 0.0f, -v.x);
            const float l = s.Length();
            s = l < 1e-6f ? BXVector3(0.0f, 0.0f, r) : s * (r / l);
            if (PathfindingManager::IsRayClear(points[anchor] + s, points[i] + s, module, info) &&
                PathfindingManager::IsRayClear(points[anchor] - s, points[i] - s, module, info)) {
                continue;
            }
            keepIdx(i - 1);
            anchor = i - 1;
        } else {
            // A special point and the one before it are both kept, so a crossing is not cut short.
            keepIdx(i - 1);
            keepIdx(i);
            anchor = i;
        }
    }
    keepIdx(count - 1);
    // Copying in place works because keep rises strictly and starts at 0, so keep[j] is at least j
    // and no unread entry is overwritten.
    for (uint32_t j = 0; j < keep.size(); ++j) {
        points[j] = points[keep[j]];
        data[j] = data[keep[j]];
    }
    count = uint32_t(keep.size());
}
