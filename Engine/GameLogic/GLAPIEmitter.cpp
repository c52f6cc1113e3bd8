// Facade table of the emitters service.
#include "Engine/GameLogic/GLAPIEmitter.h"

APIEmitter* gpAPIEmitter = nullptr;

void GLAPIEmitter::InitAPI() {}
