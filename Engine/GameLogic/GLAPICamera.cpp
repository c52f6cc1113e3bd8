// Facade table of the cameras service.
#include "Engine/GameLogic/GLAPICamera.h"

APICamera* gpAPICamera = nullptr;

void GLAPICamera::InitAPI() {}
