// Facade table of the engine service.
#include "Engine/GameLogic/GLAPIEngine.h"

APIEngine* gpAPIEngine = nullptr;

void GLAPIEngine::InitAPI() {}
