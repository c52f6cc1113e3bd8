// Facade table APINavMesh: the entry bodies, over the facade's navigation mesh helpers.
#include "Engine/GameLogic/GLAPINavMesh.h"

// These entries pass navigation mesh queries to the GLNavMesh helpers. Most of them first check
// that the environment handle resolves, and return 0 or null without calling the helper when it
// does not. The mesh lookup by CRC, the triangle count and list, and the two searches that start
// from no given environment leave that case to the helper. Index results are cast to signed, so an
// all-ones value from a helper reads as -1.
#define VK_API_SERVICE NavMesh
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/GameLogic/GLNavMeshFacade.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

bool HasMap(EnvironmentHandle environment) { return GLNavMeshResolve(environment) != nullptr; }

}  // namespace

int32_t GLAPINavMesh::FindNavMeshIndexFromCRC(EnvironmentHandle environment, uint32_t crc) {
    // An all-ones CRC stands for no name here and gives -1 without a search.
    if (crc == kNone) return -1;
    return int32_t(GLNavMeshFindNavMeshIndexFromCRC(environment, crc));
}

int32_t GLAPINavMesh::FindGroupIndexFromCRC(EnvironmentHandle environment, uint32_t crc) {
    if (!HasMap(environment)) return 0;
    return int32_t(GLNavMeshFindGroupIndexFromCRC(environment, crc));
}

void* GLAPINavMesh::GetGroupData(EnvironmentHandle environment, uint32_t group, uint32_t* crc) {
    if (!HasMap(environment)) return nullptr;
    // The caller may pass null for crc; the helper then writes into this local, so it is given a
    // valid address either way.
    uint32_t ignored = 0;
    return GLNavMeshGetGroupData(environment, group, crc != nullptr ? crc : &ignored);
}

int32_t GLAPINavMesh::FindTriIdxFromRay(EnvironmentHandle environment, uint32_t mesh, const BUVector3& from,
                                        const BUVector3& to, uint32_t hint) {
    if (!HasMap(environment)) return 0;
    return int32_t(GLNavMeshFindTriIdxFromRay(environment, mesh, from, to, hint, false));
}

int32_t GLAPINavMesh::FindNearestTriIdxFromPoint(EnvironmentHandle environment, uint32_t mesh,
                                                 const BUVector3& point, float radius) {
    if (!HasMap(environment)) return 0;
    float r = radius;
    return int32_t(GLNavMeshFindNearestTriIdxFromPointIn(environment, mesh, point, r));
}

uint32_t GLAPINavMesh::GetTriCount(EnvironmentHandle environment, uint32_t mesh) {
    return GLNavMeshGetTriCount(environment, mesh);
}

const NMNavMeshTriInfos* GLAPINavMesh::GetTriangles(EnvironmentHandle environment, uint32_t mesh) {
    return GLNavMeshGetTriangles(environment, mesh);
}

int32_t GLAPINavMesh::FindNearestTriIdxFromRay(EnvironmentHandle environment, uint32_t mesh, const BUVector3& from,
                                               const BUVector3& to) {
    if (!HasMap(environment)) return 0;
    // Same helper as FindTriIdxFromRay, but with no hint from the caller and the last argument
    // true instead of false.
    return int32_t(GLNavMeshFindTriIdxFromRay(environment, mesh, from, to, kNone, true));
}

EnvironmentHandle GLAPINavMesh::GetNeighborRemoteEnvHandle(EnvironmentHandle environment, uint32_t index) {
    // Keeps the upper 16 bits, where APIPackage's GetEnvironmentHandle puts the package index, and
    // replaces the lower 16: 0x00050002 with index 7 gives 0x00050007. Index bits above 16 are
    // dropped, and nothing checks that the resulting environment exists.
    return (environment & 0xFFFF0000u) | (index & 0xFFFFu);
}

int32_t GLAPINavMesh::FindNavMeshTriIdxFromRay(EnvironmentHandle environment, uint32_t mesh, const BUVector3& from,
                                               const BUVector3& to, uint32_t hint,
                                               EnvironmentHandle& foundEnvironment, uint32_t& foundTriangle) {
    // On this early return foundEnvironment and foundTriangle are not written, so they keep the
    // caller's values.
    if (!HasMap(environment)) return 0;
    return int32_t(GLNavMeshFindNavMeshTriIdxFromRay(environment, mesh, from, to, hint, false, foundEnvironment,
                                                     foundTriangle));
}

int32_t GLAPINavMesh::FindNavMeshNearestTriIdxFromPoint(const BUVector3& point, float radius,
                                                        EnvironmentHandle& environment, uint32_t& mesh) {
    float r = radius;
    return int32_t(GLNavMeshFindNearestTriIdxFromPoint(point, r, environment, mesh));
}

int32_t GLAPINavMesh::FindNavMeshNearestTriIdxFromRay(const BUVector3& from, const BUVector3& to,
                                                      EnvironmentHandle& environment, uint32_t& mesh) {
    return int32_t(GLNavMeshFindNearestTriIdxFromRay(from, to, environment, mesh));
}
