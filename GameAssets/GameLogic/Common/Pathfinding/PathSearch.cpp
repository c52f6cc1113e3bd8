// One path request: validation, the straight line, the A* search over triangles and its costs.
#include <cmath>

#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// Turns one request into a corridor of triangle indices in mauiPath and passes it on to
// CreateSplinePath. PreFindPath checks and may rewrite the request, walks the straight line, and
// if that is blocked lets FindPath continue from the nodes the walk left in mOpen. Nodes live in
// maPool and link back to the start through pParent; visited marks sit with the mesh and are
// renewed by IncrementRefCount. Resets must therefore come before the walk and not between walk
// and search. Failures are reported through module.mucFailure.
bool PsFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
BXVector2 PsFlat(const BUVector3& v) { return BXVector2(v.x, v.z); }
BXVector3 PsCentre(const NavMeshInformation& info, uint32_t tri) { return info.pTriangles[tri].vPosition; }

}  // namespace

// --- the open list

template <uint32_t N>
bool PriorityHeap<N>::AddElement(NavMeshNodeInfo* node, bool replaceWhenFull) {
    // The new node starts at the end and rises while its parent is not cheaper. With costs 3, 5, 4
    // a new 2 starts at slot 3, moves 5 down from slot 1 and 3 down from slot 0, giving 2, 3, 4,
    // 5.
    uint32_t at = muiCount;
    if (muiCount >= N) {
        if (!replaceWhenFull) return false;
        // In a full heap the newcomer competes with the last slot, which is a leaf but not
        // necessarily the dearest node. True is returned even when the newcomer is the one
        // dropped.
        if (mapNodes[N - 1]->fF < node->fF) return true;
        at = N - 1;
    } else {
        ++muiCount;
    }
    while (at > 0) {
        const uint32_t parent = (at - 1) / 2;
        if (mapNodes[parent]->fF < node->fF) break;
        mapNodes[at] = mapNodes[parent];
        at = parent;
    }
    mapNodes[at] = node;
    return true;
}

template <uint32_t N>
NavMeshNodeInfo* PriorityHeap<N>::Pop() {
    // Takes the cheapest node, or null when empty. The last node fills the hole and sinks below
    // cheaper children: 2, 3, 4, 5 becomes 3, 5, 4. The returned node stays valid, since the heap
    // holds pointers into the pool.
    if (muiCount == 0) return nullptr;
    NavMeshNodeInfo* root = mapNodes[0];
    --muiCount;
    if (muiCount == 0) return root;
    NavMeshNodeInfo* moved = mapNodes[muiCount];
    uint32_t at = 0;
    for (;;) {
        const uint32_t left = 2 * at + 1;
        if (left >= muiCount) break;
        uint32_t child = left;
        if (left + 1 < muiCount && mapNodes[left + 1]->fF < mapNodes[left]->fF) child = left + 1;
        if (moved->fF < mapNodes[child]->fF) break;
        mapNodes[at] = mapNodes[child];
        at = child;
    }
    mapNodes[at] = moved;
    return root;
}

// The member bodies are in this .cpp, so the one size in use is instantiated here for other files
// to link against.
template class PriorityHeap<PathSearch::kMaxNodes>;

// --- the search

NavMeshNodeInfo* PathSearch::NewNode() {
    // Nodes are handed out in sequence and not freed singly; setting muiNodesUsed to 0 reclaims
    // them all. Pointers from an earlier search then refer to reused nodes.
    if (muiNodesUsed >= kMaxNodes) return nullptr;
    NavMeshNodeInfo* n = &maPool[muiNodesUsed++];
    *n = NavMeshNodeInfo();
    return n;
}

void PathSearch::PreFindPath(PathfindingModule& module) {
    PathRequestSettings& req = module.mRequest;
    // The state is set to no path first, so every early return below leaves the module without a
    // usable path. mucFailure must be kPathResult_Ok on entry, because an ordinary success does
    // not write it.
    module.mucState = PathfindingModule::kState_NoPath;
    muiPathLength = 0;
    muiNodesUsed = 0;
    mbPartial = false;
    if (!PsFinite(req.vStart)) {
        module.mucFailure = kPathResult_NoStart;
        return;
    }
    if (!PsFinite(req.vGoal)) {
        module.mucFailure = kPathResult_NoGoal;
        return;
    }
    PathfindingManager::ValidateNavMeshTriIdx(req.vStart, req.hStartNavMesh, req.uiStartTriIdx, req.fProbeBelow,
                                              req.fProbeAbove, req.fStartPlaceHeight);
    if (req.hStartNavMesh.IsNone() || req.uiStartTriIdx == kPathNone) {
        module.mucFailure = kPathResult_NoStart;
        return;
    }
    // The goal lookup starts from the start's mesh. If validation settles on a different mesh, the
    // request fails below, since a search stays inside one mesh.
    req.hGoalNavMesh = req.hStartNavMesh;
    PathfindingManager::ValidateNavMeshTriIdx(req.vGoal, req.hGoalNavMesh, req.uiGoalTriIdx, req.fProbeBelow,
                                              req.fProbeAbove, req.fGoalPlaceHeight);
    if (req.hGoalNavMesh.IsNone() || req.uiGoalTriIdx == kPathNone) {
        module.mucFailure = kPathResult_NoGoal;
        return;
    }
    if (req.hGoalNavMesh != req.hStartNavMesh) {
        module.mucFailure = kPathResult_OtherMesh;
        return;
    }
    // May move either end to another triangle together with its position, or set the index to
    // kPathNone, hence the second pair of checks.
    ValidateNavMeshGroup(req.hStartNavMesh, req.uiStartTriIdx, req.uiGoalTriIdx, req.vStart, req.vGoal,
                         req.bValidateGroup != 0);
    if (req.uiStartTriIdx == kPathNone) {
        module.mucFailure = kPathResult_NoStart;
        return;
    }
    if (req.uiGoalTriIdx == kPathNone) {
        module.mucFailure = kPathResult_NoGoal;
        return;
    }
    // Must happen before the line walk: the walk fills mOpen, the pool and the visited marks, and
    // FindPath goes on from exactly that state.
    mOpen.Clear();
    muiNodesUsed = 0;
    PathfindingManager::IncrementRefCount();
    if (IsRayClearWithMemory(module)) {
        FillStraightPath(module);
        module.mucState = PathfindingModule::kState_Ready;
    } else {
        const NavMeshInformation* info = PathfindingManager::FindRegistered(req.hStartNavMesh);
        if (info == nullptr) {
            module.mucFailure = kPathResult_NoStart;
            return;
        }
        // The ends take the height of their triangle centres before the search measures distances
        // to vGoal.
        req.vStart.y = info->pTriangles[req.uiStartTriIdx].vPosition.y;
        req.vGoal.y = info->pTriangles[req.uiGoalTriIdx].vPosition.y;
        UpdatePathEndPos(*info, req.uiGoalTriIdx, module);
        FindPath(module);
        // FindPath can return without a failure code and without a path, for example when an
        // approach range was asked for but not met. The length test also keeps muiPathLength - 1
        // below from wrapping.
        if (module.mucFailure != kPathResult_Ok || muiPathLength == 0) return;
        // FindPath writes from goal to start, while CreateSplinePath reads from start to goal. 7,
        // 4, 2 becomes 2, 4, 7.
        for (uint32_t i = 0, j = muiPathLength - 1; i < j; ++i, --j) {
            const uint32_t t = mauiPath[i];
            mauiPath[i] = mauiPath[j];
            mauiPath[j] = t;
        }
    }
    CreateSplinePath(module);
    module.Init();
}

void PathSearch::BeginSearch() {
    // Clears the same search state as PreFindPath but walks no line, so a following FindPath finds
    // mOpen empty and seeds it with the start triangle.
    mOpen.Clear();
    muiNodesUsed = 0;
    muiPathLength = 0;
    mbPartial = false;
    PathfindingManager::IncrementRefCount();
}

void PathSearch::SetPath(const uint32_t* tris, uint32_t count) {
    // A longer list is cut at kMaxPath and loses its tail. The order is kept, and CreateSplinePath
    // expects the start triangle first.
    if (count > kMaxPath) count = kMaxPath;
    for (uint32_t i = 0; i < count; ++i) mauiPath[i] = tris[i];
    muiPathLength = count;
}

void PathSearch::FillStraightPath(const PathfindingModule& module) {
    mauiPath[0] = module.mRequest.uiStartTriIdx;
    mauiPath[1] = module.mRequest.uiGoalTriIdx;
    // Length 1 sends CreateSplinePath into its short branch, which joins vStart and vGoal
    // directly. The goal triangle is stored in slot 1 but lies outside the counted path.
    muiPathLength = 1;
}

void PathSearch::ValidateNavMeshGroup(const NavMeshHandle& mesh, uint32_t& start, uint32_t& goal,
                                      BXVector3& startPos, BXVector3& goalPos, bool acceptExclusive) {
    const NavMeshInformation* info = PathfindingManager::FindRegistered(mesh);
    // With an unknown mesh, an index out of range or a type without data, both ends are left as
    // they came.
    if (info == nullptr || start >= info->uiTriCount || goal >= info->uiTriCount) return;
    const uint32_t startType = PathfindingManager::TriMovementType(*info, start);
    const uint32_t goalType = PathfindingManager::TriMovementType(*info, goal);
    if (startType == kPathMove_NoData || goalType == kPathMove_NoData) return;
    if (!PathIsPlainType(startType)) {
        BXVector3 c;
        // The final true accepts exclusively locked triangles, so a start is not judged by its
        // lock. When nothing is found, kPathNone makes PreFindPath report kPathResult_NoStart.
        const int32_t t = PathfindingManager::FindNavMeshClosestOfMoveType(*info, start, kPathMove_Plain, 50, &c, true);
        start = t < 0 ? kPathNone : uint32_t(t);
        if (t >= 0) startPos = c;
    }
    const bool goalLocked = info->pStates[goal].ucLockType == kLock_Exclusive;
    // The goal is held to a stricter rule than the start: exactly kPathMove_Plain, and not
    // exclusively locked unless acceptExclusive is set. Otherwise the closest triangle that passes
    // replaces it.
    if (!(goalType == kPathMove_Plain && (acceptExclusive || !goalLocked))) {
        BXVector3 c;
        const int32_t t =
            PathfindingManager::FindNavMeshClosestOfMoveType(*info, goal, kPathMove_Plain, 50, &c, acceptExclusive);
        goal = t < 0 ? kPathNone : uint32_t(t);
        if (t >= 0) goalPos = c;
    }
}

// Keeps the goal off mesh corners: at the first vertex closer than the agent radius on the ground
// plane, the goal is pushed out to 1.1 radii. With r = 0.5 and a goal 0.2 away, the offset is
// scaled by 0.55 / 0.2 = 2.75 to 0.55.
void PathSearch::UpdatePathEndPos(const NavMeshInformation& info, uint32_t goal, PathfindingModule& module) {
    if (goal >= info.uiTriCount) return;
    const float r = module.mfAgentRadius;
    BXVector3& pos = module.mRequest.vGoal;
    for (const BUVector3& vv : info.pTriangles[goal].avVertices) {
        const BXVector3 v = vv;
        BXVector3 off = pos - v;
        off.y = 0.0f;
        const float d = off.Length();
        if (!(d < r)) continue;
        // A goal right on the vertex has no direction to be pushed along, and dividing by d would
        // fail, so +z is used.
        off = d < 1e-6f ? BXVector3(0.0f, 0.0f, 1.1f * r) : off * (1.1f * r / d);
        pos = v + off;
        pos.y = v.y;
        return;
    }
}

// Follows the line from triangle to triangle through the edges it crosses, and returns true once
// the goal is a neighbour. The side neighbours it passes go into mOpen with parent links, so a
// blocked walk still gives FindPath a head start.
bool PathSearch::IsRayClearWithMemory(PathfindingModule& module) {
    const PathRequestSettings& req = module.mRequest;
    const NavMeshInformation* info = PathfindingManager::FindRegistered(req.hStartNavMesh);
    if (info == nullptr) return false;
    const uint32_t start = req.uiStartTriIdx, goal = req.uiGoalTriIdx;
    if (start >= info->uiTriCount || goal >= info->uiTriCount) return false;
    if (start == goal) return true;
    if (PathfindingManager::TriMovementType(*info, start) != kPathMove_Plain) return false;
    const float D = (PsCentre(*info, start) - PsCentre(*info, goal)).Length();
    const BXVector2 a = PsFlat(req.vStart), b = PsFlat(req.vGoal);
    NavMeshNodeInfo* cur = NewNode();
    if (cur == nullptr) return false;
    cur->uiTriangle = start;
    cur->fF = cur->fH = D;
    PathfindingManager::MarkVisited(*info, start);
    float running = 0.0f;
    for (;;) {
        NavMeshNodeInfo* next = nullptr;
        float nextCost = running;
        const NMNavMeshTriInfos& tri = info->pTriangles[cur->uiTriangle];
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t nb = PathfindingManager::Neighbour(*info, cur->uiTriangle, k);
            if (nb == kPathNone) continue;
            // Tested before visited marks, type and lock, so none of these can refuse the goal
            // triangle itself.
            if (nb == goal) return true;
            if (PathfindingManager::Visited(*info, nb)) continue;
            const uint32_t type = PathfindingManager::TriMovementType(*info, nb);
            if (type == kPathMove_NoData) return false;
            // Special and locked neighbours are passed over without a visited mark, which leaves
            // FindPath free to reach them from another triangle and price them itself.
            if (type != kPathMove_Plain) continue;
            const uint8_t lock = info->pStates[nb].ucLockType;
            if (lock == kLock_Shared || lock == kLock_Exclusive) continue;
            // The pool runs out: no answer from the line; the search goes on with what it holds.
            NavMeshNodeInfo* n = NewNode();
            if (n == nullptr) return false;
            n->uiTriangle = nb;
            n->pParent = cur;
            PathfindingManager::MarkVisited(*info, nb);
            BXVector3 e1, e2;
            PathfindingManager::GetTriSharedPointsOptimized(tri, k, &e1, &e2);
            const float cost = PathfindingManager::EdgeCost(tri, k);
            // The first crossed edge decides where the walk goes; if the line also meets a second
            // edge, that neighbour joins the open list instead.
            if (next == nullptr && MathUtil::SegmentSegmentIntersect(a, b, PsFlat(e1), PsFlat(e2), nullptr)) {
                n->fF = n->fH = D;
                next = n;
                nextCost = running + cost;
            } else {
                n->fG = running + cost;
                // The estimate is what remains of the centre distance D, at least 0. With D = 10
                // and fG = 5, fH is 5 and fF 10; with fG = 12, fH is 0 and fF 12.
                n->fH = std::fmax(D - n->fG, 0.0f);
                n->fF = n->fG + n->fH;
                mOpen.AddElement(n, true);
            }
        }
        if (next == nullptr) return false;
        cur = next;
        running = nextCost;
    }
}

float PathSearch::EstimateCost(const NavMeshInformation& info, uint32_t from, uint32_t to, uint32_t goal,
                               const PathfindingModule& module, uint32_t edge) const {
    // The goal costs nothing and skips every test below, so a lock or a narrow edge does not
    // refuse it.
    if (to == goal) return 0.0f;
    const NMNavMeshTriInfos& F = info.pTriangles[from];
    const NMNavMeshTriInfos& T = info.pTriangles[to];
    if (from != to) {
        BXVector3 e1, e2;
        PathfindingManager::GetTriSharedPointsOptimized(F, edge, &e1, &e2);
        // The shared edge must be at least as long as the agent is wide: a radius of 0.5 needs an
        // edge of 1.0. The root is estimated with from equal to to and has no edge to test.
        if ((e2 - e1).Length() < 2.0f * module.mfAgentRadius) return kPathImpassable;
    }
    float t = 1.0f;
    if (T.uiGroup != kPathNone) {
        uint32_t m = kPathMove_Plain;
        if (PathfindingManager::ReadGroupType(info.hMesh.hEnvironment, T.uiGroup, &m) && m != kPathMove_Plain) {
            const float rise = T.vPosition.y - F.vPosition.y;
            if (m == kPathMove_JumpUpOnly && rise > 0.1f) return kPathImpassable;
            if (m == kPathMove_JumpDownOnly && -rise > 0.1f) return kPathImpassable;
            if (m == kPathMove_SameGroup && F.uiGroup != T.uiGroup) return kPathImpassable;
            // The module's table prices each special type; a type beyond the table cannot be
            // entered.
            t = m < kPathMove_Count ? module.mafMovementTypeCost[m] : kPathImpassable;
            if (PathIsImpassable(t)) return kPathImpassable;
        }
    }
    const PathRequestSettings& req = module.mRequest;
    if (req.bUseLocks) {
        const NavMeshTriState& st = info.pStates[to];
        if (st.ucLockType == kLock_Exclusive) {
            // An exclusive lock admits its own holder. With a non-zero eGroupId the holder's group
            // must match as well, and a missing GetGroupId service counts as no match.
            if (st.hLocker != module.mhOwner) return kPathImpassable;
            const PathNavMeshServices& sv = PathfindingManager::Services();
            if (req.eGroupId != 0 && (sv.GetGroupId == nullptr || sv.GetGroupId(st.hLocker) != req.eGroupId)) {
                return kPathImpassable;
            }
        } else if (st.ucLockType == kLock_Shared) {
            t *= req.fLockCostFactor2;
        } else if (st.ucLockType == kLock_Light) {
            t *= req.fLockCostFactor1;
        }
    }
    if (req.hAvoidObject != kInvalidGameObjHandle) {
        const BXVector3 c = F.vPosition;
        // The penalty looks at the triangle being left, not the one entered. With bAvoidOnlyNearer
        // and an avoid point 10 from the start, a centre 8 from the start pays and one 12 away
        // does not.
        if ((c - mvAvoid).Length() < req.fAvoidRadius) {
            if (!req.bAvoidOnlyNearer || (c - req.vStart).Length() < (mvAvoid - req.vStart).Length()) {
                t *= req.fAvoidCostFactor;
            }
        }
    }
    // The factors are added to the distance, not multiplied into it: distance 20 with t = 3 gives
    // 23 before scaling. The result goes into fH and is not summed along the path in fG.
    // Non-finite values become impassable, as they would upset the heap's comparisons.
    const float h = ((BXVector3(T.vPosition) - req.vGoal).Length() + t) * PathfindingManager::fMamFactor;
    return std::isfinite(h) ? h : kPathImpassable;
}

void PathSearch::FindPath(PathfindingModule& module) {
    PathRequestSettings& req = module.mRequest;
    const NavMeshInformation* info = PathfindingManager::FindRegistered(req.hStartNavMesh);
    if (info == nullptr) {
        module.mucFailure = kPathResult_NoStart;
        return;
    }
    const uint32_t start = req.uiStartTriIdx;
    uint32_t goal = req.uiGoalTriIdx;
    if (start >= info->uiTriCount || goal >= info->uiTriCount) {
        module.mucFailure = kPathResult_NoStart;
        return;
    }
    mvAvoid = req.vAvoidPoint;
    if (req.hAvoidObject != kInvalidGameObjHandle) {
        const PathNavMeshServices& sv = PathfindingManager::Services();
        BXVector3 p;
        // The object's current position, when available, replaces the requested avoid point and is
        // written back to the request; otherwise the point given there stays.
        if (sv.GetObjectPos != nullptr && sv.GetObjectPos(req.hAvoidObject, &p) && PsFinite(p)) mvAvoid = req.vAvoidPoint = p;
    }
    // Empty after BeginSearch, or when the line walk queued nothing. Otherwise the walk's nodes
    // are the seeds, and their parents already lead back to start.
    if (mOpen.Empty()) {
        NavMeshNodeInfo* root = NewNode();
        if (root == nullptr) {
            module.mucFailure = kPathResult_PoolExhausted;
            return;
        }
        root->uiTriangle = start;
        root->fH = root->fF = EstimateCost(*info, start, start, goal, module, 0);
        mOpen.AddElement(root, true);
    }
    // Here fApproachCost serves as the smallest and fApproachDistance as the largest accepted
    // distance to the goal. Both must be positive; 2 and 5 are compared as squares, 4 and 25.
    const bool range = req.fApproachCost > 0.0f && req.fApproachDistance > 0.0f;
    const float minSq = req.fApproachCost * req.fApproachCost, maxSq = req.fApproachDistance * req.fApproachDistance;
    NavMeshNodeInfo* best = nullptr;
    NavMeshNodeInfo* last = nullptr;
    NavMeshNodeInfo* end = nullptr;
    while (end == nullptr && !mOpen.Empty()) {
        NavMeshNodeInfo* n = mOpen.Pop();
        last = n;
        PathfindingManager::MarkVisited(*info, n->uiTriangle);
        // Remembers the expanded node with the lowest estimate, the fallback when the pool runs
        // out.
        if (best == nullptr || n->fH < best->fH) best = n;
        if (PathIsImpassable(n->fG)) {
            module.mucFailure = kPathResult_NoPath;
            return;
        }
        if (n->uiTriangle == goal) {
            end = n;
            break;
        }
        // One expanded node over the limit ends the whole search, even if cheaper branches are
        // still open.
        if (n->fG > req.fMaxCost) {
            module.mucFailure = kPathResult_TooFar;
            return;
        }
        if (range && info->pTriangles[n->uiTriangle].uiGroup == kPathNone) {
            const float d = (PsCentre(*info, n->uiTriangle) - req.vGoal).SquaredLength();
            if (d > minSq && d < maxSq) {
                req.vGoal = PsCentre(*info, n->uiTriangle);
                end = n;
                break;
            }
        }
        bool exhausted = false;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t nb = PathfindingManager::Neighbour(*info, n->uiTriangle, k);
            if (nb == kPathNone || PathfindingManager::Visited(*info, nb)) continue;
            NavMeshNodeInfo* c = NewNode();
            if (c == nullptr) {
                exhausted = true;
                continue;
            }
            c->uiTriangle = nb;
            c->fG = n->fG + PathfindingManager::EdgeCost(info->pTriangles[n->uiTriangle], k);
            c->fH = EstimateCost(*info, n->uiTriangle, nb, goal, module, k);
            c->fF = c->fG + c->fH;
            c->pParent = n;
            // Marked on creation, also when refused below, so a triangle gets at most one node and
            // keeps its first parent.
            PathfindingManager::MarkVisited(*info, nb);
            if (!PathIsImpassable(c->fH)) mOpen.AddElement(c, true);
        }
        if (!exhausted) continue;
        if (n->uiTriangle == start) {
            module.mucFailure = kPathResult_PoolExhausted;
            return;
        }
        // Out of nodes: the best estimate so far, or its nearest ancestor on plain ground.
        NavMeshNodeInfo* e = best;
        uint32_t prevGroup = kPathNone, prevType = kPathMove_Plain;
        while (e != nullptr) {
            const uint32_t g = info->pTriangles[e->uiTriangle].uiGroup;
            if (g == kPathNone) break;
            if (g != prevGroup) {
                prevGroup = g;
                // Set before the read so that a failed read counts as not plain and the climb
                // continues. The type is read again only when the group changes.
                prevType = kPathMove_NoData;
                PathfindingManager::ReadGroupType(info->hMesh.hEnvironment, g, &prevType);
            }
            if (prevType == kPathMove_Plain) break;
            e = e->pParent;
        }
        if (e == nullptr) {
            module.mucFailure = kPathResult_PoolExhausted;
            return;
        }
        // The request itself is rewritten to the reachable triangle, and mbPartial records that
        // the original goal was not reached.
        goal = req.uiGoalTriIdx = e->uiTriangle;
        req.vGoal = PsCentre(*info, goal);
        module.mucFailure = kPathResult_Ok;
        mbPartial = true;
        end = e;
    }
    if (end == nullptr) {
        if ((last == nullptr || last->uiTriangle != goal) && req.fApproachCost == 0.0f && req.fApproachDistance == 0.0f) {
            module.mucFailure = kPathResult_NoPath;
        }
        return;
    }
    if (range) {
        const float d = (PsCentre(*info, end->uiTriangle) - PsCentre(*info, req.uiGoalTriIdx)).SquaredLength();
        if (d < minSq || d > maxSq) return;
        goal = req.uiGoalTriIdx = end->uiTriangle;
    }
    uint32_t count = 0;
    for (const NavMeshNodeInfo* n = end; n != nullptr && n->uiTriangle != start; n = n->pParent) {
        if (PathIsImpassable(n->fF)) {
            module.mucFailure = kPathResult_NoPath;
            return;
        }
        // One place is kept free for the start triangle, which the loop leaves out and the line
        // after it appends.
        if (count >= kMaxPath - 1) {
            module.mucFailure = kPathResult_TooFar;
            return;
        }
        mauiPath[count++] = n->uiTriangle;
    }
    mauiPath[count++] = start;
    muiPathLength = count;
}
