// Facade table APIInput, reached by game code through gpAPIInput. Slots: Tables/APIInput.def.
#pragma once

#define VK_API_SERVICE Input
#include "Engine/GameLogic/GLAPITableDecl.h"
