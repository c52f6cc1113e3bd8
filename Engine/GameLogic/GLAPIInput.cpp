// Facade table APIInput: the entry bodies.
#include "Engine/GameLogic/GLAPIInput.h"

#define VK_API_SERVICE Input
#include "Engine/GameLogic/GLAPITableImpl.h"
