// Facade table APIEngine, reached by game code through gpAPIEngine. Slots: Tables/APIEngine.def.
#pragma once

#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPITableDecl.h"
