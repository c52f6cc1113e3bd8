// What a voice or a soundtrack hands over when it starts a subtitled sound.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"

struct ADSubtitleInfos {
    uint32_t uiUnused = 0;
    StringHandle hString = kInvalidStringHandle;  // -1: none
    uint32_t uiFlags = 0;                          // the sound's subtitle flags
    float fDuration = 0.0f;                        // the sound's duration in seconds
};
