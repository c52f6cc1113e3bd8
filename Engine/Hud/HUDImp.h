// What tools and benchmarks use of the HUD manager's platform side: the HUD manager itself
// (window libraries loaded and drawn outside a running game). Tools include this header, never a
// 3ds/ header (scripts/check-includes).
#pragma once

#include "Engine/Hud/3ds/HUDMgrImp.h"
