// Facade table APIGameObj: the entry bodies.
#include "Engine/GameLogic/GLAPIGameObj.h"

#define VK_API_SERVICE GameObj
#include "Engine/GameLogic/GLAPITableImpl.h"
