// Facade table APIPackage: the entry bodies.
#include "Engine/GameLogic/GLAPIPackage.h"

#define VK_API_SERVICE Package
#include "Engine/GameLogic/GLAPITableImpl.h"
