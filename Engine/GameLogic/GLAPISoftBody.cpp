// Facade table of the soft bodies service.
#include "Engine/GameLogic/GLAPISoftBody.h"

APISoftBody* gpAPISoftBody = nullptr;

void GLAPISoftBody::InitAPI() {}
