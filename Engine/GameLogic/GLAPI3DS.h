// Facade table API3DS, reached by game code through gpAPI3DS. Slots: Tables/API3DS.def.
#pragma once

#define VK_API_SERVICE 3DS
#include "Engine/GameLogic/GLAPITableDecl.h"
