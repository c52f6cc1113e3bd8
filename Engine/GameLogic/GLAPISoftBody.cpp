// Facade table APISoftBody: the entry bodies.
#include "Engine/GameLogic/GLAPISoftBody.h"

#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPITableImpl.h"
