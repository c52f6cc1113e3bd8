// Facade table APIEmitter: the entry bodies.
#include "Engine/GameLogic/GLAPIEmitter.h"

#define VK_API_SERVICE Emitter
#include "Engine/GameLogic/GLAPITableImpl.h"
