// The save-game manager the engine constructs and publishes (gpSaveGameMgrPtr): the public
// header for code outside the engine.
#pragma once

#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
