// Facade table of the zones service.
#include "Engine/GameLogic/GLAPIZone.h"

APIZone* gpAPIZone = nullptr;

void GLAPIZone::InitAPI() {}
