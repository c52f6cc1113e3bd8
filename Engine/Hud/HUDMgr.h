// The HUD manager the engine constructs and publishes (gpHUDMgrPtr): the public header for code
// outside the engine.
#pragma once

#include "Engine/Hud/3ds/HUDMgrImp.h"
