// Facade table of the console service.
#include "Engine/GameLogic/GLAPI3DS.h"

API3DS* gpAPI3DS = nullptr;

void GLAPI3DS::InitAPI() {}
