// Facade table APISaveGame, reached by game code through gpAPISaveGame. Slots: Tables/APISaveGame.def.
#pragma once

#define VK_API_SERVICE SaveGame
#include "Engine/GameLogic/GLAPITableDecl.h"
