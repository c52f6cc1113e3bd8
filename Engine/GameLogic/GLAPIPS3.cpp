// Facade table of a service of another platform.
#include "Engine/GameLogic/GLAPIPS3.h"

APIPS3* gpAPIPS3 = nullptr;

void GLAPIPS3::InitAPI() { FillAll(GetOutputNotInitFn()); }
