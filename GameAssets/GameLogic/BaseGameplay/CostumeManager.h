// The costume manager's published values, read by objects that wear the hero's costume: the
// manager's object (-1 until it exists) and the costume models loaded for each hero (-1 for
// none). The manager itself fills them.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class CostumeManager {
public:
    static constexpr uint32_t kLoadedGeoCount = 3;
    static inline GameObjHandle smhCostumeManager = kInvalidGameObjHandle;
    static inline uint32_t smhCurrentLoadedGeo[kLoadedGeoCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
