// Path finding over the level's nav meshes. The table of registered meshes (32 slots with a
// state per triangle), the geometric queries on them and the search generation are static; the
// one PathfindingManager object owns the request queue and runs the queued requests after each
// frame's logic within about 2 ms of measured time (at least one a frame). A request is
// validated, tried as a straight line, searched with A* over the triangles (a 512-node pool and
// a 512-entry open list), smoothed with a funnel for the agent's radius and handed back to the
// agent's PathfindingModule as points with node data.
//
// Edge costs: the nav mesh stores the cost of stepping to a neighbour as a whole number of
// centimetres; the search works in metres (costs, the 1,000 limit and the distance estimate
// share one unit), so every cost is read through EdgeCost, which answers metres.
//
// Log (`path`): "F<frame> request <owner> from x y z to x y z prio <p>",
// "F<frame> done <owner> result <code> tris <n> nodes <k> len <L>". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Pathfinding/FunnelDeque.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

class PathfindingModule;
struct DoActionData;

// The open list: a binary min-heap on f of at most N nodes.
template <uint32_t N>
class PriorityHeap {
public:
    void Clear() { muiCount = 0; }
    uint32_t Count() const { return muiCount; }
    bool Empty() const { return muiCount == 0; }
    // With the heap full, the newcomer is dropped when the last slot's node has a smaller f,
    // else it takes that slot's place.
    bool AddElement(NavMeshNodeInfo* node, bool replaceWhenFull);
    NavMeshNodeInfo* Pop();

private:
    NavMeshNodeInfo* mapNodes[N] = {};
    uint32_t muiCount = 0;
};

// The search's working set (one per manager): pool, open list, path buffer.
class PathSearch {
public:
    static constexpr uint32_t kMaxNodes = 512;
    static constexpr uint32_t kMaxPath = 1024;
    static constexpr uint32_t kMaxPoints = 2 * (kMaxPath + 1);

    // Runs one request: the result in the module (mucFailure, and its path and state).
    void PreFindPath(PathfindingModule& module);
    bool IsRayClearWithMemory(PathfindingModule& module);
    void FindPath(PathfindingModule& module);
    float EstimateCost(const NavMeshInformation& info, uint32_t from, uint32_t to, uint32_t goal,
                       const PathfindingModule& module, uint32_t edge) const;
    static void ValidateNavMeshGroup(const NavMeshHandle& mesh, uint32_t& start, uint32_t& goal, BXVector3& startPos,
                                     BXVector3& goalPos, bool acceptExclusive);
    static void UpdatePathEndPos(const NavMeshInformation& info, uint32_t goal, PathfindingModule& module);
    // Turns the path buffer (start to goal) into the module's points.
    void CreateSplinePath(PathfindingModule& module);
    // Drops intermediate points a band as wide as the agent passes clear.
    static void OptimizeFinalPath(BXVector3* points, PathfindingNodeData* data, uint32_t& count,
                                  const NavMeshInformation& info, const PathfindingModule& module);

    // Empties the open list, the pool and the path and advances the generation: what a search
    // starts from (FindPath alone, for measuring it).
    void BeginSearch();
    // Puts a corridor (start to goal) in the path buffer, for CreateSplinePath alone.
    void SetPath(const uint32_t* tris, uint32_t count);
    uint32_t PathLength() const { return muiPathLength; }
    uint32_t PathTriangle(uint32_t i) const { return i < kMaxPath ? mauiPath[i] : kPathNone; }
    uint32_t NodesUsed() const { return muiNodesUsed; }
    bool Partial() const { return mbPartial; }
    // The funnel's pool size for the next CreateSplinePath (0: two per path entry). For tests.
    uint32_t muiFunnelCapacityOverride = 0;
    // Off: the spline is the funnel's points as they are, without OptimizeFinalPath (for
    // comparing the funnel alone).
    bool mbOptimizeFinalPath = true;

private:
    NavMeshNodeInfo* NewNode();
    void FillStraightPath(const PathfindingModule& module);

    NavMeshNodeInfo maPool[kMaxNodes];
    uint32_t muiNodesUsed = 0;
    PriorityHeap<kMaxNodes> mOpen;
    uint32_t mauiPath[kMaxPath + 1] = {};
    uint32_t muiPathLength = 0;
    bool mbPartial = false;
    // The avoided object's position for this search.
    BXVector3 mvAvoid;
    // The smoothing's scratch: points, their data, the funnel's pool.
    BXVector3 mavPoints[kMaxPoints];
    PathfindingNodeData maPointData[kMaxPoints];
    FunnelNode maFunnel[kMaxPoints];
};

// The queue and the budgeted pass: the manager's working part, also run alone by tests.
class PathRequestQueue {
public:
    static constexpr uint32_t kMaxRequests = 64;
    static constexpr float kBudgetSeconds = 0.002f;

    void AddPathRequest(PathfindingModule* module);
    // Resets and removes every queued request on the mesh.
    void RemoveRequestsOn(const NavMeshHandle& mesh);
    void Remove(const PathfindingModule* module);
    // One frame's pass: runs ready requests until the budget is spent; the number run.
    uint32_t UpdateActiveAfterLogic(float frameTime);

    uint32_t Count() const { return muiCount; }
    PathfindingModule* At(uint32_t i) const { return i < muiCount ? mapQueue[i] : nullptr; }
    PathSearch& Search() { return mSearch; }

    // Called with each finished request (the manager tells the owner).
    void (*mpfnDone)(PathfindingModule& module, void* user) = nullptr;
    void* mpDoneUser = nullptr;

private:
    void RemoveAt(uint32_t i);

    PathfindingModule* mapQueue[kMaxRequests] = {};
    uint32_t muiCount = 0;
    PathSearch mSearch;
};

class PathfindingManager : public BaseLogic {
public:
    // An object's name for the path lines: its name, for a run-time copy its source's with "#"
    // and the copy's handle index (as the enemies' lines name it).
    static LogNames::Text OwnerName(GameObjHandle object);
    static constexpr uint32_t kMaxNavMeshes = 32;
    static constexpr float fMamFactor = 1.41421354f;

    explicit PathfindingManager(void* paramData);
    ~PathfindingManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    PathRequestQueue& Queue() { return mQueue; }

    // --- the table
    static NavMeshInformation smNavMeshes[kMaxNavMeshes];
    static uint32_t smuiNavMeshesCount;
    static uint16_t smuiPathRefCount;
    static GameObjHandle smhMyHandle;

    static void SetServices(const PathNavMeshServices* services);
    static const PathNavMeshServices& Services();
    // The queue removals of a mesh and request posting reach the one manager through this.
    static PathRequestQueue* smpQueue;

    // Posts the registration (false when refused: table full, -1 halves, already held).
    static bool AddNavMesh(const NavMeshHandle& mesh, uint16_t package);
    static void RemoveNavMesh(const NavMeshHandle& mesh);
    static bool IsNavMeshRegistered(const NavMeshHandle& mesh);
    static bool GetNavMeshInfo(const NavMeshHandle& mesh, NavMeshInformation* out);
    static NavMeshInformation* FindRegistered(const NavMeshHandle& mesh);
    // The handlers: registration into the first free slot, removal of every slot holding it.
    static bool InternalAddNavMesh(const NavMeshHandle& mesh, uint16_t package);
    static void InternalRemoveNavMesh(const NavMeshHandle& mesh);
    static void ClearInactiveNavMesh();
    // Every slot cleared (level end, tests).
    static void ClearAllNavMeshes();
    static uint16_t IncrementRefCount();
    static void RequestPath(PathfindingModule* module);

    // --- reading a mesh
    // The stored centimetres of the step to neighbour k, in metres.
    static float EdgeCost(const NMNavMeshTriInfos& tri, uint32_t k) { return float(tri.auiEdgeCost[k % 3]) * 0.01f; }
    // Neighbour k of the triangle; kPathNone for none or an index beyond the mesh.
    static uint32_t Neighbour(const NavMeshInformation& info, uint32_t tri, uint32_t k);
    // The group's movement type; false without group data of 16 bytes.
    static bool ReadGroupType(EnvironmentHandle environment, uint32_t group, uint32_t* type);
    // 0 without group, the group's type, kPathMove_NoData for a group without data.
    static uint32_t TriMovementType(const NavMeshInformation& info, uint32_t tri);
    static bool Visited(const NavMeshInformation& info, uint32_t tri) { return info.pStates[tri].usMark == smuiPathRefCount; }
    static void MarkVisited(const NavMeshInformation& info, uint32_t tri) { info.pStates[tri].usMark = smuiPathRefCount; }

    // --- queries
    static int32_t FindNavMeshTriIdxFromPoint(const NavMeshHandle& mesh, const BXVector3& point, uint32_t hint,
                                              float below, float above, BXVector3* centre = nullptr,
                                              NavMeshInformation** info = nullptr);
    static void ValidateNavMeshTriIdx(BXVector3& point, NavMeshHandle& mesh, uint32_t& tri, float below, float above,
                                      float tolerance);
    static int32_t FindNavMeshClosestPointFromPoint(const NavMeshHandle& mesh, const BXVector3& point, BXVector3* out,
                                                    float maxDistance, float tolerance);
    static int32_t FindNavMeshClosestOfMoveType(const NavMeshInformation& info, uint32_t start, uint32_t type,
                                                uint32_t nodeLimit, BXVector3* centre, bool acceptExclusive);
    static int32_t FindNavMeshNextTriOfDept(const NavMeshInformation& info, uint32_t start, uint32_t type,
                                            uint32_t nodeLimit, BXVector3* centre, uint32_t minDepth,
                                            const BXVector3& preferred);
    // The same walk only into triangles of the type, answering the first at exactly the depth.
    static int32_t FindNavMeshNextTriOfDeptMonsterTharn(const NavMeshInformation& info, uint32_t start, uint32_t type,
                                                        uint32_t nodeLimit, BXVector3* centre, uint32_t depth,
                                                        const BXVector3& preferred);
    // Over every nav mesh: the triangle the segment meets (its centre when wanted, then only on a
    // registered mesh); -1 none.
    static int32_t FindNearestNavIndexFromRayOnAllNavMeshOptimized(const BXVector3& start, const BXVector3& end,
                                                                   NavMeshHandle* mesh, BXVector3* centre);
    // Over every nav mesh: the triangle nearest the point within the distance; with `snap` the
    // point moves to its centre (only on a registered mesh); -1 none.
    static int32_t FindNearestNavIndexFromPointOnAllNavMeshOptimized(BXVector3& point, NavMeshHandle* mesh,
                                                                     float maxDistance, bool snap);
    // Straight walk towards the point: the triangle where it stops, `to` moved to its centre.
    static uint32_t NavMeshRayCast(const NavMeshHandle& mesh, uint32_t start, const BXVector3& from, BXVector3& to,
                                   bool allowSpecial);
    // Straight walk towards the goal triangle: true when it is reached.
    static bool NavMeshRayCast(const NavMeshHandle& mesh, uint32_t start, uint32_t goal, const BXVector3& from,
                               const BXVector3* to, bool allowSpecial);
    static bool IsRayClear(const BXVector3& from, const BXVector3& to, const PathfindingModule& module,
                           const NavMeshInformation& info);
    static bool IsNavMeshTriOfType(const NavMeshHandle& mesh, uint32_t tri, uint32_t type);
    static uint32_t GetNavMeshGroupIdMovementType(EnvironmentHandle environment, uint32_t group);
    static void SetNavMeshGroupIdMovementType(EnvironmentHandle environment, uint32_t group, uint32_t type);
    static void FillNavMeshNodeData(const NavMeshInformation& info, uint32_t tri, PathfindingNodeData* out);
    static void GetTriSharedPointsOptimized(const NMNavMeshTriInfos& tri, uint32_t edge, BXVector3* first,
                                            BXVector3* second);
    static bool GetTriSharedPoints(const NMNavMeshTriInfos& a, const NMNavMeshTriInfos& b, BXVector3* first,
                                   BXVector3* second);

private:
    void UpdateActiveAfterLogic(float dt);
    void UpdateState(float dt);

    PathRequestQueue mQueue;
};
