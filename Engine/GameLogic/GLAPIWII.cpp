// Facade table of a service of another platform.
#include "Engine/GameLogic/GLAPIWII.h"

APIWII* gpAPIWII = nullptr;

void GLAPIWII::InitAPI() { FillAll(GetOutputNotInitFn()); }
