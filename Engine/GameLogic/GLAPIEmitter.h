// Facade table APIEmitter, reached by game code through gpAPIEmitter. Slots: Tables/APIEmitter.def.
#pragma once

#define VK_API_SERVICE Emitter
#include "Engine/GameLogic/GLAPITableDecl.h"
