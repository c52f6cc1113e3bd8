// Facade table APIUtil: the entry bodies.
#include "Engine/GameLogic/GLAPIUtil.h"

#define VK_API_SERVICE Util
#include "Engine/GameLogic/GLAPITableImpl.h"
