// One spot where the Dravex boss's goo may land, as the level controllers keep it.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct SchmuSpotDesc {
    GameObjHandle hSpot = kInvalidGameObjHandle;  // the spot object
    BXVector3 vPos{0.0f, 0.0f, 0.0f};              // its position when the spots were reset
    uint8_t bTaken = 0;                            // goo was sent here and not released
};
