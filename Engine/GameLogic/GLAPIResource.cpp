// Facade table of the resources service.
#include "Engine/GameLogic/GLAPIResource.h"

APIResource* gpAPIResource = nullptr;

void GLAPIResource::InitAPI() {}
