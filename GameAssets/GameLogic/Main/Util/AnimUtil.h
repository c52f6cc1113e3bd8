// Queries on animation cue resources: the duration and the move-bone displacement of the cue's
// first animation. The animation list lives in the calling thread's scratch work buffer. Any
// thread with a work buffer.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"

using ResourceHandle = uint32_t;

class AnimUtil {
public:
    // The first animation's duration; 0 for a cue without animations.
    static float GetFirstDuration(ResourceHandle cue);
    // The shortest duration among the cue's animations (a plain animation: its own); negative
    // when it holds none.
    static float GetShortestDuration(ResourceHandle cue);
    // The move bone's final position and rotation in the first animation; the facade's result,
    // 0 for a cue without animations.
    static uint32_t GetFirstMoveByAnimDisplacement(ResourceHandle cue, BXVector3* position, BXVector4* rotation);
};
