// Facade table APIPhysic, reached by game code through gpAPIPhysic. Slots: Tables/APIPhysic.def.
#pragma once

#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableDecl.h"
