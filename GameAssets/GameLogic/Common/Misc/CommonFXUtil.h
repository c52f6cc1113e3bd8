// Animation events that play effects and sounds, for every logic object's default route.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

class CommonFXUtil {
public:
    // Engine message 6 (animation event) goes to HandleAnimEvent, 0x88D915EC (post-animation
    // event) to HandlePostAnimEvent; nonzero when the message was an event whose effects and
    // sounds were played. The three effect requests FXUtil posts are carried out here (nonzero). No effect tables are loaded yet, so no event plays anything.
    static uint32_t CheckAnimEventForFxAndSound(GameObjHandle object, GetObjParams* query, uint32_t message, void* data);
    static uint32_t HandleAnimEvent(GameObjHandle object, GetObjParams* query, void* data);
    static uint32_t HandlePostAnimEvent(GameObjHandle object, GetObjParams* query, void* data);

    // The listener distance placed sounds read; FXListenerDistance sets it inside its zone.
    static float msfDistanceListener;
};
