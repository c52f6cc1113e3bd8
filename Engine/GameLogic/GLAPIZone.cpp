// Facade table APIZone: the entry bodies.
#include "Engine/GameLogic/GLAPIZone.h"

#define VK_API_SERVICE Zone
#include "Engine/GameLogic/GLAPITableImpl.h"
