// Facade table APIString: the entry bodies.
#include "Engine/GameLogic/GLAPIString.h"

#define VK_API_SERVICE String
#include "Engine/GameLogic/GLAPITableImpl.h"
