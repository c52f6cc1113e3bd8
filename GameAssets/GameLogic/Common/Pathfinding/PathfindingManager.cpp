// The registered nav meshes, their queries, the request queue and the manager object.
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

LogNames::Text PathfindingManager::OwnerName(GameObjHandle object) {
    LogNames::Text t = fxlogic::NameOf(object);
    if (gpAPIGameObj == nullptr || object == kInvalidGameObjHandle || gpAPIGameObj->GetGameObjCRC(object, nullptr) != 0xFFFFFFFFu ||
        gpAPIGameObj->GetSourceGameObj(object, nullptr) == kInvalidGameObjHandle) {
        return t;
    }
    const size_t n = std::strlen(t.sz);
    std::snprintf(t.sz + n, sizeof t.sz - n, "#%u", unsigned(object >> 16));
    return t;
}

NavMeshInformation PathfindingManager::smNavMeshes[PathfindingManager::kMaxNavMeshes];
uint32_t PathfindingManager::smuiNavMeshesCount = 0;
uint16_t PathfindingManager::smuiPathRefCount = 0;
GameObjHandle PathfindingManager::smhMyHandle = kInvalidGameObjHandle;
PathRequestQueue* PathfindingManager::smpQueue = nullptr;

namespace {

// --- the facade's answers

uint32_t PmFacadeTriCount(EnvironmentHandle e, uint32_t m) { return gpAPINavMesh ? gpAPINavMesh->GetTriCount(e, m) : 0; }
const NMNavMeshTriInfos* PmFacadeTriangles(EnvironmentHandle e, uint32_t m) {
    return gpAPINavMesh ? gpAPINavMesh->GetTriangles(e, m) : nullptr;
}
void* PmFacadeGroupData(EnvironmentHandle e, uint32_t g) {
    return gpAPINavMesh ? gpAPINavMesh->GetGroupData(e, g, nullptr) : nullptr;
}
int32_t PmFacadeTriFromRay(EnvironmentHandle e, uint32_t m, const BUVector3& a, const BUVector3& b) {
    if (!gpAPINavMesh || PmFacadeTriCount(e, m) == 0) return -1;
    return gpAPINavMesh->FindNearestTriIdxFromRay(e, m, a, b);
}
int32_t PmFacadeTriFromRayAll(const BUVector3& a, const BUVector3& b, EnvironmentHandle& e, uint32_t& m) {
    return gpAPINavMesh ? gpAPINavMesh->FindNavMeshNearestTriIdxFromRay(a, b, e, m) : -1;
}
int32_t PmFacadeNearestTriAll(const BUVector3& p, float r, EnvironmentHandle& e, uint32_t& m) {
    return gpAPINavMesh ? gpAPINavMesh->FindNavMeshNearestTriIdxFromPoint(p, r, e, m) : -1;
}
int32_t PmFacadeNearestTri(EnvironmentHandle e, uint32_t m, const BUVector3& p, float r) {
    if (!gpAPINavMesh || PmFacadeTriCount(e, m) == 0) return -1;
    return gpAPINavMesh->FindNearestTriIdxFromPoint(e, m, p, r);
}
bool PmFacadePackageAlive(uint16_t package) {
    if (!gpAPIPackage) return true;
    return gpAPIPackage->IsLoading(package) || gpAPIPackage->IsLoaded(package);
}
bool PmFacadeKilled(GameObjHandle h) { return gpAPIGameObj ? gpAPIGameObj->IsKilled(h, nullptr) : false; }
uint32_t PmFacadeGroupId(GameObjHandle h) { return gpAPIGameObj ? gpAPIGameObj->GetGroupId(h, nullptr) : 0; }
bool PmFacadeObjectPos(GameObjHandle h, BXVector3* pos) {
    if (!gpAPIGameObj || h == kInvalidGameObjHandle) return false;
    gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, pos);
    return true;
}
double PmFacadeNow() {
    if (!gpAPIEngine) return 0.0;
    const uint64_t t = gpAPIEngine->GetCurrentHardwareTime();
    return double(gpAPIEngine->ConvertHardwareTimeToSeconds(t));
}
uint32_t PmFacadeRand() { return gpAPIUtil ? gpAPIUtil->Rand() : 0; }

PathNavMeshServices PmMakeFacadeServices() {
    PathNavMeshServices s;
    s.GetTriCount = PmFacadeTriCount;
    s.GetTriangles = PmFacadeTriangles;
    s.GetGroupData = PmFacadeGroupData;
    s.FindTriFromRay = PmFacadeTriFromRay;
    s.FindTriFromRayAll = PmFacadeTriFromRayAll;
    s.FindNearestTri = PmFacadeNearestTri;
    s.FindNearestTriAll = PmFacadeNearestTriAll;
    s.IsPackageAlive = PmFacadePackageAlive;
    s.IsKilled = PmFacadeKilled;
    s.GetGroupId = PmFacadeGroupId;
    s.GetObjectPos = PmFacadeObjectPos;
    s.Now = PmFacadeNow;
    s.Rand = PmFacadeRand;
    return s;
}

const PathNavMeshServices gPmFacadeServices = PmMakeFacadeServices();
const PathNavMeshServices* gpPmServices = &gPmFacadeServices;

struct AddNavMeshData {
    uint32_t uiEnvironment;
    uint32_t uiMesh;
    uint16_t usPackage;
    uint16_t usPad;
};
static_assert(sizeof(AddNavMeshData) == 12, "registration payload is 12 bytes");

bool PmFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

BXVector2 PmFlat(const BUVector3& v) { return BXVector2(v.x, v.z); }

bool PmSameVertex(const BUVector3& a, const BUVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The edge the two triangles share, by equal vertices of `a` (first and last match); false
// without two distinct ones.
bool PmSharedEdge(const NMNavMeshTriInfos& a, const NMNavMeshTriInfos& b, BXVector3* first, BXVector3* second) {
    int firstIdx = -1, lastIdx = -1;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (PmSameVertex(a.avVertices[i], b.avVertices[j])) {
                if (firstIdx < 0) firstIdx = i;
                lastIdx = i;
                break;
            }
        }
    }
    if (firstIdx < 0 || lastIdx == firstIdx) return false;
    *first = a.avVertices[firstIdx];
    *second = a.avVertices[lastIdx];
    return true;
}

// The straight walk shared by the ray casts and IsRayClear. Stops on the goal (reached), where
// no edge is crossed, or at a group without proper data (bad).
struct PmWalkRules {
    bool plainOnly = false;        // never enter a triangle of a type other than 0
    bool useLocks = false;         // never enter one locked by another object
    GameObjHandle owner = kInvalidGameObjHandle;
};

uint32_t PmStraightWalk(const NavMeshInformation& info, uint32_t start, uint32_t goal, const BXVector2& a,
                      const BXVector2& b, bool& allowSpecial, const PmWalkRules& rules, bool* reached, bool* bad) {
    *reached = false;
    *bad = false;
    PathfindingManager::IncrementRefCount();
    uint32_t cur = start;
    // Each triangle left is marked, so that a walk never steps back over the edge it crossed.
    for (uint32_t steps = 0; steps <= info.uiTriCount; ++steps) {
        PathfindingManager::MarkVisited(info, cur);
        bool crossed = false;
        for (uint32_t k = 0; k < 3 && !crossed; ++k) {
            const uint32_t nb = PathfindingManager::Neighbour(info, cur, k);
            if (nb == kPathNone) continue;
            uint32_t type = kPathMove_Plain;
            const uint32_t group = info.pTriangles[nb].uiGroup;
            if (group != kPathNone && !PathfindingManager::ReadGroupType(info.hMesh.hEnvironment, group, &type)) {
                *bad = true;
                return cur;
            }
            if (allowSpecial) {
                if (type == kPathMove_Plain) allowSpecial = false;
            } else if (type != kPathMove_Plain) {
                continue;
            }
            if (rules.plainOnly && type != kPathMove_Plain) continue;
            const NavMeshTriState& st = info.pStates[nb];
            if (rules.useLocks && st.ucLockType != kLock_None && st.hLocker != rules.owner) continue;
            if (PathfindingManager::Visited(info, nb)) continue;
            BXVector3 e1, e2;
            if (!PmSharedEdge(info.pTriangles[cur], info.pTriangles[nb], &e1, &e2)) return cur;
            if (MathUtil::SegmentSegmentIntersect(a, b, PmFlat(e1), PmFlat(e2), nullptr)) {
                cur = nb;
                if (nb == goal) {
                    *reached = true;
                    return cur;
                }
                crossed = true;
            } else {
                PathfindingManager::MarkVisited(info, nb);
            }
        }
        if (!crossed) return cur;
    }
    return cur;
}

}  // namespace

void PathfindingManager::SetServices(const PathNavMeshServices* services) {
    gpPmServices = services != nullptr ? services : &gPmFacadeServices;
}

const PathNavMeshServices& PathfindingManager::Services() { return *gpPmServices; }

// --- the table

NavMeshInformation* PathfindingManager::FindRegistered(const NavMeshHandle& mesh) {
    if (mesh.IsNone()) return nullptr;
    for (NavMeshInformation& s : smNavMeshes) {
        if (s.bRegistered && s.hMesh == mesh) return &s;
    }
    return nullptr;
}

bool PathfindingManager::IsNavMeshRegistered(const NavMeshHandle& mesh) { return FindRegistered(mesh) != nullptr; }

bool PathfindingManager::GetNavMeshInfo(const NavMeshHandle& mesh, NavMeshInformation* out) {
    const NavMeshInformation* s = FindRegistered(mesh);
    if (s == nullptr) return false;
    if (out != nullptr) *out = *s;
    return true;
}

bool PathfindingManager::AddNavMesh(const NavMeshHandle& mesh, uint16_t package) {
    if (smuiNavMeshesCount >= kMaxNavMeshes || mesh.IsNone() || IsNavMeshRegistered(mesh)) return false;
    if (gpAPILogic == nullptr || smhMyHandle == kInvalidGameObjHandle) return false;
    AddNavMeshData d{mesh.hEnvironment, mesh.uiIndex, package, 0};
    gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_AddNavMesh, &d, sizeof d, kPostQueue_Auto);
    return true;
}

void PathfindingManager::RemoveNavMesh(const NavMeshHandle& mesh) {
    if (mesh.IsNone() || smuiNavMeshesCount == 0) return;
    if (gpAPILogic == nullptr || smhMyHandle == kInvalidGameObjHandle) {
        InternalRemoveNavMesh(mesh);
        return;
    }
    NavMeshHandle d = mesh;
    if (gpAPILogic->IsInConstructor() || gpAPILogic->IsInitializing()) {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_RemoveNavMesh, &d, sizeof d, kPostQueue_Auto);
    } else {
        gpAPILogic->SendMessage(smhMyHandle, nullptr, kMsg_RemoveNavMesh, &d);
    }
}

bool PathfindingManager::InternalAddNavMesh(const NavMeshHandle& mesh, uint16_t package) {
    if (smuiNavMeshesCount >= kMaxNavMeshes || mesh.IsNone()) return false;
    const PathNavMeshServices& sv = Services();
    const uint32_t count = sv.GetTriCount ? sv.GetTriCount(mesh.hEnvironment, mesh.uiIndex) : 0;
    const NMNavMeshTriInfos* tris = sv.GetTriangles ? sv.GetTriangles(mesh.hEnvironment, mesh.uiIndex) : nullptr;
    for (NavMeshInformation& s : smNavMeshes) {
        if (s.bRegistered) continue;
        NavMeshTriState* states = count != 0 ? new (std::nothrow) NavMeshTriState[count] : nullptr;
        if (count != 0 && states == nullptr) return false;
        s.hMesh = mesh;
        s.bRegistered = 1;
        s.ePackage = package;
        s.uiTriCount = tris != nullptr ? count : 0;
        s.pTriangles = tris;
        s.pStates = states;
        ++smuiNavMeshesCount;
        return true;
    }
    return false;
}

namespace {
void PmClearSlot(NavMeshInformation& s, bool keepHandle) {
    delete[] s.pStates;
    const NavMeshHandle h = s.hMesh;
    const uint16_t package = s.ePackage;
    s = NavMeshInformation();
    if (keepHandle) s.hMesh = h, s.ePackage = package;
}
}  // namespace

void PathfindingManager::InternalRemoveNavMesh(const NavMeshHandle& mesh) {
    for (NavMeshInformation& s : smNavMeshes) {
        if (!s.bRegistered || s.hMesh != mesh) continue;
        PmClearSlot(s, false);
        if (smuiNavMeshesCount > 0) --smuiNavMeshesCount;
    }
    if (smpQueue != nullptr) smpQueue->RemoveRequestsOn(mesh);
}

void PathfindingManager::ClearInactiveNavMesh() {
    const PathNavMeshServices& sv = Services();
    if (sv.IsPackageAlive == nullptr) return;
    for (NavMeshInformation& s : smNavMeshes) {
        if (!s.bRegistered || sv.IsPackageAlive(s.ePackage)) continue;
        PmClearSlot(s, true);
        if (smuiNavMeshesCount > 0) --smuiNavMeshesCount;
    }
}

void PathfindingManager::ClearAllNavMeshes() {
    for (NavMeshInformation& s : smNavMeshes) PmClearSlot(s, false);
    smuiNavMeshesCount = 0;
    smuiPathRefCount = 0;
}

uint16_t PathfindingManager::IncrementRefCount() {
    ++smuiPathRefCount;
    if (smuiPathRefCount == 0) {
        // A wrap: every mark is cleared, and generation 0 (the mark of a fresh state) is skipped,
        // so that no triangle counts as visited before this search marks it.
        for (NavMeshInformation& s : smNavMeshes) {
            if (!s.bRegistered || s.pStates == nullptr) continue;
            for (uint32_t t = 0; t < s.uiTriCount; ++t) s.pStates[t].usMark = 0;
        }
        smuiPathRefCount = 1;
    }
    return smuiPathRefCount;
}

void PathfindingManager::RequestPath(PathfindingModule* module) {
    if (module == nullptr) return;
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle) {
        PathfindingModule* p = module;
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_RequestPath, &p, sizeof p, kPostQueue_Auto);
    } else if (smpQueue != nullptr) {
        smpQueue->AddPathRequest(module);
    }
}

// --- reading a mesh

uint32_t PathfindingManager::Neighbour(const NavMeshInformation& info, uint32_t tri, uint32_t k) {
    if (tri >= info.uiTriCount || k > 2) return kPathNone;
    const uint32_t nb = info.pTriangles[tri].auiNeighbors[k];
    return nb < info.uiTriCount ? nb : kPathNone;
}

bool PathfindingManager::ReadGroupType(EnvironmentHandle environment, uint32_t group, uint32_t* type) {
    const PathNavMeshServices& sv = Services();
    if (group == kPathNone || sv.GetGroupData == nullptr) return false;
    const void* data = sv.GetGroupData(environment, group);
    if (data == nullptr) return false;
    uint32_t size = 0;
    std::memcpy(&size, data, sizeof size);
    if (size != 16) return false;
    std::memcpy(type, static_cast<const uint8_t*>(data) + 12, sizeof *type);
    return true;
}

uint32_t PathfindingManager::TriMovementType(const NavMeshInformation& info, uint32_t tri) {
    if (tri >= info.uiTriCount) return kPathMove_NoData;
    const uint32_t group = info.pTriangles[tri].uiGroup;
    if (group == kPathNone) return kPathMove_Plain;
    uint32_t type = kPathMove_NoData;
    return ReadGroupType(info.hMesh.hEnvironment, group, &type) ? type : kPathMove_NoData;
}

// --- queries

int32_t PathfindingManager::FindNavMeshTriIdxFromPoint(const NavMeshHandle& mesh, const BXVector3& point, uint32_t,
                                                       float below, float above, BXVector3* centre,
                                                       NavMeshInformation** info) {
    NavMeshInformation* s = FindRegistered(mesh);
    const PathNavMeshServices& sv = Services();
    if (s == nullptr || sv.FindTriFromRay == nullptr || !PmFinite(point)) return -1;
    const BXVector3 from(point.x, point.y + above, point.z), to(point.x, point.y - below, point.z);
    const int32_t tri = sv.FindTriFromRay(mesh.hEnvironment, mesh.uiIndex, from, to);
    if (tri < 0 || uint32_t(tri) >= s->uiTriCount) return -1;
    if (centre != nullptr) *centre = s->pTriangles[tri].vPosition;
    if (info != nullptr) *info = s;
    return tri;
}

void PathfindingManager::ValidateNavMeshTriIdx(BXVector3& point, NavMeshHandle& mesh, uint32_t& tri, float below,
                                               float above, float tolerance) {
    BXVector3 centre;
    const int32_t found = FindNavMeshTriIdxFromPoint(mesh, point, tri, below, above, &centre, nullptr);
    if (found >= 0 && std::fabs(centre.y - point.y) < tolerance) {
        point.y = centre.y;
        tri = uint32_t(found);
        return;
    }
    mesh = NavMeshHandle();
    tri = kPathNone;
    const PathNavMeshServices& sv = Services();
    if (sv.FindTriFromRayAll == nullptr || !PmFinite(point)) return;
    const BXVector3 from(point.x, point.y + above, point.z), to(point.x, point.y - below, point.z);
    EnvironmentHandle e = kPathNone;
    uint32_t m = kPathNone;
    const int32_t t = sv.FindTriFromRayAll(from, to, e, m);
    const NavMeshInformation* s = FindRegistered(NavMeshHandle{e, m});
    if (t < 0 || s == nullptr || uint32_t(t) >= s->uiTriCount) return;
    mesh = s->hMesh;
    tri = uint32_t(t);
    point.y = s->pTriangles[t].vPosition.y;
}

int32_t PathfindingManager::FindNavMeshClosestPointFromPoint(const NavMeshHandle& mesh, const BXVector3& point,
                                                             BXVector3* out, float maxDistance, float tolerance) {
    const NavMeshInformation* s = FindRegistered(mesh);
    if (s == nullptr || s->pTriangles == nullptr) return -1;
    int32_t best = -1;
    if (tolerance == 0.0f) {
        const PathNavMeshServices& sv = Services();
        if (sv.FindNearestTri != nullptr) best = sv.FindNearestTri(mesh.hEnvironment, mesh.uiIndex, point, maxDistance);
        if (best >= 0 && uint32_t(best) >= s->uiTriCount) best = -1;
    } else {
        float bestSq = 0.0f;
        for (uint32_t t = 0; t < s->uiTriCount; ++t) {
            const BXVector3 c = s->pTriangles[t].vPosition;
            if (!(std::fabs(c.y - point.y) < tolerance)) continue;
            const float d = (c - point).SquaredLength();
            if (best < 0 || d < bestSq) best = int32_t(t), bestSq = d;
        }
    }
    if (best >= 0 && out != nullptr) *out = s->pTriangles[best].vPosition;
    return best;
}

int32_t PathfindingManager::FindNavMeshClosestOfMoveType(const NavMeshInformation& info, uint32_t start, uint32_t type,
                                                         uint32_t nodeLimit, BXVector3* centre, bool acceptExclusive) {
    static constexpr uint32_t kMaxList = 1024;
    if (start >= info.uiTriCount || nodeLimit == 0) return -1;
    if (nodeLimit > kMaxList) nodeLimit = kMaxList;
    uint32_t list[kMaxList];
    uint32_t count = 1;
    list[0] = start;
    IncrementRefCount();
    MarkVisited(info, start);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t t = list[i];
        uint32_t m = TriMovementType(info, t);
        if (m == kPathMove_NoData) m = kPathMove_Plain;
        if (m == type && (acceptExclusive || info.pStates[t].ucLockType != kLock_Exclusive)) {
            if (centre != nullptr) *centre = info.pTriangles[t].vPosition;
            return int32_t(t);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t nb = Neighbour(info, t, k);
            if (nb == kPathNone || Visited(info, nb)) continue;
            if (count >= nodeLimit - 1) break;
            MarkVisited(info, nb);
            list[count++] = nb;
        }
    }
    return -1;
}

namespace {
// The depth-first walks: `exact` walks only into triangles of the type and answers the first at
// exactly the depth; otherwise the first of the type deeper than it.
int32_t PmDepthSearch(const NavMeshInformation& info, uint32_t start, uint32_t type, uint32_t nodeLimit,
                      BXVector3* centre, uint32_t minDepth, const BXVector3& preferred, bool exact) {
    static constexpr uint32_t kMaxStack = 1024;
    if (start >= info.uiTriCount || nodeLimit == 0) return -1;
    if (nodeLimit > kMaxStack) nodeLimit = kMaxStack;
    struct Entry {
        uint32_t tri, depth;
    };
    Entry stack[kMaxStack];
    uint32_t top = 1;  // entries above slot 0
    stack[0] = {start, 0};
    PathfindingManager::IncrementRefCount();
    PathfindingManager::MarkVisited(info, start);
    const BXVector3 origin = info.pTriangles[start].vPosition;
    const bool rate = preferred.SquaredLength() > 1e-6f;
    auto rating = [&](uint32_t t) {
        BXVector3 d = BXVector3(info.pTriangles[t].vPosition) - origin;
        const float l = d.Length();
        if (l > 1e-6f) d *= 1.0f / l;
        return d * preferred;
    };
    for (;;) {
        const Entry cur = stack[0];
        const bool match = exact ? cur.depth == minDepth : PathfindingManager::TriMovementType(info, cur.tri) == type && cur.depth > minDepth;
        if (match) {
            if (centre != nullptr) *centre = info.pTriangles[cur.tri].vPosition;
            return int32_t(cur.tri);
        }
        const uint32_t before = top;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t nb = PathfindingManager::Neighbour(info, cur.tri, k);
            if (nb == kPathNone || PathfindingManager::Visited(info, nb)) continue;
            if (exact && PathfindingManager::TriMovementType(info, nb) != type) continue;
            if (top + 1 >= nodeLimit) break;
            PathfindingManager::MarkVisited(info, nb);
            stack[top++] = {nb, cur.depth + 1};
        }
        if (top - before > 1 && rate) {
            const uint32_t topIdx = top - 1;
            const float topRating = rating(stack[topIdx].tri);
            for (uint32_t i = topIdx; i-- > before;) {
                if (rating(stack[i].tri) > topRating) {
                    const Entry e = stack[i];
                    stack[i] = stack[topIdx];
                    stack[topIdx] = e;
                    break;
                }
            }
        }
        if (top <= 1) return -1;
        stack[0] = stack[--top];
    }
}
}  // namespace

int32_t PathfindingManager::FindNavMeshNextTriOfDept(const NavMeshInformation& info, uint32_t start, uint32_t type,
                                                     uint32_t nodeLimit, BXVector3* centre, uint32_t minDepth,
                                                     const BXVector3& preferred) {
    return PmDepthSearch(info, start, type, nodeLimit, centre, minDepth, preferred, false);
}

int32_t PathfindingManager::FindNavMeshNextTriOfDeptMonsterTharn(const NavMeshInformation& info, uint32_t start,
                                                                 uint32_t type, uint32_t nodeLimit, BXVector3* centre,
                                                                 uint32_t depth, const BXVector3& preferred) {
    return PmDepthSearch(info, start, type, nodeLimit, centre, depth, preferred, true);
}

int32_t PathfindingManager::FindNearestNavIndexFromRayOnAllNavMeshOptimized(const BXVector3& start, const BXVector3& end,
                                                                            NavMeshHandle* mesh, BXVector3* centre) {
    const PathNavMeshServices& sv = Services();
    NavMeshHandle found;
    const int32_t t = sv.FindTriFromRayAll != nullptr && PmFinite(start) && PmFinite(end)
                          ? sv.FindTriFromRayAll(start, end, found.hEnvironment, found.uiIndex)
                          : -1;
    if (mesh != nullptr) *mesh = found;
    if (t < 0 || centre == nullptr) return t;
    const NavMeshInformation* s = FindRegistered(found);
    if (s == nullptr || uint32_t(t) >= s->uiTriCount) return -1;
    *centre = s->pTriangles[t].vPosition;
    return t;
}

int32_t PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(BXVector3& point, NavMeshHandle* mesh,
                                                                              float maxDistance, bool snap) {
    const PathNavMeshServices& sv = Services();
    NavMeshHandle found;
    const int32_t t = sv.FindNearestTriAll != nullptr && PmFinite(point)
                          ? sv.FindNearestTriAll(point, maxDistance, found.hEnvironment, found.uiIndex)
                          : -1;
    if (mesh != nullptr) *mesh = found;
    if (t < 0 || !snap) return t;
    const NavMeshInformation* s = FindRegistered(found);
    if (s == nullptr || uint32_t(t) >= s->uiTriCount) return -1;
    point = s->pTriangles[t].vPosition;
    return t;
}

uint32_t PathfindingManager::NavMeshRayCast(const NavMeshHandle& mesh, uint32_t start, const BXVector3& from,
                                            BXVector3& to, bool allowSpecial) {
    const NavMeshInformation* s = FindRegistered(mesh);
    if (start == kPathNone || s == nullptr || start >= s->uiTriCount) return start;
    bool reached = false, bad = false;
    bool allow = allowSpecial;
    const uint32_t end = PmStraightWalk(*s, start, kPathNone, PmFlat(from), PmFlat(to), allow, PmWalkRules(), &reached, &bad);
    uint32_t answer = start;
    if (bad) {
        answer = start;
    } else if (!allow && TriMovementType(*s, end) == kPathMove_Plain) {
        answer = end;
    }
    to = s->pTriangles[answer].vPosition;
    return answer;
}

bool PathfindingManager::NavMeshRayCast(const NavMeshHandle& mesh, uint32_t start, uint32_t goal,
                                        const BXVector3& from, const BXVector3* to, bool allowSpecial) {
    const NavMeshInformation* s = FindRegistered(mesh);
    if (s == nullptr || start >= s->uiTriCount || goal >= s->uiTriCount) return false;
    if (start == goal) return true;
    const BXVector3 target = to != nullptr ? *to : BXVector3(s->pTriangles[goal].vPosition);
    bool reached = false, bad = false;
    bool allow = allowSpecial;
    PmStraightWalk(*s, start, goal, PmFlat(from), PmFlat(target), allow, PmWalkRules(), &reached, &bad);
    return reached && !bad;
}

bool PathfindingManager::IsRayClear(const BXVector3& from, const BXVector3& to, const PathfindingModule& module,
                                    const NavMeshInformation& info) {
    const NavMeshHandle mesh = module.mRequest.hStartNavMesh;
    NavMeshInformation* s = FindRegistered(mesh);
    if (s == nullptr) s = FindRegistered(info.hMesh);
    if (s == nullptr) return false;
    const int32_t a = FindNavMeshTriIdxFromPoint(s->hMesh, from, module.mRequest.uiStartTriIdx, 20.0f, 2.0f);
    const int32_t b = FindNavMeshTriIdxFromPoint(s->hMesh, to, module.mRequest.uiGoalTriIdx, 20.0f, 2.0f);
    if (a < 0 || b < 0) return false;
    if (a == b) return true;
    PmWalkRules rules;
    rules.plainOnly = true;
    rules.useLocks = module.mRequest.bUseLocks != 0;
    rules.owner = module.mhOwner;
    bool allow = false, reached = false, bad = false;
    PmStraightWalk(*s, uint32_t(a), uint32_t(b), PmFlat(from), PmFlat(to), allow, rules, &reached, &bad);
    return reached && !bad;
}

bool PathfindingManager::IsNavMeshTriOfType(const NavMeshHandle& mesh, uint32_t tri, uint32_t type) {
    const NavMeshInformation* s = FindRegistered(mesh);
    if (s == nullptr || tri >= s->uiTriCount) return false;
    return TriMovementType(*s, tri) == type;
}

uint32_t PathfindingManager::GetNavMeshGroupIdMovementType(EnvironmentHandle environment, uint32_t group) {
    if (group == kPathNone) return kPathMove_Plain;
    uint32_t type = kPathMove_NoData;
    return ReadGroupType(environment, group, &type) ? type : kPathMove_NoData;
}

void PathfindingManager::SetNavMeshGroupIdMovementType(EnvironmentHandle environment, uint32_t group, uint32_t type) {
    const PathNavMeshServices& sv = Services();
    if (group == kPathNone || sv.GetGroupData == nullptr) return;
    void* data = sv.GetGroupData(environment, group);
    if (data == nullptr) return;
    uint32_t size = 0;
    std::memcpy(&size, data, sizeof size);
    if (size != 16) return;
    std::memcpy(static_cast<uint8_t*>(data) + 12, &type, sizeof type);
}

void PathfindingManager::FillNavMeshNodeData(const NavMeshInformation& info, uint32_t tri, PathfindingNodeData* out) {
    *out = PathfindingNodeData();
    out->hEnvironment = info.hMesh.hEnvironment;
    out->uiMesh = info.hMesh.uiIndex;
    out->uiTriangle = tri;
    uint32_t type = TriMovementType(info, tri);
    if (type == kPathMove_SameGroup || type == kPathMove_NoData) type = kPathMove_Plain;
    out->eMovementType = type;
    out->fHeight = kPathNoHeight;
}

void PathfindingManager::GetTriSharedPointsOptimized(const NMNavMeshTriInfos& tri, uint32_t edge, BXVector3* first,
                                                     BXVector3* second) {
    static const uint32_t kEdge[3][2] = {{0, 2}, {1, 2}, {0, 1}};
    const uint32_t k = edge < 3 ? edge : 2;
    *first = tri.avVertices[kEdge[k][0]];
    *second = tri.avVertices[kEdge[k][1]];
}

bool PathfindingManager::GetTriSharedPoints(const NMNavMeshTriInfos& a, const NMNavMeshTriInfos& b, BXVector3* first,
                                            BXVector3* second) {
    if (!PmSharedEdge(a, b, first, second)) return false;
    const BXVector3 ca = a.vPosition, cb = b.vPosition;
    const BXVector3 cross = (cb - ca) ^ (*first - ca);
    if (cross.y > 0.0f) {
        const BXVector3 t = *first;
        *first = *second;
        *second = t;
    }
    return true;
}

// --- the queue

void PathRequestQueue::AddPathRequest(PathfindingModule* module) {
    if (module == nullptr || muiCount >= kMaxRequests) return;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mapQueue[i] == module) return;
    }
    const uint8_t prio = module->mRequest.ePriority;
    uint32_t at = muiCount;
    if (muiCount > 0 && mapQueue[muiCount - 1]->mRequest.ePriority > prio) {
        for (at = 0; at < muiCount; ++at) {
            if (mapQueue[at]->mRequest.ePriority > prio) break;
        }
    }
    for (uint32_t i = muiCount; i > at; --i) mapQueue[i] = mapQueue[i - 1];
    mapQueue[at] = module;
    ++muiCount;
}

void PathRequestQueue::RemoveAt(uint32_t i) {
    if (i >= muiCount) return;
    for (uint32_t j = i + 1; j < muiCount; ++j) mapQueue[j - 1] = mapQueue[j];
    --muiCount;
    mapQueue[muiCount] = nullptr;
}

void PathRequestQueue::RemoveRequestsOn(const NavMeshHandle& mesh) {
    uint32_t i = 0;
    while (i < muiCount) {
        PathfindingModule* m = mapQueue[i];
        if (m->mRequest.hStartNavMesh == mesh || m->mRequest.hGoalNavMesh == mesh) {
            m->Reset();
            RemoveAt(i);
        } else {
            ++i;
        }
    }
}

void PathRequestQueue::Remove(const PathfindingModule* module) {
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mapQueue[i] == module) {
            RemoveAt(i);
            return;
        }
    }
}

uint32_t PathRequestQueue::UpdateActiveAfterLogic(float frameTime) {
    PathfindingManager::ClearInactiveNavMesh();
    const PathNavMeshServices& sv = PathfindingManager::Services();
    if (!std::isfinite(frameTime) || frameTime < 0.0f) frameTime = 0.0f;
    float budget = kBudgetSeconds;
    uint32_t ran = 0;
    while (budget >= 0.0f && muiCount > 0) {
        int32_t chosen = -1;
        for (uint32_t i = 0; i < muiCount; ++i) {
            PathfindingModule* m = mapQueue[i];
            if (m->mfRetryDelay > 0.0f) m->mfRetryDelay -= frameTime;
            if (chosen < 0 && m->mfRetryDelay <= 0.0f) chosen = int32_t(i);
        }
        if (chosen < 0) break;
        PathfindingModule* m = mapQueue[chosen];
        RemoveAt(uint32_t(chosen));
        if (sv.IsKilled != nullptr && m->mhOwner != kInvalidGameObjHandle && sv.IsKilled(m->mhOwner)) continue;
        m->mucFailure = kPathResult_Ok;
        const double t0 = sv.Now ? sv.Now() : 0.0;
        mSearch.PreFindPath(*m);
        const double t1 = sv.Now ? sv.Now() : 0.0;
        budget -= float(t1 - t0);
        ++ran;
        if (m->mucFailure == kPathResult_PoolExhausted || m->mucFailure == kPathResult_OtherMesh) {
            const uint32_t r = sv.Rand ? sv.Rand() % 32768u : 0;
            m->mfRetryDelay = 0.5f + 0.5f * float(r) / 32767.0f;
        } else {
            m->mfRetryDelay = 0.0f;
        }
        VK_LOG("path", "F%u done %s result %u tris %u nodes %u len %.2f%s", fxlogic::Frame(),
               PathfindingManager::OwnerName(m->mhOwner).sz, unsigned(m->mucFailure), mSearch.PathLength(), m->GetNodeCount(),
               double(m->GetLength()), mSearch.Partial() ? " partial" : "");
        // The nodes that start a special move (a jump, a drop, a teleport) on the path built.
        for (uint32_t n = 0; m->mucFailure == kPathResult_Ok && n < m->GetNodeCount(); ++n) {
            const uint32_t type = m->GetNodeData(n).eMovementType;
            if (type == kPathMove_Plain || type == kPathMove_SameGroup) continue;
            VK_LOG("path", "F%u special %s node %u type %u", fxlogic::Frame(), PathfindingManager::OwnerName(m->mhOwner).sz, n,
                   type);
        }
        if (mpfnDone != nullptr) mpfnDone(*m, mpDoneUser);
    }
    return ran;
}

// --- the manager object

namespace {
void PmTellOwner(PathfindingModule& module, void*) {
    if (gpAPILogic == nullptr || module.mhOwner == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(module.mhOwner, nullptr, kMsg_PathRequestDone, nullptr);
}
}  // namespace

PathfindingManager::PathfindingManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&PathfindingManager::UpdateState), nullptr, nullptr);
    mQueue.mpfnDone = PmTellOwner;
}

PathfindingManager::~PathfindingManager() {
    if (smpQueue == &mQueue) smpQueue = nullptr;
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
    }
}

void PathfindingManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    smpQueue = &mQueue;
    smuiPathRefCount = 0;
    SetNextState(0);
}

void PathfindingManager::UpdateState(float) { CallPostUpdate<&PathfindingManager::UpdateActiveAfterLogic>(kEngineState_PostLogic); }

void PathfindingManager::UpdateActiveAfterLogic(float dt) { mQueue.UpdateActiveAfterLogic(dt); }

int32_t PathfindingManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RequestPath) {
        if (data != nullptr) {
            PathfindingModule* m = nullptr;
            std::memcpy(&m, data, sizeof m);
            if (PathfindingModule::IsLive(m)) mQueue.AddPathRequest(m);
        }
        return 1;
    }
    if (message == kMsg_AddNavMesh) {
        if (data != nullptr) {
            AddNavMeshData d;
            std::memcpy(&d, data, sizeof d);
            InternalAddNavMesh(NavMeshHandle{d.uiEnvironment, d.uiMesh}, d.usPackage);
        }
        return 1;
    }
    if (message == kMsg_RemoveNavMesh) {
        if (data != nullptr) {
            NavMeshHandle h;
            std::memcpy(&h, data, sizeof h);
            InternalRemoveNavMesh(h);
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t PathfindingManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseLogic::HandleAction(data);
    uint32_t action = 0;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    if (action != kAction_SetNavMeshGroupMovementType) return BaseLogic::HandleAction(data);
    // Words 3, 4 and 5 of the record (trigger actions are level data of at least these words):
    // the environment's name CRC, the group's name CRC, the new movement type.
    uint32_t words[3];
    std::memcpy(words, static_cast<const uint8_t*>(data->pAction) + 12, sizeof words);
    if (gpAPIEnvironment == nullptr || gpAPINavMesh == nullptr) return 1;
    const EnvironmentHandle environment = gpAPIEnvironment->FindEnvironmentFromCRC(words[0]);
    if (environment == kPathNone) return 1;
    const int32_t group = gpAPINavMesh->FindGroupIndexFromCRC(environment, words[1]);
    if (group >= 0) SetNavMeshGroupIdMovementType(environment, uint32_t(group), words[2]);
    return 1;
}

GL_LOGIC_FACTORY(PathfindingManager)
