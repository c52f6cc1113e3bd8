// Facade table of the packages service.
#include "Engine/GameLogic/GLAPIPackage.h"

APIPackage* gpAPIPackage = nullptr;

void GLAPIPackage::InitAPI() {}
