// Facade table of the environments service.
#include "Engine/GameLogic/GLAPIEnvironment.h"

APIEnvironment* gpAPIEnvironment = nullptr;

void GLAPIEnvironment::InitAPI() {}
