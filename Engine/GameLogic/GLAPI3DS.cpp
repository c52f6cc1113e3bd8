// Facade table API3DS: the entry bodies.
#include "Engine/GameLogic/GLAPI3DS.h"

#define VK_API_SERVICE 3DS
#include "Engine/GameLogic/GLAPITableImpl.h"
