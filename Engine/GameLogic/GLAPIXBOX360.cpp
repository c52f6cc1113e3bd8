// Facade table of a service of another platform.
#include "Engine/GameLogic/GLAPIXBOX360.h"

APIXBOX360* gpAPIXBOX360 = nullptr;

void GLAPIXBOX360::InitAPI() { FillAll(GetOutputNotInitFn()); }
