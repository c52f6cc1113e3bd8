// Helpers that give one object (and its direct children, one level deep) a time scale of its
// own, on the object and on its physics body.
#pragma once

#include "Engine/GameObj/GOGameObjHandle.h"

namespace TimeScaleUtil {
void SetTimeScaleOneObj(GameObjHandle obj, float scale, bool children);
void SetUnaffectedByEngineTimeScale(GameObjHandle obj, bool children);
void ResetTimeScaledObj(GameObjHandle obj, bool children);
}  // namespace TimeScaleUtil
