// Facade table API3dObj: the entry bodies.
#include "Engine/GameLogic/GLAPI3dObj.h"

#define VK_API_SERVICE 3dObj
#include "Engine/GameLogic/GLAPITableImpl.h"
