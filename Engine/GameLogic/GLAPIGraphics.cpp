// Facade table APIGraphics: the entry bodies.
#include "Engine/GameLogic/GLAPIGraphics.h"

#define VK_API_SERVICE Graphics
#include "Engine/GameLogic/GLAPITableImpl.h"
