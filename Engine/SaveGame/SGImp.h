// What tools and benchmarks use of the save-game service's platform side: the save-game
// manager's platform part (a scripted game over the save data, the save file's fuzz target).
// Tools include this header, never a 3ds/ header (scripts/check-includes).
#pragma once

#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
