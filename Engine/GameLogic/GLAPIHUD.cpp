// Facade table of the HUD windows service.
#include "Engine/GameLogic/GLAPIHUD.h"

APIHUD* gpAPIHUD = nullptr;

void GLAPIHUD::InitAPI() {}
