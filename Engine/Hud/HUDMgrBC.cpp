// HUD manager language update.
#include "Engine/Hud/HUDMgrBC.h"

#include "Platform/Os/Log.h"

void HUDMgrBC::UpdateActiveLanguage() { VK_LOG("passes", "HUDMgrBC::UpdateActiveLanguage"); }
