// The agent's side of path finding: its request, handed to the pathfinding manager's queue, the
// path it gets back (points with their node data, straight between points) and, frame by frame,
// the next point to steer to with a status. It keeps the triangle the agent stands on locked
// (light by default) so that other agents route round it, and locks the triangles of the special
// moves on its path. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"

// One path request. Defaults as every agent starts with them.
struct PathRequestSettings {
    BXVector3 vGoal;
    BXVector3 vStart;
    GameObjHandle hAvoidObject = kInvalidGameObjHandle;
    BXVector3 vAvoidPoint;
    float fAvoidRadius = 0.0f;
    uint8_t bAvoidOnlyNearer = 0;
    float fAvoidCostFactor = 5.0f;
    uint8_t bUnused = 0;
    uint8_t bUseLocks = 1;
    uint8_t bValidateGroup = 0;
    uint8_t ePriority = kPathPrio_Normal;
    float fMaxCost = 1000.0f;
    float fProbeAbove = 2.0f;
    float fProbeBelow = 20.0f;
    uint32_t eGroupId = 0;
    float fStartPlaceRadius = 3.0f;
    float fGoalPlaceRadius = 3.0f;
    float fStartPlaceHeight = 0.5f;
    float fGoalPlaceHeight = 3.0f;
    float fLockCostFactor2 = 15.0f;
    float fLockCostFactor1 = 1.0f;
    float fApproachCost = 0.0f;
    float fApproachDistance = 0.0f;
    uint8_t bUnused2 = 0;
    NavMeshHandle hStartNavMesh;
    NavMeshHandle hGoalNavMesh;
    uint32_t uiStartTriIdx = kPathNone;
    uint32_t uiGoalTriIdx = kPathNone;
};

class PathfindingModule {
public:
    enum State_e : uint8_t { kState_None = 0, kState_Queued = 1, kState_Ready = 2, kState_NoPath = 3 };
    enum Status_e : uint8_t { kStatus_End = 0, kStatus_Moving = 1, kStatus_NoPath = 4, kStatus_Special = 6 };
    static constexpr float kUnset = 3.0e37f;

    // `owner` is the agent's object (the lock holder compared by the conflict manager).
    explicit PathfindingModule(GameObjHandle owner = kInvalidGameObjHandle);
    ~PathfindingModule();
    PathfindingModule(const PathfindingModule&) = delete;
    PathfindingModule& operator=(const PathfindingModule&) = delete;

    // Whether the module exists: a request posted by a module destroyed before the manager takes
    // it is dropped.
    static bool IsLive(const PathfindingModule* module);

    // Copies the request (start mesh and triangle from where the agent stands) and queues it.
    void RequestPath(const PathRequestSettings& settings);
    void Reset();
    // Takes the built path (points from start to goal with their data); replaces the previous
    // one, unlocking its special nodes, and locks the new one's.
    void SetSpline(const BXVector3* points, const PathfindingNodeData* data, uint32_t count);
    bool Init();
    void UnlockPathLockedNode();
    void SetCurrentNavMeshInfo(const NavMeshHandle& mesh, uint32_t triangle);
    void ResetCurrentNavMeshInfo() { mCurrentNavMesh = NavMeshHandle(), muiCurrentTriIdx = kPathNone; }
    void FindSpecialActionDestination(uint32_t node);
    // `reference` is the agent's position plus its forward axis. Writes the point to steer to.
    uint8_t PathAdvance(const BXVector3& reference, BXVector3* out, bool report3As1, bool flat, float below, float above,
                        bool snapToNode);

    // The path: node count, length, node positions and data, positions along it.
    uint32_t GetNodeCount() const { return muiNodeCount; }
    float GetLength() const { return mfLength; }
    const BXVector3& GetNodePosition(uint32_t i) const { return mvPoints[i < mvPoints.size() ? i : 0]; }
    const PathfindingNodeData& GetNodeData(uint32_t i) const { return mData[i < mData.size() ? i : 0]; }
    float GetNodeDistance(uint32_t i) const { return i < mfDistances.size() ? mfDistances[i] : mfLength; }
    BXVector3 GetPosAtDistance(float distance) const;
    // Distance along the path of the point of the path nearest to p.
    float GetNearestDistance(const BXVector3& p) const;

    uint8_t mucState = kState_None;
    uint8_t meLockType = kLock_Light;
    uint32_t muiNodeCount = 0;
    NavMeshHandle mCurrentNavMesh;
    uint32_t muiCurrentTriIdx = kPathNone;
    float mfLookAhead = 1.0f;
    uint32_t muiRequestState = kPathNone;
    uint8_t mucFailure = kPathResult_Ok;
    uint32_t muiNodeIdx = 0;
    float mfLength = 0.0f;
    float mfTravelled = 0.0f;
    float mfLastProjection = 0.0f;
    BXVector3 mvPreviousPoint{kUnset, kUnset, kUnset};
    uint32_t meSpecialMoveType = kPathMove_Plain;
    BXVector3 mvSpecialDestination;
    PathRequestSettings mRequest;
    PathRequestSettings mDefaultRequest;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    float mfAgentRadius = 1.0f;
    uint8_t mucLastStatus = kStatus_Moving;
    float mafMovementTypeCost[kPathMove_Count] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.5e37f, 5.0f};
    // Seconds before the manager runs this request again (after results 4 and 5).
    float mfRetryDelay = 0.0f;

private:
    bool PreviousSet() const { return mvPreviousPoint.x < kUnset; }
    void ClearPath();

    std::vector<BXVector3> mvPoints;
    std::vector<PathfindingNodeData> mData;
    std::vector<float> mfDistances;
    // Every live module, newest first (main thread).
    static PathfindingModule* smpFirst;
    PathfindingModule* mpPrevLive = nullptr;
    PathfindingModule* mpNextLive = nullptr;
};
