// Facade table APIDebug: the entry bodies.
#include "Engine/GameLogic/GLAPIDebug.h"

#define VK_API_SERVICE Debug
#include "Engine/GameLogic/GLAPITableImpl.h"
