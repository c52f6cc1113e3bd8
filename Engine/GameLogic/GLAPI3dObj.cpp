// Facade table of the 3D objects service.
#include "Engine/GameLogic/GLAPI3dObj.h"

API3dObj* gpAPI3dObj = nullptr;

void GLAPI3dObj::InitAPI() {}
