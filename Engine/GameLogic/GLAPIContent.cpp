// Facade table of the downloadable content service.
#include "Engine/GameLogic/GLAPIContent.h"

void GLAPIContent::InitAPI() { FillAll(GetOutputNotInitFn()); }
