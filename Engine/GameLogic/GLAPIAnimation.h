// Facade table APIAnimation, reached by game code through gpAPIAnimation. Slots: Tables/APIAnimation.def.
#pragma once

#define VK_API_SERVICE Animation
#include "Engine/GameLogic/GLAPITableDecl.h"
