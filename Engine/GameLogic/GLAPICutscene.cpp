// Facade table APICutscene: the entry bodies.
#include "Engine/GameLogic/GLAPICutscene.h"

#define VK_API_SERVICE Cutscene
#include "Engine/GameLogic/GLAPITableImpl.h"
