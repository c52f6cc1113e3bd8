// Triangle locks: objects standing on the nav mesh lock the triangles they cover (with a mass:
// shared, through the neighbours within their horizontal radius; without: exclusive, along the
// outline of their box primitives), so that searches pay for or avoid them. Locks only rise
// (none < light < shared < exclusive). Registered objects are refreshed every 0.1 s, one pass
// over the slots, re-locked once they have moved their horizontal radius, and unregistered when
// killed or inactive. Path modules lock single triangles through the static LockNode and
// UnlockNode. Main thread; calls from another thread become posted messages.
//
// Log (`path`): "F<frame> lock <object> tris <n> type <t>".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"

// A registration (also the payload of the registration messages).
struct PathfindingConflictRegisteredObject {
    static constexpr uint32_t kFlag_KeepWhenInactive = 0x4;
    static constexpr uint32_t kFlag_InUse = 0x10;
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiTriangle = kPathNone;
    NavMeshHandle hNavMesh;
    BXVector3 vPosition;
    uint32_t uiFlags = 0;
    float fLockRadius = 20.0f;
    float fHorizontalRadius = 0.0f;
    float fMass = 0.0f;
};
static_assert(sizeof(PathfindingConflictRegisteredObject) == 44, "a registration is 44 bytes");

// The object services the manager reads (the facade's by default).
struct ConflictObjectServices {
    bool (*GetBSphereCentre)(GameObjHandle object, BXVector3* centre) = nullptr;
    // The half extents of the object's bounding box.
    bool (*GetBoxHalf)(GameObjHandle object, BXVector3* half) = nullptr;
    float (*GetMass)(GameObjHandle object) = nullptr;
    uint32_t (*PrimCount)(GameObjHandle object) = nullptr;
    uint32_t (*PrimShape)(GameObjHandle object, uint32_t index) = nullptr;  // 2: a box
    void (*PrimDim)(GameObjHandle object, uint32_t index, BXVector3* half) = nullptr;
    void (*PrimWorldPos)(GameObjHandle object, uint32_t index, BXVector3* pos) = nullptr;
    void (*GetAxes)(GameObjHandle object, BXVector3* right, BXVector3* at) = nullptr;
    bool (*IsActive)(GameObjHandle object) = nullptr;
    bool (*IsKilled)(GameObjHandle object) = nullptr;
    uint32_t (*GetGroupId)(GameObjHandle object) = nullptr;
};

// The registrations and their refresh: the manager's working part, also run alone by tests.
class PathfindingConflictTable {
public:
    static constexpr uint32_t kMaxObjects = 256;
    static constexpr float kRefreshSeconds = 0.1f;

    void RegisterObjectImp(const PathfindingConflictRegisteredObject& record);
    void UnregisterObjectImp(const PathfindingConflictRegisteredObject& record);
    void LockHeroNavMesh(const PathfindingConflictRegisteredObject& record);
    void SetFlags(GameObjHandle object, uint32_t mask, bool set);
    void Update(float dt);
    void RefreshLockedNode();
    int32_t GetObjectRegisteredIndex(GameObjHandle object) const;
    uint32_t Count() const { return muiCount; }
    const PathfindingConflictRegisteredObject& Slot(uint32_t i) const { return maSlots[i < kMaxObjects ? i : 0]; }
    void ResetTimer() { mfTimer = 0.0f; }

    static void SetServices(const ConflictObjectServices* services);
    static const ConflictObjectServices& Services();

private:
    void Measure(PathfindingConflictRegisteredObject& slot, float* height) const;
    void LockNodeByObject(PathfindingConflictRegisteredObject& slot, float height);
    void LockNodeByObjectOnNavMesh(PathfindingConflictRegisteredObject& slot, const NavMeshInformation& info);
    void UnlockNodeByObject(const PathfindingConflictRegisteredObject& slot);
    void LockNeighborNode(const PathfindingConflictRegisteredObject& slot, const NavMeshInformation& info,
                          uint32_t tri, uint32_t from, uint8_t type, uint32_t depth);
    void LockNeighborNodeUsingLine(const PathfindingConflictRegisteredObject& slot, const NavMeshInformation& info,
                                   uint8_t type, BXVector3 p1, BXVector3 p2);
    void RemoveSlot(uint32_t index);

    float mfTimer = 0.0f;
    PathfindingConflictRegisteredObject maSlots[kMaxObjects];
    uint32_t muiCount = 0;
    uint32_t muiCursor = 0;
};

class PathfindingConflictManager : public BaseLogic {
public:
    explicit PathfindingConflictManager(void* paramData);
    ~PathfindingConflictManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    PathfindingConflictTable& Table() { return mTable; }

    static GameObjHandle smhMyHandle;

    static void RegisterObject(const PathfindingConflictRegisteredObject& record);
    static void UnregisterObject(const PathfindingConflictRegisteredObject& record);
    static void LockHeroNavMesh(const PathfindingConflictRegisteredObject& record);
    // Raise the triangle's lock to `type` for `locker` (kept when already at or above it).
    static void LockNode(GameObjHandle locker, const NavMeshHandle& mesh, uint32_t tri, uint8_t type);
    // Clear the triangle's lock, whatever its group.
    static void UnlockNode(const NavMeshHandle& mesh, uint32_t tri);
    // 3 for an unregistered mesh or a triangle out of range.
    static uint8_t GetNodeLockedType(const NavMeshHandle& mesh, uint32_t tri);
    // The rise itself; false when the mesh or the triangle is not there.
    static bool RaiseLock(GameObjHandle locker, const NavMeshHandle& mesh, uint32_t tri, uint8_t type);

private:
    void UpdateActiveAfterLogic(float dt);
    void UpdateState(float dt);

    PathfindingConflictTable mTable;
};
