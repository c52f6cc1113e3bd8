// The hit record's home is Helper/HitData.h; this include keeps older includes working.
#pragma once

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
