// Facade table of the input service.
#include "Engine/GameLogic/GLAPIInput.h"

APIInput* gpAPIInput = nullptr;

void GLAPIInput::InitAPI() {}
