// Resource manager per-frame pass.
#include "Engine/Resources/3ds/RZResourceMgrImp.h"

#include "Platform/Os/Log.h"

void RZResourceMgrImp::Update(float dt) { VK_LOG("passes", "RZResourceMgrImp::Update %.9g", dt); }
