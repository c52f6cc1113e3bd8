// Object helpers over the object facade: placement that never hands the engine a degenerate
// orientation, positions of an object or one of its bones, distance tests and opacity of a
// whole object hierarchy. A bone index of 255 means the object itself.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

namespace GOUtil {

constexpr uint32_t kNoBone = 255;

// True when `up` and `forward` can define an orientation: neither too short nor nearly parallel.
bool CanOrient(const BUVector3& up, const BUVector3& forward);
// Places the object; the two directions are passed on only when both are given and can orient
// it (when either is missing both go as given), else only the position changes.
void SafeSetPos(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                const BUVector3* pos);
void SafeSetPosAt(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                  const BUVector3* pos);
// World axes and position of the object (bone 255) or of one of its bones; outputs may be null.
void SafeBoneGetWorldPos(GameObjHandle obj, GetObjParams* query, uint32_t bone, BUVector3* axisA, BUVector3* axisB,
                         BUVector3* axisC, BUVector3* pos);
// True when the two positions are at most `distance` apart (heights ignored on request).
bool CheckDistanceCloserThanValue(GameObjHandle a, GetObjParams* queryA, GameObjHandle b, GetObjParams* queryB,
                                  float distance, bool ignoreHeight, uint32_t boneA = kNoBone,
                                  uint32_t boneB = kNoBone);
// The distance test itself on two positions.
bool PositionsCloserThanValue(BUVector3 a, BUVector3 b, float distance, bool ignoreHeight);
// Opacity of the object and every object below it.
void SetObjectOpacityRecursive(GameObjHandle obj, float opacity, GetObjParams* query = nullptr);

}  // namespace GOUtil
