// Facade table APIString, reached by game code through gpAPIString. Slots: Tables/APIString.def.
#pragma once

#define VK_API_SERVICE String
#include "Engine/GameLogic/GLAPITableDecl.h"
