// Facade table APINavMesh, reached by game code through gpAPINavMesh: navigation meshes and
// groups by name CRC, a mesh's triangles, and the triangle under a ray or nearest to a point,
// within one environment or across every registered map. Slots: Tables/APINavMesh.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

struct NMNavMeshTriInfos;
using EnvironmentHandle = uint32_t;

#define VK_API_SERVICE NavMesh
#include "Engine/GameLogic/GLAPITableDecl.h"
