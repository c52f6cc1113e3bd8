// Facade table APIResource: the entry bodies.
#include "Engine/GameLogic/GLAPIResource.h"

#define VK_API_SERVICE Resource
#include "Engine/GameLogic/GLAPITableImpl.h"
