// Triangle locks of registered objects and of path modules.
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUBox.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Maintains the lock type and locker stored per triangle in pStates, which the path search reads
// when it refuses or prices a triangle. Static calls act at once on the main thread and otherwise
// travel as messages to the manager named by smhMyHandle, whose HandleMessage applies them.
// Registered objects sit in mTable; their position and size decide which triangles they lock. A
// periodic refresh after the logic step releases and retakes the locks of objects that moved, and
// drops those that are gone.
GameObjHandle PathfindingConflictManager::smhMyHandle = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kCmShapeBox = 2;
constexpr uint32_t kCmEnemyGroupId = 14;
// Bounds the recursion of LockNeighborNode, and with it the stack a large flood can use.
constexpr uint32_t kCmMaxLockDepth = 1024;

// kMsg_LockNavMeshTri / kMsg_UnlockNavMeshTri.
struct CmLockTriData {
    uint32_t uiEnvironment;
    uint32_t uiMesh;
    uint32_t uiTriangle;
    GameObjHandle hLocker;
    uint8_t ucType;
    // Explicit padding, so the bytes sent are set to zero by the initialisers and not left
    // undefined.
    uint8_t aucPad[3];
};
// HandleMessage copies exactly this many bytes out of the message, so sender and receiver must
// share one layout.
static_assert(sizeof(CmLockTriData) == 20, "lock payload is 20 bytes");

// Payload of the set and clear flag messages; uiMask holds the bits to change in the object's
// slot.
struct CmFlagsData {
    GameObjHandle hObject;
    uint32_t uiMask;
};

// These wrappers fit the engine interfaces to ConflictObjectServices. Each checks its interface
// pointer and falls back to a neutral answer, so the table also runs when an interface is absent.
bool CmFacadeBSphere(GameObjHandle h, BXVector3* c) {
    if (!gpAPI3dObj) return false;
    float r = 0.0f;
    gpAPI3dObj->GetBSphere(h, nullptr, c, &r);
    return true;
}
bool CmFacadeBox(GameObjHandle h, BXVector3* half) {
    BUBox box;
    if (!gpAPIPhysic || !gpAPIPhysic->CalculateBoundingBox(h, nullptr, box)) return false;
    *half = box.vHalf;
    return true;
}
// Without physics the mass is 0, which LockNodeByObjectOnNavMesh treats as an immovable object.
float CmFacadeMass(GameObjHandle h) { return gpAPIPhysic ? gpAPIPhysic->GetMass(h, nullptr) : 0.0f; }
uint32_t CmFacadePrimCount(GameObjHandle h) { return gpAPIPhysic ? gpAPIPhysic->ColPrimGetNb(h, nullptr) : 0; }
// The fallback differs from kCmShapeBox, so such a primitive is handled as a non-box.
uint32_t CmFacadePrimShape(GameObjHandle h, uint32_t i) { return gpAPIPhysic ? gpAPIPhysic->ColPrimGetShape(h, nullptr, i) : 5; }
void CmFacadePrimDim(GameObjHandle h, uint32_t i, BXVector3* d) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic) gpAPIPhysic->ColPrimGetDim(h, nullptr, i, v);
    *d = v;
}
void CmFacadePrimPos(GameObjHandle h, uint32_t i, BXVector3* p) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic) gpAPIPhysic->ColPrimGetWorldPos(h, nullptr, i, v);
    *p = v;
}
void CmFacadeAxes(GameObjHandle h, BXVector3* right, BXVector3* at) {
    if (gpAPIGameObj) gpAPIGameObj->GetPos(h, nullptr, right, nullptr, at, nullptr);
}
// Without the interface an object counts as active and not killed, so the refresh does not drop
// it.
bool CmFacadeActive(GameObjHandle h) { return gpAPIGameObj ? gpAPIGameObj->IsActive(h, nullptr) : true; }
bool CmFacadeKilled(GameObjHandle h) { return gpAPIGameObj ? gpAPIGameObj->IsKilled(h, nullptr) : false; }
uint32_t CmFacadeGroup(GameObjHandle h) { return gpAPIGameObj ? gpAPIGameObj->GetGroupId(h, nullptr) : 0; }

ConflictObjectServices CmMakeFacade() {
    ConflictObjectServices s;
    s.GetBSphereCentre = CmFacadeBSphere;
    s.GetBoxHalf = CmFacadeBox;
    s.GetMass = CmFacadeMass;
    s.PrimCount = CmFacadePrimCount;
    s.PrimShape = CmFacadePrimShape;
    s.PrimDim = CmFacadePrimDim;
    s.PrimWorldPos = CmFacadePrimPos;
    s.GetAxes = CmFacadeAxes;
    s.IsActive = CmFacadeActive;
    s.IsKilled = CmFacadeKilled;
    s.GetGroupId = CmFacadeGroup;
    return s;
}

// Must be defined before gpConflictServices, which takes its address. That pointer is then
// non-null throughout, because SetServices replaces null with this facade.
const ConflictObjectServices gCmFacade = CmMakeFacade();
const ConflictObjectServices* gpConflictServices = &gCmFacade;

// A missing logic interface counts as the main thread. Callers that go on to post a message can
// therefore use gpAPILogic without testing it again.
bool CmOnMainThread() { return gpAPILogic == nullptr || gpAPILogic->IsRunningOnMainThread(); }

// Sent at once on the main thread, else posted to the manager.
void CmDeliver(uint32_t message, const void* data, uint32_t size) {
    // With no manager registered the request is dropped, not kept for later.
    if (gpAPILogic == nullptr || PathfindingConflictManager::smhMyHandle == kInvalidGameObjHandle) return;
    if (gpAPILogic->IsRunningOnMainThread()) {
        // The cast is harmless to the caller's record because HandleMessage copies the data before
        // the table works on it.
        gpAPILogic->SendMessage(PathfindingConflictManager::smhMyHandle, nullptr, message, const_cast<void*>(data));
    } else {
        gpAPILogic->PostMessage(PathfindingConflictManager::smhMyHandle, nullptr, message, data, size, kPostQueue_Auto);
    }
}

// Counts the triangles an object holds and finds the highest lock type among them. The type has to
// be tested along with the locker, because UnlockNodeByObject leaves hLocker behind.
uint32_t CmCountLocked(const NavMeshInformation& info, GameObjHandle object, uint8_t* type) {
    uint32_t n = 0;
    *type = kLock_None;
    for (uint32_t t = 0; t < info.uiTriCount; ++t) {
        if (info.pStates[t].hLocker == object && info.pStates[t].ucLockType != kLock_None) {
            ++n;
            if (info.pStates[t].ucLockType > *type) *type = info.pStates[t].ucLockType;
        }
    }
    return n;
}

}  // namespace

// --- single triangles

bool PathfindingConflictManager::RaiseLock(GameObjHandle locker, const NavMeshHandle& mesh, uint32_t tri, uint8_t type) {
    const NavMeshInformation* info = PathfindingManager::FindRegistered(mesh);
    if (info == nullptr || tri >= info->uiTriCount || info->pStates == nullptr) return false;
    NavMeshTriState& st = info->pStates[tri];
    // A lock can be raised but not lowered here. An equal or lower type changes neither type nor
    // holder, so the first of two equal lockers stays the holder. True means the triangle exists,
    // not that the lock was taken.
    if (st.ucLockType < type) {
        st.ucLockType = type;
        st.hLocker = locker;
    }
    return true;
}

void PathfindingConflictManager::LockNode(GameObjHandle locker, const NavMeshHandle& mesh, uint32_t tri, uint8_t type) {
    if (CmOnMainThread()) {
        RaiseLock(locker, mesh, tri, type);
        return;
    }
    // Off the main thread pStates is not touched; the request is posted by value and applied when
    // the manager handles it, so the lock is not yet in place on return.
    CmLockTriData d{mesh.hEnvironment, mesh.uiIndex, tri, locker, type, {0, 0, 0}};
    if (smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_LockNavMeshTri, &d, sizeof d, kPostQueue_Auto);
    }
}

void PathfindingConflictManager::UnlockNode(const NavMeshHandle& mesh, uint32_t tri) {
    if (CmOnMainThread()) {
        // Whatever the triangle's group: a lock taken on a grouped triangle is released too.
        const NavMeshInformation* info = PathfindingManager::FindRegistered(mesh);
        if (info == nullptr || tri >= info->uiTriCount || info->pStates == nullptr) return;
        // Releases the triangle whoever holds it; the caller names no locker and none is compared.
        info->pStates[tri].hLocker = kInvalidGameObjHandle;
        info->pStates[tri].ucLockType = kLock_None;
        return;
    }
    CmLockTriData d{mesh.hEnvironment, mesh.uiIndex, tri, kInvalidGameObjHandle, 0, {0, 0, 0}};
    if (smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_UnlockNavMeshTri, &d, sizeof d, kPostQueue_Auto);
    }
}

uint8_t PathfindingConflictManager::GetNodeLockedType(const NavMeshHandle& mesh, uint32_t tri) {
    const NavMeshInformation* info = PathfindingManager::FindRegistered(mesh);
    // A triangle that cannot be looked up is reported as exclusively locked, so callers treat it
    // as blocked.
    if (info == nullptr || tri >= info->uiTriCount || info->pStates == nullptr) return kLock_Exclusive;
    return info->pStates[tri].ucLockType;
}

// This call and the two below pass the whole record, whose size HandleMessage checks before
// reading it.
void PathfindingConflictManager::RegisterObject(const PathfindingConflictRegisteredObject& record) {
    CmDeliver(kMsg_RegisterObject, &record, sizeof record);
}

void PathfindingConflictManager::UnregisterObject(const PathfindingConflictRegisteredObject& record) {
    CmDeliver(kMsg_UnregisterObject, &record, sizeof record);
}

void PathfindingConflictManager::LockHeroNavMesh(const PathfindingConflictRegisteredObject& record) {
    CmDeliver(kMsg_LockHeroNavMesh, &record, sizeof record);
}

// --- the registrations

void PathfindingConflictTable::SetServices(const ConflictObjectServices* services) {
    // The pointer is kept, not the contents, so the services object must outlive its use here.
    // Null brings back the engine facade.
    gpConflictServices = services != nullptr ? services : &gCmFacade;
}

const ConflictObjectServices& PathfindingConflictTable::Services() { return *gpConflictServices; }

// A linear search over the used slots. The index holds only until the next removal, since
// RemoveSlot moves the last slot.
int32_t PathfindingConflictTable::GetObjectRegisteredIndex(GameObjHandle object) const {
    for (uint32_t i = 0; i < muiCount; ++i) {
        if ((maSlots[i].uiFlags & PathfindingConflictRegisteredObject::kFlag_InUse) != 0 && maSlots[i].hObject == object) {
            return int32_t(i);
        }
    }
    return -1;
}

void PathfindingConflictTable::Measure(PathfindingConflictRegisteredObject& slot, float* height) const {
    const ConflictObjectServices& sv = Services();
    BXVector3 c;
    // An unavailable or non-finite centre leaves the previous position in place.
    if (sv.GetBSphereCentre != nullptr && sv.GetBSphereCentre(slot.hObject, &c) && std::isfinite(c.x) &&
        std::isfinite(c.y) && std::isfinite(c.z)) {
        slot.vPosition = c;
    }
    BXVector3 half;
    *height = 0.0f;
    if (sv.GetBoxHalf != nullptr && sv.GetBoxHalf(slot.hObject, &half)) {
        // Half the ground diagonal of the box: half sizes 3 and 4 give a radius of 5, so the
        // circle covers the corners whichever way the object is turned. Without a box the slot
        // keeps its radius and height is 0.
        const float r = std::sqrt(half.x * half.x + half.z * half.z);
        slot.fHorizontalRadius = std::isfinite(r) ? r : 0.0f;
        *height = std::isfinite(half.y) ? half.y : 0.0f;
    }
}

void PathfindingConflictTable::RegisterObjectImp(const PathfindingConflictRegisteredObject& record) {
    const int32_t idx = GetObjectRegisteredIndex(record.hObject);
    float height = 0.0f;
    if (idx < 0) {
        // A full table or an invalid handle is ignored without a report to the caller.
        if (muiCount >= kMaxObjects || record.hObject == kInvalidGameObjHandle) return;
        PathfindingConflictRegisteredObject& slot = maSlots[muiCount++];
        slot = record;
        slot.uiFlags |= PathfindingConflictRegisteredObject::kFlag_InUse;
        Measure(slot, &height);
        const ConflictObjectServices& sv = Services();
        const float mass = sv.GetMass != nullptr ? sv.GetMass(slot.hObject) : 0.0f;
        slot.fMass = std::isfinite(mass) ? mass : 0.0f;
        // Must stay the last use of slot: LockNodeByObject can unregister an object found on no
        // mesh, and the reference then shows another object or an unused slot.
        LockNodeByObject(slot, height);
        return;
    }
    PathfindingConflictRegisteredObject& slot = maSlots[idx];
    // Registering again refreshes the existing slot: the old locks go first, while hNavMesh still
    // names the mesh they are on. Flags and mass in the new record are not taken over.
    UnlockNodeByObject(slot);
    Measure(slot, &height);
    LockNodeByObject(slot, height);
}

void PathfindingConflictTable::RemoveSlot(uint32_t index) {
    if (index >= muiCount) return;
    // The last slot fills the gap, so removal is cheap but order is not kept and references to
    // either slot go stale.
    if (index != muiCount - 1) maSlots[index] = maSlots[muiCount - 1];
    maSlots[muiCount - 1].uiFlags &= ~PathfindingConflictRegisteredObject::kFlag_InUse;
    --muiCount;
}

void PathfindingConflictTable::UnregisterObjectImp(const PathfindingConflictRegisteredObject& record) {
    const int32_t idx = GetObjectRegisteredIndex(record.hObject);
    if (idx < 0) return;
    // The locks must be released before the slot goes, as the slot holds the mesh and handle
    // needed to find them.
    UnlockNodeByObject(maSlots[idx]);
    RemoveSlot(uint32_t(idx));
}

void PathfindingConflictTable::LockHeroNavMesh(const PathfindingConflictRegisteredObject& record) {
    // Old locks go before the triangle is checked, so a record whose uiTriangle is kPathNone
    // simply releases what the object holds on that mesh.
    UnlockNodeByObject(record);
    const NavMeshInformation* info = PathfindingManager::FindRegistered(record.hNavMesh);
    if (record.uiTriangle == kPathNone || info == nullptr || record.uiTriangle >= info->uiTriCount) return;
    // LockNodeByObject writes to the slot it is given, so it gets a copy, placed at the triangle's
    // centre. The height of 1.0 gives a probe distance of 1.2 up and down.
    PathfindingConflictRegisteredObject copy = record;
    copy.vPosition = info->pTriangles[record.uiTriangle].vPosition;
    LockNodeByObject(copy, 1.0f);
}

void PathfindingConflictTable::SetFlags(GameObjHandle object, uint32_t mask, bool set) {
    const int32_t idx = GetObjectRegisteredIndex(object);
    // Flags for an object that is not registered are dropped.
    if (idx < 0) return;
    if (set) {
        maSlots[idx].uiFlags |= mask;
    } else {
        maSlots[idx].uiFlags &= ~mask;
    }
}

void PathfindingConflictTable::UnlockNodeByObject(const PathfindingConflictRegisteredObject& slot) {
    const NavMeshInformation* info = PathfindingManager::FindRegistered(slot.hNavMesh);
    if (info == nullptr || info->pStates == nullptr) return;
    // No list of an object's triangles is kept, so the whole mesh is scanned. hLocker stays set,
    // which is harmless as long as readers look at the type first; RaiseLock overwrites it.
    for (uint32_t t = 0; t < info->uiTriCount; ++t) {
        if (info->pStates[t].hLocker == slot.hObject) info->pStates[t].ucLockType = kLock_None;
    }
}

// Finds the triangle under the object, first on its known mesh, then on every registered one, and
// locks from there. Both mesh and triangle are written back to the slot, so the later unlock
// searches the right mesh.
void PathfindingConflictTable::LockNodeByObject(PathfindingConflictRegisteredObject& slot, float height) {
    const float d = 1.2f * height;
    if (!slot.hNavMesh.IsNone()) {
        NavMeshInformation* info = nullptr;
        const int32_t t = PathfindingManager::FindNavMeshTriIdxFromPoint(slot.hNavMesh, slot.vPosition, slot.uiTriangle,
                                                                         d, d, nullptr, &info);
        if (t >= 0 && info != nullptr) {
            slot.uiTriangle = uint32_t(t);
            LockNodeByObjectOnNavMesh(slot, *info);
            return;
        }
        slot.hNavMesh = NavMeshHandle();
    }
    // The first mesh with a matching triangle wins, so the order of smNavMeshes decides between
    // overlapping meshes.
    for (NavMeshInformation& s : PathfindingManager::smNavMeshes) {
        if (!s.bRegistered) continue;
        const int32_t t = PathfindingManager::FindNavMeshTriIdxFromPoint(s.hMesh, slot.vPosition, slot.uiTriangle, d, d);
        if (t < 0) continue;
        slot.uiTriangle = uint32_t(t);
        slot.hNavMesh = s.hMesh;
        LockNodeByObjectOnNavMesh(slot, s);
        return;
    }
    const ConflictObjectServices& sv = Services();
    // Objects of this group stay registered while off every mesh, and the refresh can lock for
    // them again once they move. Others are removed.
    if (sv.GetGroupId != nullptr && sv.GetGroupId(slot.hObject) == kCmEnemyGroupId) return;
    // The copy is needed because slot refers into the table that UnregisterObjectImp is about to
    // rearrange.
    const PathfindingConflictRegisteredObject copy = slot;
    UnregisterObjectImp(copy);
}

void PathfindingConflictTable::LockNodeByObjectOnNavMesh(PathfindingConflictRegisteredObject& slot,
                                                         const NavMeshInformation& info) {
    // Objects with mass take a shared lock on the ground around them, which a path may cross at a
    // price. Those without mass lock exclusively, following the outline of their box primitives
    // where they have them.
    if (slot.fMass > 0.0f) {
        LockNeighborNode(slot, info, slot.uiTriangle, kPathNone, kLock_Shared, 0);
    } else {
        const ConflictObjectServices& sv = Services();
        const uint32_t count = sv.PrimCount != nullptr ? sv.PrimCount(slot.hObject) : 0;
        // Counts down from the last primitive to 0; testing before the decrement avoids unsigned
        // wrap and handles a count of 0.
        for (uint32_t i = count; i-- > 0;) {
            if (sv.PrimShape == nullptr || sv.PrimShape(slot.hObject, i) != kCmShapeBox) {
                // A primitive that is not a box has no outline to trace, so the circle around the
                // object is locked instead and the remaining primitives are skipped.
                LockNeighborNode(slot, info, slot.uiTriangle, kPathNone, kLock_Exclusive, 0);
                break;
            }
            BXVector3 dim, right(1.0f, 0.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
            if (sv.PrimDim != nullptr) sv.PrimDim(slot.hObject, i, &dim);
            if (sv.GetAxes != nullptr) sv.GetAxes(slot.hObject, &right, &at);
            if (sv.PrimWorldPos != nullptr) sv.PrimWorldPos(slot.hObject, i, &pos);
            // The corners are put at ground height, so that the triangle lookups start near the
            // mesh and not at the primitive's own height.
            pos.y = info.pTriangles[slot.uiTriangle].vPosition.y;
            const BXVector3 a = at * dim.z, r = right * dim.x;
            // dim is applied to both sides of pos: x = 1 and z = 2 span 2 by 4. The corners go
            // round the box, so joining s to (s + 1) % 4 closes the outline, with 3 leading back
            // to 0.
            const BXVector3 c[4] = {pos + a + r, pos + a - r, pos - a - r, pos - a + r};
            for (int s = 0; s < 4; ++s) LockNeighborNodeUsingLine(slot, info, kLock_Exclusive, c[s], c[(s + 1) % 4]);
        }
    }
    uint8_t type = kLock_None;
    const uint32_t n = CmCountLocked(info, slot.hObject, &type);
    VK_LOG("path", "F%u lock %s tris %u type %u", fxlogic::Frame(), PathfindingManager::OwnerName(slot.hObject).sz, n,
           unsigned(type));
}

// Floods outwards from tri through edges closer to the object than its radius. The first triangle
// is locked without a distance test, so an object with radius 0 still locks the one it stands on.
void PathfindingConflictTable::LockNeighborNode(const PathfindingConflictRegisteredObject& slot,
                                                const NavMeshInformation& info, uint32_t tri, uint32_t from,
                                                uint8_t type, uint32_t depth) {
    PathfindingConflictManager::RaiseLock(slot.hObject, info.hMesh, tri, type);
    // Checked after the lock, so a triangle at the depth limit is locked but not spread from.
    if (depth >= kCmMaxLockDepth) return;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t nb = PathfindingManager::Neighbour(info, tri, k);
        // Entering unlocked triangles alone is what ends the recursion, as each one is locked on
        // entry. The flood also stops at triangles another object holds.
        if (nb == kPathNone || nb == from || info.pStates[nb].ucLockType != kLock_None) continue;
        BXVector3 e1, e2;
        PathfindingManager::GetTriSharedPointsOptimized(info.pTriangles[tri], k, &e1, &e2);
        BXVector3 p = slot.vPosition;
        // The point is lifted to the edge's mean height so that mainly ground distance counts:
        // edge ends at 0 and 2 put it at 1. With radius 1.0 an edge 0.8 away is passed, one at 1.0
        // is not.
        p.y = 0.5f * (e1.y + e2.y);
        const float d = MathUtil::GetDistanceVectorBetweenSegmentAndPoint(e1, e2, p, nullptr).Length();
        if (d < slot.fHorizontalRadius) LockNeighborNode(slot, info, nb, tri, type, depth + 1);
    }
}

// Locks the triangles a line runs through, stepping across the edge it crosses each time. It is
// used for box outlines, so the triangles inside a large box are not locked by it.
void PathfindingConflictTable::LockNeighborNodeUsingLine(const PathfindingConflictRegisteredObject& slot,
                                                         const NavMeshInformation& info, uint8_t type, BXVector3 p1,
                                                         BXVector3 p2) {
    const float reach = 1.5f * slot.fHorizontalRadius;
    int32_t start = PathfindingManager::FindNavMeshTriIdxFromPoint(info.hMesh, p1, slot.uiTriangle, reach, reach);
    // The walk has to begin on the mesh. If p1 is off it, the ends are swapped; if both are off,
    // this side locks nothing.
    if (start < 0) {
        start = PathfindingManager::FindNavMeshTriIdxFromPoint(info.hMesh, p2, slot.uiTriangle, reach, reach);
        if (start < 0) return;
        const BXVector3 t = p1;
        p1 = p2;
        p2 = t;
    }
    // Starts a fresh round of visited marks; it has to come before the first Visited test of the
    // walk.
    PathfindingManager::IncrementRefCount();
    // May be negative when the far end lies off the mesh; the walk then stops by distance along
    // the line.
    const int32_t end = PathfindingManager::FindNavMeshTriIdxFromPoint(info.hMesh, p2, slot.uiTriangle, reach, reach);
    const BXVector2 a(p1.x, p1.z), b(p2.x, p2.z);
    const float L = std::hypot(b.x - a.x, b.y - a.y);
    PathfindingConflictManager::RaiseLock(slot.hObject, info.hMesh, uint32_t(start), type);
    uint32_t cur = uint32_t(start);
    // The bound ensures an end even if the stop conditions are not met: no walk needs more steps
    // than there are triangles.
    for (uint32_t steps = 0; steps <= info.uiTriCount; ++steps) {
        bool moved = false;
        for (uint32_t k = 0; k < 3 && !moved; ++k) {
            const uint32_t nb = PathfindingManager::Neighbour(info, cur, k);
            if (nb == kPathNone || PathfindingManager::Visited(info, nb)) continue;
            // Grouped triangles are entered by exclusive locks, while weaker types go round them.
            if (info.pTriangles[nb].uiGroup != kPathNone && type != kLock_Exclusive) continue;
            BXVector3 e1, e2;
            if (!PathfindingManager::GetTriSharedPoints(info.pTriangles[cur], info.pTriangles[nb], &e1, &e2)) return;
            BXVector2 cross;
            if (!MathUtil::SegmentSegmentIntersect(a, b, BXVector2(e1.x, e1.z), BXVector2(e2.x, e2.z), &cross)) {
                // A neighbour whose edge the line misses is marked and not tested again from
                // another triangle in this walk.
                PathfindingManager::MarkVisited(info, nb);
                continue;
            }
            PathfindingConflictManager::RaiseLock(slot.hObject, info.hMesh, nb, type);
            if (end >= 0 && nb == uint32_t(end)) return;
            // Without an end triangle, the walk stops once the crossing is within 0.01 of the
            // line's length: for L = 5, a crossing at 4.995 stops it and one at 4.98 does not.
            if (end < 0 && std::hypot(cross.x - a.x, cross.y - a.y) + 0.01f > L) return;
            // Marking the triangle just left keeps the next step from turning back through the
            // same edge.
            PathfindingManager::MarkVisited(info, cur);
            cur = nb;
            moved = true;
        }
        if (!moved) return;
    }
}

void PathfindingConflictTable::Update(float dt) {
    // A negative or non-finite step is ignored; a single NaN added here would stay in the timer
    // and stop the refresh for good.
    if (std::isfinite(dt) && dt > 0.0f) mfTimer += dt;
    if (mfTimer > kRefreshSeconds) {
        RefreshLockedNode();
        mfTimer = 0.0f;
    }
}

// Visits as many slots as there were at the start, going round from muiCursor. The cursor survives
// between passes: with 5 slots from 0, removing slot 1 moves the last object there, the pass ends
// on slot 0, and the next begins with slot 1.
void PathfindingConflictTable::RefreshLockedNode() {
    const ConflictObjectServices& sv = Services();
    const uint32_t visits = muiCount;
    for (uint32_t v = 0; v < visits && muiCount > 0; ++v) {
        const uint32_t i = muiCursor % muiCount;
        // Advanced before any continue, so a skipped or removed slot cannot hold up the round. The
        // modulo above brings the cursor back in range after removals.
        muiCursor = i + 1;
        PathfindingConflictRegisteredObject& slot = maSlots[i];
        if ((slot.uiFlags & PathfindingConflictRegisteredObject::kFlag_InUse) == 0) continue;
        const bool killed = sv.IsKilled != nullptr && sv.IsKilled(slot.hObject);
        // kFlag_KeepWhenInactive protects an inactive object but not a killed one.
        const bool inactive = sv.IsActive != nullptr && !sv.IsActive(slot.hObject) &&
                              (slot.uiFlags & PathfindingConflictRegisteredObject::kFlag_KeepWhenInactive) == 0;
        if (killed || inactive) {
            // Copied because removal overwrites or clears the slot the reference points to.
            const PathfindingConflictRegisteredObject copy = slot;
            UnregisterObjectImp(copy);
            continue;
        }
        BXVector3 c;
        if (sv.GetBSphereCentre == nullptr || !sv.GetBSphereCentre(slot.hObject, &c)) continue;
        // Locks stay while the object has moved less than its radius since the last measurement:
        // with radius 2, a move of 1.5 changes nothing. With radius 0 they are retaken on every
        // visit.
        if ((c - slot.vPosition).Length() < slot.fHorizontalRadius) continue;
        // Must precede the new lock: LockNodeByObject may change hNavMesh, and its flood would
        // stop at the object's own old locks.
        UnlockNodeByObject(slot);
        float height = 0.0f;
        Measure(slot, &height);
        LockNodeByObject(slot, height);
    }
}

// --- the manager object

PathfindingConflictManager::PathfindingConflictManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&PathfindingConflictManager::UpdateState), nullptr, nullptr);
}

PathfindingConflictManager::~PathfindingConflictManager() {
    // The handle is cleared only if it still names this object, so destroying an old manager does
    // not cut off a newer one.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
    }
}

void PathfindingConflictManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 8192);
        // From here on, static calls reach this object; until then, messages for the manager are
        // dropped.
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    mTable.ResetTimer();
    SetNextState(0);
}

void PathfindingConflictManager::UpdateState(float) {
    // The table is updated in the post-logic step through UpdateActiveAfterLogic, which receives
    // its own time step.
    CallPostUpdate<&PathfindingConflictManager::UpdateActiveAfterLogic>(kEngineState_PostLogic);
}

void PathfindingConflictManager::UpdateActiveAfterLogic(float dt) { mTable.Update(dt); }

// Messages outside the known set go to the base class. Known ones return 1, even when the data is
// null or names a triangle that does not exist; a registration record that is too short returns 0.
int32_t PathfindingConflictManager::HandleMessage(uint32_t message, void* data) {
    const bool known = message == kMsg_RegisterObject || message == kMsg_UnregisterObject ||
                       message == kMsg_LockHeroNavMesh || message == kMsg_SetConflictObjectFlags ||
                       message == kMsg_ClearConflictObjectFlags || message == kMsg_LockNavMeshTri ||
                       message == kMsg_UnlockNavMeshTri;
    if (!known) return BaseLogic::HandleMessage(message, data);
    if (data == nullptr) return 1;
    if (message == kMsg_RegisterObject || message == kMsg_UnregisterObject || message == kMsg_LockHeroNavMesh) {
        // The registration's id is shared with other managers' shorter records.
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        // All bits set means the size is not known, and the record is accepted as it is. A known
        // size must cover the full record, or the copy below would read past the data.
        if (size != 0xFFFFFFFFu && size < sizeof(PathfindingConflictRegisteredObject)) return 0;
        PathfindingConflictRegisteredObject r;
        // Copied into a local, so the message data needs no particular alignment and stays
        // unchanged.
        std::memcpy(&r, data, sizeof r);
        if (message == kMsg_RegisterObject) mTable.RegisterObjectImp(r);
        if (message == kMsg_UnregisterObject) mTable.UnregisterObjectImp(r);
        if (message == kMsg_LockHeroNavMesh) mTable.LockHeroNavMesh(r);
    } else if (message == kMsg_SetConflictObjectFlags || message == kMsg_ClearConflictObjectFlags) {
        CmFlagsData f;
        std::memcpy(&f, data, sizeof f);
        mTable.SetFlags(f.hObject, f.uiMask, message == kMsg_SetConflictObjectFlags);
    } else {
        CmLockTriData d;
        std::memcpy(&d, data, sizeof d);
        const NavMeshHandle mesh{d.uiEnvironment, d.uiMesh};
        const NavMeshInformation* info = PathfindingManager::FindRegistered(mesh);
        // A posted request arrives later than it was made, so the mesh may be gone by now; mesh
        // and triangle are looked up again.
        if (info == nullptr || d.uiTriangle >= info->uiTriCount) return 1;
        if (message == kMsg_LockNavMeshTri) {
            // A lock that arrives as a message is applied to ungrouped triangles, whereas an
            // unlock below applies to any triangle and clears whichever holder is set.
            if (info->pTriangles[d.uiTriangle].uiGroup == kPathNone) RaiseLock(d.hLocker, mesh, d.uiTriangle, d.ucType);
        } else {
            info->pStates[d.uiTriangle].hLocker = kInvalidGameObjHandle;
            info->pStates[d.uiTriangle].ucLockType = kLock_None;
        }
    }
    return 1;
}

GL_LOGIC_FACTORY(PathfindingConflictManager)
