// Facade table of the graphics service.
#include "Engine/GameLogic/GLAPIGraphics.h"

APIGraphics* gpAPIGraphics = nullptr;

void GLAPIGraphics::InitAPI() {}
