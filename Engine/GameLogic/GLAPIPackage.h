// Facade table APIPackage, reached by game code through gpAPIPackage. Slots: Tables/APIPackage.def.
#pragma once

#define VK_API_SERVICE Package
#include "Engine/GameLogic/GLAPITableDecl.h"
