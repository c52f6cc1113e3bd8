// Facade table APIDebug, reached by game code through gpAPIDebug. Slots: Tables/APIDebug.def.
#pragma once

#define VK_API_SERVICE Debug
#include "Engine/GameLogic/GLAPITableDecl.h"
