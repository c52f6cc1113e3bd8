// The records path finding shares: nav-mesh handles and the registered meshes' table entries,
// the per-triangle search and lock state, the search nodes, the path points' node data, and the
// services through which the path finder reads the engine's nav meshes and objects (the facade
// in the game; tests, the benchmark and the fuzz target answer them from a loaded map).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

constexpr uint32_t kPathNone = 0xFFFFFFFFu;

// The movement type of a triangle's group (word 3 of its 16-byte group data).
enum PathfindingMovementType_e : uint32_t {
    kPathMove_Plain = 0,
    kPathMove_Jump = 1,
    kPathMove_JumpDownOnly = 2,  // may be entered only by stepping down at most 0.1
    kPathMove_JumpUpOnly = 3,    // may be entered only by stepping up at most 0.1
    kPathMove_JumpUpDown = 4,
    kPathMove_Teleport = 5,
    kPathMove_Closed = 6,
    kPathMove_SameGroup = 7,     // plain ground entered only from its own group
    kPathMove_NoData = 8,        // a group without data
    kPathMove_Count = 8,
};

enum NavMeshTriLockType : uint8_t { kLock_None = 0, kLock_Light = 1, kLock_Shared = 2, kLock_Exclusive = 3 };

enum PathfindingRequestPriority_e : uint8_t { kPathPrio_Highest = 0, kPathPrio_High = 1, kPathPrio_Normal = 2 };

// Search results (the module's mucFailure).
enum PathResult_e : uint8_t {
    kPathResult_Ok = 0,
    kPathResult_NoStart = 1,
    kPathResult_NoGoal = 2,
    kPathResult_PoolExhausted = 4,
    kPathResult_OtherMesh = 5,
    kPathResult_TooFar = 6,
    kPathResult_NoPath = 9,
};

struct NavMeshHandle {
    EnvironmentHandle hEnvironment = kPathNone;
    uint32_t uiIndex = kPathNone;
    bool IsNone() const { return hEnvironment == kPathNone || uiIndex == kPathNone; }
    bool operator==(const NavMeshHandle& o) const { return hEnvironment == o.hEnvironment && uiIndex == o.uiIndex; }
    bool operator!=(const NavMeshHandle& o) const { return !(*this == o); }
};

// Per triangle of a registered mesh: the search mark (equal to the generation: visited), the
// lock and its holder.
struct NavMeshTriState {
    uint16_t usMark = 0;
    uint8_t ucLockType = kLock_None;
    uint8_t ucSpare = 0;
    GameObjHandle hLocker = kInvalidGameObjHandle;
};
static_assert(sizeof(NavMeshTriState) == 8, "a triangle's state is 8 bytes");

// One registered nav mesh. The triangles belong to the mesh; the states are the table's.
struct NavMeshInformation {
    NavMeshHandle hMesh;
    uint8_t bRegistered = 0;
    uint16_t ePackage = 0;
    uint32_t uiTriCount = 0;
    const NMNavMeshTriInfos* pTriangles = nullptr;
    NavMeshTriState* pStates = nullptr;
};

// A search node: triangle, cost so far, total, estimate, parent (null at the root).
struct NavMeshNodeInfo {
    uint32_t uiTriangle = kPathNone;
    float fG = 0.0f;
    float fF = 0.0f;
    float fH = 0.0f;
    NavMeshNodeInfo* pParent = nullptr;
};

// What a path point carries: where it lies and its movement type (7 recorded as 0), and the
// landing height after a run of special triangles (-3e37 none).
struct PathfindingNodeData {
    uint32_t auiHeader[3] = {32, kPathNone, 32};
    EnvironmentHandle hEnvironment = kPathNone;
    uint32_t uiMesh = kPathNone;
    uint32_t uiTriangle = kPathNone;
    uint32_t eMovementType = kPathMove_Plain;
    float fHeight = -3e37f;
};
static_assert(sizeof(PathfindingNodeData) == 32, "a path point's data is 32 bytes");

constexpr float kPathNoHeight = -3e37f;
constexpr float kPathImpassable = 1.5e37f;
inline bool PathIsImpassable(float v) { return !(v < kPathImpassable); }
inline bool PathIsPlainType(uint32_t type) { return type == kPathMove_Plain || type == kPathMove_SameGroup; }

// The engine and object services the path finder uses. Null members answer "nothing".
struct PathNavMeshServices {
    uint32_t (*GetTriCount)(EnvironmentHandle environment, uint32_t mesh) = nullptr;
    const NMNavMeshTriInfos* (*GetTriangles)(EnvironmentHandle environment, uint32_t mesh) = nullptr;
    // The group's data block (its first word the block's size), null without data.
    void* (*GetGroupData)(EnvironmentHandle environment, uint32_t group) = nullptr;
    // The triangle of the mesh the segment meets first; -1 none.
    int32_t (*FindTriFromRay)(EnvironmentHandle environment, uint32_t mesh, const BUVector3& from,
                              const BUVector3& to) = nullptr;
    // Over every mesh: the triangle the segment meets, its environment and mesh; -1 none.
    int32_t (*FindTriFromRayAll)(const BUVector3& from, const BUVector3& to, EnvironmentHandle& environment,
                                 uint32_t& mesh) = nullptr;
    int32_t (*FindNearestTri)(EnvironmentHandle environment, uint32_t mesh, const BUVector3& point,
                              float radius) = nullptr;
    // Over every mesh: the triangle nearest the point within the radius; -1 none.
    int32_t (*FindNearestTriAll)(const BUVector3& point, float radius, EnvironmentHandle& environment,
                                 uint32_t& mesh) = nullptr;
    bool (*IsPackageAlive)(uint16_t package) = nullptr;
    bool (*IsKilled)(GameObjHandle object) = nullptr;
    uint32_t (*GetGroupId)(GameObjHandle object) = nullptr;
    bool (*GetObjectPos)(GameObjHandle object, BXVector3* pos) = nullptr;
    // Seconds of measured time since an arbitrary origin.
    double (*Now)() = nullptr;
    uint32_t (*Rand)() = nullptr;
};
