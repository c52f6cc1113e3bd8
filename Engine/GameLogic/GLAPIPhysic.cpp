// Facade table APIPhysic: the entry bodies.
#include "Engine/GameLogic/GLAPIPhysic.h"

#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableImpl.h"
