// Facade table APINavMesh: the entry bodies.
#include "Engine/GameLogic/GLAPINavMesh.h"

#define VK_API_SERVICE NavMesh
#include "Engine/GameLogic/GLAPITableImpl.h"
