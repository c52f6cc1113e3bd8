// Facade table APIEnvironment, reached by game code through gpAPIEnvironment. Slots: Tables/APIEnvironment.def.
#pragma once

#define VK_API_SERVICE Environment
#include "Engine/GameLogic/GLAPITableDecl.h"
