// Facade table APIOnline, reached by game code through gpAPIOnline. Slots: Tables/APIOnline.def.
#pragma once

#define VK_API_SERVICE Online
#include "Engine/GameLogic/GLAPITableDecl.h"
