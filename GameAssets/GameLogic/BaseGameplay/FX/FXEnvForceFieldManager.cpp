// The environment force-field manager's address.
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"

GameObjHandle FXEnvForceFieldManager::smhManagerHandle = kInvalidGameObjHandle;
