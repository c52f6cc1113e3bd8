// Facade table APINavMesh, reached by game code through gpAPINavMesh. Slots: Tables/APINavMesh.def.
#pragma once

#define VK_API_SERVICE NavMesh
#include "Engine/GameLogic/GLAPITableDecl.h"
