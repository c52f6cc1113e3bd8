// Facade table APIAudio: the entry bodies.
#include "Engine/GameLogic/GLAPIAudio.h"

#define VK_API_SERVICE Audio
#include "Engine/GameLogic/GLAPITableImpl.h"
