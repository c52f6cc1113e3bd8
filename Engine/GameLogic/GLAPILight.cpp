// Facade table APILight: the entry bodies.
#include "Engine/GameLogic/GLAPILight.h"

#define VK_API_SERVICE Light
#include "Engine/GameLogic/GLAPITableImpl.h"
