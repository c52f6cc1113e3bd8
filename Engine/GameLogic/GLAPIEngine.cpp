// Facade table APIEngine: the entry bodies.
#include "Engine/GameLogic/GLAPIEngine.h"

#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPITableImpl.h"
