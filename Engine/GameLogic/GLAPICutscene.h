// Facade table APICutscene, reached by game code through gpAPICutscene. Slots: Tables/APICutscene.def.
#pragma once

#define VK_API_SERVICE Cutscene
#include "Engine/GameLogic/GLAPITableDecl.h"
