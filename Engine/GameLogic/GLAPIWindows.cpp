// Facade table of a service of another platform (desktop).
#include "Engine/GameLogic/GLAPIWindows.h"

APIWindows* gpAPIWindows = nullptr;

void GLAPIWindows::InitAPI() { FillAll(GetOutputNotInitFn()); }
