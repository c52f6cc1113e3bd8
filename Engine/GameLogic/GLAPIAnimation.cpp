// Facade table APIAnimation: the entry bodies.
#include "Engine/GameLogic/GLAPIAnimation.h"

#define VK_API_SERVICE Animation
#include "Engine/GameLogic/GLAPITableImpl.h"
