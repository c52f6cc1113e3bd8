// Facade table APILight, reached by game code through gpAPILight. Slots: Tables/APILight.def.
#pragma once

#define VK_API_SERVICE Light
#include "Engine/GameLogic/GLAPITableDecl.h"
