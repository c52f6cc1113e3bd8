// A demo class of the game ROM's arena standing in for the hero's targeting until it exists: it
// puts a target marker (type 0) on the object its parameter block names (name CRC at byte 12)
// once the hero has come into the block's area (minimum x, maximum x, minimum z, maximum z at
// 16 to 28), switches it on and updates it every frame, so the marker stands over the target on
// screen and at the screen's border when it is not.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoMarkerDriver : public BaseLogic {
public:
    explicit DemoMarkerDriver(void* paramData);
    ~DemoMarkerDriver() override;

private:
    void Update(float dt);

    GameObjHandle mhMarker = kInvalidGameObjHandle;
    uint32_t muiTargetCRC = 0xFFFFFFFFu;
    float mafArea[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool mbLoggedEdge = false;
    bool mbLoggedOn = false;
};
