// Facade table APIMovie, reached by game code through gpAPIMovie. Slots: Tables/APIMovie.def.
#pragma once

#define VK_API_SERVICE Movie
#include "Engine/GameLogic/GLAPITableDecl.h"
