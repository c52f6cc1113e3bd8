// A demo class of the game ROM's arena: once the hero is in the block's area (minimum x,
// maximum x, minimum z, maximum z at 24 to 36), A (logic input 45) throws the crate named by the
// CRC at byte 12 onto the object named at byte 16, at the speed at byte 20 (m/s), along the
// launch direction that reaches it under the world's gravity; where the crate comes down, and how
// far from the target, goes to the physics channel.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoCrateThrow : public BaseLogic {
public:
    explicit DemoCrateThrow(void* paramData);

    // Whether a height sequence has come down: it rose above `start` by more than 0.1 and is now
    // back within 0.05 of it.
    static bool HasLanded(float start, float highest, float now);

private:
    void Update(float dt);

    uint32_t muiCrateCRC = 0xFFFFFFFFu;
    uint32_t muiTargetCRC = 0xFFFFFFFFu;
    float mfSpeed = 10.0f;
    float mafArea[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GameObjHandle mhCrate = kInvalidGameObjHandle;
    BXVector3 mvTarget;
    float mfStartY = 0.0f;
    float mfHighest = 0.0f;
    bool mbThrown = false;
    bool mbLanded = false;
};
