// The navigation mesh operations of the facade as plain functions: an environment handle
// resolved to its package's map, rays given as two points, and the walks over every registered
// map. Main thread (the walks take the navigation mesh manager's lock).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class NMNavMeshMap;
struct NMNavMeshTriInfos;

// The map of an environment handle (package index below 0x1000 in the high bits); null when none.
NMNavMeshMap* GLNavMeshResolve(uint32_t environment);

// Every registered map, first hit answers: triangle index, environment and mesh (0xFFFFFFFF
// each when nothing lies on the segment from a to b).
uint32_t GLNavMeshFindNearestTriIdxFromRay(const BUVector3& a, const BUVector3& b, uint32_t& environment,
                                           uint32_t& mesh);
// Every registered map whose box the sphere reaches: the first map with a triangle position
// within radius (at most 100) answers; radius becomes the distance found.
uint32_t GLNavMeshFindNearestTriIdxFromPoint(const BUVector3& point, float& radius, uint32_t& environment,
                                             uint32_t& mesh);

// The map operations of the same names reached through an environment handle: 0xFFFFFFFF, 0 or
// null when the handle names no map.
uint32_t GLNavMeshFindTriIdxFromRay(uint32_t environment, uint32_t mesh, const BUVector3& a, const BUVector3& b,
                                    uint32_t startTri, bool nearest);
uint32_t GLNavMeshFindNavMeshTriIdxFromRay(uint32_t environment, uint32_t mesh, const BUVector3& a,
                                           const BUVector3& b, uint32_t startTri, bool nearest,
                                           uint32_t& environmentOut, uint32_t& meshOut);
uint32_t GLNavMeshFindNearestTriIdxFromPointIn(uint32_t environment, uint32_t mesh, const BUVector3& point,
                                               float& radius);
uint32_t GLNavMeshFindNavMeshIndexFromCRC(uint32_t environment, uint32_t crc);
uint32_t GLNavMeshFindGroupIndexFromCRC(uint32_t environment, uint32_t crc);
void* GLNavMeshGetGroupData(uint32_t environment, uint32_t group, uint32_t* value);
NMNavMeshTriInfos* GLNavMeshGetTriangles(uint32_t environment, uint32_t mesh);
uint32_t GLNavMeshGetTriCount(uint32_t environment, uint32_t mesh);
