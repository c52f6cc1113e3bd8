// The game ROM's relay of the light and glow cues that carry object handles, which level data
// cannot hold: trigger actions naming objects by CRC become the glow request and the emitter
// light's set-up with the handles resolved. Actions (words from byte 12):
//   "DemoStartGlow" {object CRC, flags, f32 rise, f32 fall, f32 duration, colour RGBA bytes}
//   "DemoEmitterLight" {emitter light CRC, light CRC, f32 fade in, f32 fade out, f32 intensity
//                       min, f32 intensity max, on frames min, max, off frames min, max,
//                       f32 inner range min, max, f32 outer range min, max}: the set-up, then its start
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoLightCues : public BaseLogic {
public:
    explicit DemoLightCues(void* paramData);
    int32_t HandleAction(DoActionData* data) override;
};
