// Facade table of the game objects service.
#include "Engine/GameLogic/GLAPIGameObj.h"

APIGameObj* gpAPIGameObj = nullptr;

void GLAPIGameObj::InitAPI() {}
