// Facade table APISaveGame: the entry bodies.
#include "Engine/GameLogic/GLAPISaveGame.h"

#define VK_API_SERVICE SaveGame
#include "Engine/GameLogic/GLAPITableImpl.h"
