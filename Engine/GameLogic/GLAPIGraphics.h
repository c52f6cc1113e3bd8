// Facade table APIGraphics, reached by game code through gpAPIGraphics. Slots: Tables/APIGraphics.def.
#pragma once

#define VK_API_SERVICE Graphics
#include "Engine/GameLogic/GLAPITableDecl.h"
