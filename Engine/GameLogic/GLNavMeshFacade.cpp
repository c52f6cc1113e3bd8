// The facade's navigation mesh operations.
#include "Engine/GameLogic/GLNavMeshFacade.h"

#include "BaseUtils/Math/BUAABB.h"
#include "Engine/NavMesh/NMNavMeshMgr.h"
#include "Engine/NavMesh/NMRaycastVolume.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"

namespace {
// Returned by the index lookups below when the environment does not resolve to a map; index 0
// stays usable as a result.
constexpr uint32_t kNoNavIndex = 0xFFFFFFFFu;
}

// Splits the environment into a package index (upper 16 bits) and a map index (lower 16 bits):
// 0x00030002 asks package 3 for map 2. A package index of 0x1000 or more, no package manager or no
// such package gives null, which each caller below turns into its own empty result.
NMNavMeshMap* GLNavMeshResolve(uint32_t environment) {
    const uint32_t package = environment >> 16;
    if (package >= 0x1000 || !gpPackageMgrPtr) return nullptr;
    PKPackage* p = gpPackageMgrPtr->GetPackage(package);
    return p ? p->GetNavMeshMap(environment & 0xFFFFu) : nullptr;
}

// Resolves no environment: the manager is given a box built from both end points, and the
// callback's fields then supply the triangle, mesh and environment. Both outputs are overwritten
// whatever the search found.
uint32_t GLNavMeshFindNearestTriIdxFromRay(const BUVector3& a, const BUVector3& b, uint32_t& environment,
                                           uint32_t& mesh) {
    NMFindNearestTriIdxFromRayCallback cb(&a, &b);
    BUAABB box;
    NMFillRaycastVolume(box, a, b, 0.0f);
    guiNavMeshMgrBuf.Collide(box, cb);
    environment = cb.mhEnvironment;
    mesh = cb.muiMesh;
    return cb.muiTriangle;
}

uint32_t GLNavMeshFindNearestTriIdxFromPoint(const BUVector3& point, float& radius, uint32_t& environment,
                                             uint32_t& mesh) {
    // The cap applies to the box only; the callback receives the radius as the caller passed it.
    const float r = radius > NMNavMeshMap::kMaxPointRadius ? NMNavMeshMap::kMaxPointRadius : radius;
    NMFindNearestTriIdxFromPointCallback cb(&point, radius);
    BUAABB box;
    NMFillRaycastVolume(box, point, point, r);
    guiNavMeshMgrBuf.Collide(box, cb);
    // The radius works both ways: the caller's value goes into the search and the callback's final
    // value replaces it.
    radius = cb.mfRadius;
    environment = cb.mhEnvironment;
    mesh = cb.muiMesh;
    return cb.muiTriangle;
}

uint32_t GLNavMeshFindTriIdxFromRay(uint32_t environment, uint32_t mesh, const BUVector3& a, const BUVector3& b,
                                    uint32_t startTri, bool nearest) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    if (!map) return kNoNavIndex;
    float fraction = 1.0f;
    NMNavOctreeInfo info;
    // The map takes a start and an offset, not two end points: a ray from (1,0,0) to (4,0,0) is
    // passed as (1,0,0) and (3,0,0). The fraction stays local and is not reported.
    map->FindTriIdxFromRay(mesh, a, b - a, startTri, nearest, fraction, info);
    return info.uiTriangle;
}

uint32_t GLNavMeshFindNavMeshTriIdxFromRay(uint32_t environment, uint32_t mesh, const BUVector3& a,
                                           const BUVector3& b, uint32_t startTri, bool nearest,
                                           uint32_t& environmentOut, uint32_t& meshOut) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    // On this path environmentOut and meshOut keep the caller's values, so test the result before
    // reading them.
    if (!map) return kNoNavIndex;
    return map->FindNavMeshTriIdxFromRay(mesh, a, b - a, startTri, nearest, environmentOut, meshOut);
}

uint32_t GLNavMeshFindNearestTriIdxFromPointIn(uint32_t environment, uint32_t mesh, const BUVector3& point,
                                               float& radius) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    // The radius is left as passed when there is no map to search.
    if (!map) return kNoNavIndex;
    NMNavOctreeInfo info;
    map->FindNearestTriIdxFromPoint(mesh, point, radius, info);
    return info.uiTriangle;
}

uint32_t GLNavMeshFindNavMeshIndexFromCRC(uint32_t environment, uint32_t crc) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    return map ? map->FindNavMeshIndexFromCRC(crc, false) : kNoNavIndex;
}

uint32_t GLNavMeshFindGroupIndexFromCRC(uint32_t environment, uint32_t crc) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    return map ? map->FindGroupIndexFromCRC(crc) : kNoNavIndex;
}

void* GLNavMeshGetGroupData(uint32_t environment, uint32_t group, uint32_t* value) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    // Without a map, value is not written.
    return map ? map->GetGroupData(group, value) : nullptr;
}

NMNavMeshTriInfos* GLNavMeshGetTriangles(uint32_t environment, uint32_t mesh) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    return map ? map->GetTriangles(mesh) : nullptr;
}

uint32_t GLNavMeshGetTriCount(uint32_t environment, uint32_t mesh) {
    NMNavMeshMap* map = GLNavMeshResolve(environment);
    // Zero, not kNoNavIndex, so a loop over the triangles of an unresolved environment does not
    // run.
    return map ? map->GetTriCount(mesh) : 0;
}
