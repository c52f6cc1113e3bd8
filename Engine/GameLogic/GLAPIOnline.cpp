// Facade table APIOnline: the entry bodies.
#include "Engine/GameLogic/GLAPIOnline.h"

#define VK_API_SERVICE Online
#include "Engine/GameLogic/GLAPITableImpl.h"
