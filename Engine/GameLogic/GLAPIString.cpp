// Facade table of the localised strings service.
#include "Engine/GameLogic/GLAPIString.h"

APIString* gpAPIString = nullptr;

void GLAPIString::InitAPI() {}
