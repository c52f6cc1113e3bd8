// The agent's path: request, the points it got back, the next point to steer to, its locks.
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"

#include <cmath>

#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "Platform/Os/Log.h"

// Head of an intrusive list. The head is the one module whose mpPrevLive is null, which is how the
// destructor knows that smpFirst itself must move.
PathfindingModule* PathfindingModule::smpFirst = nullptr;

PathfindingModule::PathfindingModule(GameObjHandle owner) : mhOwner(owner) {
    mpNextLive = smpFirst;
    if (smpFirst != nullptr) smpFirst->mpPrevLive = this;
    smpFirst = this;
}

// Compares addresses along the list without dereferencing the argument, so a pointer to a
// destroyed module may be passed.
bool PathfindingModule::IsLive(const PathfindingModule* module) {
    for (const PathfindingModule* m = smpFirst; m != nullptr; m = m->mpNextLive) {
        if (m == module) return true;
    }
    return false;
}

// Gives up what would outlive the module: list links, queue entry, the lock under the agent and
// those along its path. The path data is still intact here, and UnlockPathLockedNode needs it.
PathfindingModule::~PathfindingModule() {
    if (mpPrevLive != nullptr) mpPrevLive->mpNextLive = mpNextLive;
    else smpFirst = mpNextLive;
    if (mpNextLive != nullptr) mpNextLive->mpPrevLive = mpPrevLive;
    if (PathfindingManager::smpQueue != nullptr) PathfindingManager::smpQueue->Remove(this);
    if (muiCurrentTriIdx != kPathNone) PathfindingConflictManager::UnlockNode(mCurrentNavMesh, muiCurrentTriIdx);
    if (muiNodeCount != 0) UnlockPathLockedNode();
}

// Rewinds the progress but keeps the old points and their locks until SetSpline replaces them.
// While queued, PathAdvance answers kStatus_NoPath. The manager gets the module last, once
// mRequest is complete.
void PathfindingModule::RequestPath(const PathRequestSettings& settings) {
    meSpecialMoveType = kPathMove_Plain;
    mucFailure = kPathResult_Ok;
    mfTravelled = 0.0f;
    muiNodeIdx = 0;
    mvPreviousPoint = BXVector3(kUnset, kUnset, kUnset);
    mucState = kState_Queued;
    mRequest = settings;
    mRequest.hStartNavMesh = mCurrentNavMesh;
    mRequest.uiStartTriIdx = muiCurrentTriIdx;
    VK_LOG("path", "F%u request %s from %.2f %.2f %.2f to %.2f %.2f %.2f prio %u", fxlogic::Frame(),
           PathfindingManager::OwnerName(mhOwner).sz, double(settings.vStart.x), double(settings.vStart.y),
           double(settings.vStart.z), double(settings.vGoal.x), double(settings.vGoal.y), double(settings.vGoal.z), unsigned(settings.ePriority));
    PathfindingManager::RequestPath(this);
}

void PathfindingModule::Reset() {
    meSpecialMoveType = kPathMove_Plain;
    mucState = kState_NoPath;
    mucFailure = kPathResult_Ok;
    mfTravelled = 0.0f;
    muiNodeIdx = 0;
    mvPreviousPoint = BXVector3(kUnset, kUnset, kUnset);
}

void PathfindingModule::ClearPath() {
    // Must precede the clearing: the unlock walks mData up to muiNodeCount, and without them the
    // special triangles would stay locked.
    if (muiNodeCount != 0) UnlockPathLockedNode();
    mvPoints.clear();
    mData.clear();
    mfDistances.clear();
    muiNodeCount = 0;
    mfLength = 0.0f;
}

// The arrays passed in must not be this module's own, which ClearPath empties before they are
// read. A null array counts as an empty path.
void PathfindingModule::SetSpline(const BXVector3* points, const PathfindingNodeData* data, uint32_t count) {
    ClearPath();
    if (points == nullptr || data == nullptr) count = 0;
    mvPoints.assign(points, points + count);
    mData.assign(data, data + count);
    mfDistances.resize(count);
    float along = 0.0f;
    // Running length at each point: points at x = 0, 3 and 7 give 0, 3, 7 and a path length of 7.
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) along += (mvPoints[i] - mvPoints[i - 1]).Length();
        mfDistances[i] = along;
    }
    muiNodeCount = count;
    mfLength = along;
    // Locks a special node together with the node after it, then steps over that second one. With
    // types plain, jump, jump, plain, nodes 1 and 2 form one pair and the walk resumes at node 3.
    for (uint32_t i = 0; i < count; ++i) {
        if (mData[i].eMovementType == kPathMove_Plain) continue;
        const NavMeshHandle mesh{mData[i].hEnvironment, mData[i].uiMesh};
        PathfindingConflictManager::LockNode(mhOwner, mesh, mData[i].uiTriangle, kLock_Light);
        if (i + 1 < count) {
            const NavMeshHandle next{mData[i + 1].hEnvironment, mData[i + 1].uiMesh};
            PathfindingConflictManager::LockNode(mhOwner, next, mData[i + 1].uiTriangle, kLock_Light);
        }
        ++i;
    }
}

// Returns true in both cases; the outcome is in mucState. mfTravelled is not touched, so
// RequestPath or Reset has to have zeroed it.
bool PathfindingModule::Init() {
    if (muiNodeCount < 2 || mfLength < 1e-6f) {
        mucState = kState_NoPath;
    } else {
        mfLastProjection = 0.0f;
        mucState = kState_Ready;
    }
    mucLastStatus = kStatus_Moving;
    return true;
}

void PathfindingModule::UnlockPathLockedNode() {
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        if (mData[i].eMovementType == kPathMove_Plain) continue;
        const NavMeshHandle mesh{mData[i].hEnvironment, mData[i].uiMesh};
        if (PathfindingConflictManager::GetNodeLockedType(mesh, mData[i].uiTriangle) != kLock_Light) continue;
        PathfindingConflictManager::UnlockNode(mesh, mData[i].uiTriangle);
        if (i + 1 < muiNodeCount) {
            PathfindingConflictManager::UnlockNode(NavMeshHandle{mData[i + 1].hEnvironment, mData[i + 1].uiMesh},
                                                   mData[i + 1].uiTriangle);
        }
    }
}

// Moves the agent's lock from the triangle it leaves to the one it enters. An unknown new position
// keeps the old one: on triangle 5 with kPathNone passed in, 5 is unlocked, stays current and is
// locked again at the end.
void PathfindingModule::SetCurrentNavMeshInfo(const NavMeshHandle& mesh, uint32_t triangle) {
    const bool changed = mesh != mCurrentNavMesh || triangle != muiCurrentTriIdx;
    const bool known = !mCurrentNavMesh.IsNone() && muiCurrentTriIdx != kPathNone;
    if (changed && known &&
        PathfindingConflictManager::GetNodeLockedType(mCurrentNavMesh, muiCurrentTriIdx) == meLockType) {
        PathfindingConflictManager::UnlockNode(mCurrentNavMesh, muiCurrentTriIdx);
    }
    if (!mesh.IsNone() && triangle != kPathNone) {
        mCurrentNavMesh = mesh;
        muiCurrentTriIdx = triangle;
    } else if (!known) {
        return;
    }
    if (changed && muiCurrentTriIdx != kPathNone &&
        PathfindingConflictManager::GetNodeLockedType(mCurrentNavMesh, muiCurrentTriIdx) == kLock_None) {
        PathfindingConflictManager::LockNode(mhOwner, mCurrentNavMesh, muiCurrentTriIdx, meLockType);
    }
}

BXVector3 PathfindingModule::GetPosAtDistance(float distance) const {
    if (mvPoints.empty()) return BXVector3();
    // The negated comparison also sends NaN to the first point.
    if (!(distance > 0.0f)) return mvPoints[0];
    for (uint32_t i = 1; i < mvPoints.size(); ++i) {
        // With distances 0, 3, 7, a distance of 5 falls in the second segment with t = 2 / 4 =
        // 0.5. Past the last entry the final point is returned.
        if (distance <= mfDistances[i]) {
            const float span = mfDistances[i] - mfDistances[i - 1];
            const float t = span > 1e-6f ? (distance - mfDistances[i - 1]) / span : 1.0f;
            return mvPoints[i - 1] + (mvPoints[i] - mvPoints[i - 1]) * t;
        }
    }
    return mvPoints.back();
}

// Projects p on every segment, clamped to its ends. On a tie the earlier segment wins; with fewer
// than two points the answer is 0.
float PathfindingModule::GetNearestDistance(const BXVector3& p) const {
    float best = 0.0f, bestSq = -1.0f;
    for (uint32_t i = 1; i < mvPoints.size(); ++i) {
        const BXVector3 a = mvPoints[i - 1], d = mvPoints[i] - a;
        const float l2 = d.SquaredLength();
        float t = l2 > 1e-12f ? ((p - a) * d) / l2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float sq = (a + d * t - p).SquaredLength();
        if (bestSq < 0.0f || sq < bestSq) bestSq = sq, best = mfDistances[i - 1] + t * (mfDistances[i] - mfDistances[i - 1]);
    }
    return best;
}

// Looks for the end of a run of special nodes: the first plain node from `node` on, or the last
// point if there is none. A landing height replaces y unless the run ended in a teleport.
void PathfindingModule::FindSpecialActionDestination(uint32_t node) {
    uint32_t lastSpecial = kPathMove_Plain;
    for (uint32_t i = node; i < muiNodeCount; ++i) {
        const PathfindingNodeData& d = mData[i];
        if (!PathIsPlainType(d.eMovementType)) {
            lastSpecial = d.eMovementType;
            continue;
        }
        mvSpecialDestination = mvPoints[i];
        if (lastSpecial != kPathMove_Teleport && d.fHeight > kPathNoHeight) mvSpecialDestination.y = d.fHeight;
        return;
    }
    if (muiNodeCount != 0) mvSpecialDestination = mvPoints[muiNodeCount - 1];
}

uint8_t PathfindingModule::PathAdvance(const BXVector3& reference, BXVector3* out, bool report3As1, bool flat,
                                       float below, float above, bool snapToNode) {
    if (mucState != kState_Ready) return mucLastStatus = kStatus_NoPath;
    BXVector3 P = reference;
    if (out != nullptr) *out = P;
    mucLastStatus = kStatus_Moving;
    if (muiNodeIdx >= muiNodeCount) return mucLastStatus = kStatus_End;
    // Flat mode reuses the previous height, so climbing or falling adds nothing to mfTravelled.
    if (flat && PreviousSet()) P.y = mvPreviousPoint.y;
    {
        const PathfindingNodeData& d = mData[muiNodeIdx];
        const NavMeshHandle mesh{d.hEnvironment, d.uiMesh};
        const int32_t tri = PathfindingManager::FindNavMeshTriIdxFromPoint(mesh, P, muiCurrentTriIdx, below, above);
        if (tri >= 0) SetCurrentNavMeshInfo(mesh, uint32_t(tri));
    }
    // A special node at the very start is reported before any movement counts. mfTravelled stays
    // 0, so a run of them is consumed one node per call.
    if (mfTravelled == 0.0f) {
        meSpecialMoveType = mData[muiNodeIdx].eMovementType;
        if (!PathIsPlainType(meSpecialMoveType)) {
            ++muiNodeIdx;
            FindSpecialActionDestination(muiNodeIdx);
            return mucLastStatus = kStatus_Special;
        }
    }
    if (PreviousSet()) mfTravelled += (P - mvPreviousPoint).Length();
    mvPreviousPoint = P;
    float target = mfTravelled + mfLookAhead;
    // With length 7 and look-ahead 1, the end is reported once more than 6 has been travelled.
    if (target > mfLength) return mucLastStatus = kStatus_End;
    BXVector3 Q = GetPosAtDistance(target);
    BXVector3 diff = Q - P;
    if (flat) diff.y = 0.0f;
    const float dist = diff.Length();
    // mfTravelled sums the reference's own movement and can drift from the path. When the aim
    // point is over 20% off the look-ahead, the nearest path point corrects it: with look-ahead 1
    // and 5 travelled, a projection of 3.5 that has grown since the last one steps back to 4,
    // while 6.5 is taken as it is.
    if (dist > 1.2f * mfLookAhead || dist < 0.8f * mfLookAhead) {
        const float p = GetNearestDistance(P);
        if (p > mfLastProjection && p < mfTravelled - mfLookAhead) {
            mfTravelled -= mfLookAhead;
        } else if (p > mfTravelled + mfLookAhead) {
            mfTravelled = p;
        }
        mfLastProjection = p;
    }
    // Advances at most one node per call. Unlike the start case, the index stays on the special
    // node and the destination search begins there.
    if (muiNodeIdx + 1 < muiNodeCount && GetNodeDistance(muiNodeIdx + 1) < mfTravelled + mfLookAhead) {
        ++muiNodeIdx;
        if (snapToNode) target = GetNodeDistance(muiNodeIdx);
        meSpecialMoveType = mData[muiNodeIdx].eMovementType;
        if (!PathIsPlainType(meSpecialMoveType)) {
            FindSpecialActionDestination(muiNodeIdx);
            mucLastStatus = kStatus_Special;
        }
    }
    if (out != nullptr) *out = GetPosAtDistance(target);
    if (report3As1 && mucLastStatus == 3) mucLastStatus = kStatus_Moving;
    return mucLastStatus;
}
