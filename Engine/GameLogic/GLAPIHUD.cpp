// Facade table APIHUD: the entry bodies.
#include "Engine/GameLogic/GLAPIHUD.h"

#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPITableImpl.h"
