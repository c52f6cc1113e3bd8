// Logic manager update pass.
#include "Engine/GameLogic/3ds/GLLogicMgrImp.h"

#include "Platform/Os/Log.h"

void GLLogicMgrImp::Update(float dt) { VK_LOG("passes", "GLLogicMgrImp::Update %.9g", dt); }
