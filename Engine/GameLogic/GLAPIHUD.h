// Facade table APIHUD, reached by game code through gpAPIHUD. Slots: Tables/APIHUD.def.
#pragma once

#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPITableDecl.h"
