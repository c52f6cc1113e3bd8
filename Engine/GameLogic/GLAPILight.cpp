// Facade table of the lights service.
#include "Engine/GameLogic/GLAPILight.h"

APILight* gpAPILight = nullptr;

void GLAPILight::InitAPI() {}
