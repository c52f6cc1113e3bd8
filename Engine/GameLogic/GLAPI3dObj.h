// Facade table API3dObj, reached by game code through gpAPI3dObj. Slots: Tables/API3dObj.def.
#pragma once

#define VK_API_SERVICE 3dObj
#include "Engine/GameLogic/GLAPITableDecl.h"
