// Facade table of the debugging service.
#include "Engine/GameLogic/GLAPIDebug.h"

APIDebug* gpAPIDebug = nullptr;

void GLAPIDebug::InitAPI() {}
