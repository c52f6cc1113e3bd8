// Facade table of the utilities service.
#include "Engine/GameLogic/GLAPIUtil.h"

APIUtil* gpAPIUtil = nullptr;

void GLAPIUtil::InitAPI() {}
