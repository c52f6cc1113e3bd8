// Facade table APIEnvironment: the entry bodies.
#include "Engine/GameLogic/GLAPIEnvironment.h"

#define VK_API_SERVICE Environment
#include "Engine/GameLogic/GLAPITableImpl.h"
