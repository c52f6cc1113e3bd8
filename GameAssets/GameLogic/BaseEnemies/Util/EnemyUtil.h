// Operations enemies share, each for the calling object (the own-object handle): switching the
// distance-driven update frequency of an enemy's logic (and animation) on and off.
#pragma once

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace EnemyUtil {

// Whether the object is a hostile enemy for an enemy hostile to `classCount` classes: never with
// an empty list, never for an object outside the enemies' group (14); else when the object
// answers kMsg_QueryEnemyClass with class 12 (the list's entries themselves are not compared).
bool IsMyEnemy(GameObjHandle object, uint32_t classCount);

// A ray from the own eye bone to the target's bone (255: the object's position) with the ray's
// masks and flags and radius; the target is visible unless the ray hits something else.
struct TargetVisibleParams {
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t auiMasks[5] = {0x02000001u, 0x02000001u, 0x20u, 0x100000u, 2u};
    uint32_t uiEyeBone = 255;
    uint32_t uiTargetBone = 255;
    float fRadius = 0.0f;
};
bool IsTargetVisible(const TargetVisibleParams& p);

struct LineOfSightParams {
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t uiTargetBone = 255;
    uint32_t uiEyeBone = 255;
    uint32_t uiWord = 0;
    float fRangeFactor = 0.0f;
    uint8_t ucAlways = 0;
    float fRange = 0.0f;  // compared with the squared distance
    float fRayRadius = 0.0f;
    float fNearRadius = 0.0f;
};
// The range and cone tests between the eye (its forward axis) and the target: skipped within the
// near radius; else the squared distance must stay below the range (times its factor when that
// is above 0) and the target within the cone forward . n >= 0.3.
bool InSightGate(const LineOfSightParams& p, const BXVector3& eye, const BXVector3& forward, const BXVector3& target);
// The gate, then the visibility ray; true at once with the always byte, false without a target.
bool CheckLineOfSight(const LineOfSightParams& p);

// The curves of the normal reduction for an object clipped at `clip` metres: visible 0.5 c,
// 0.75 c and c -> 0.03, 0.1 and 0.5 s; hidden 0.25 c, 0.35 c and 0.5 c -> 0.03, 0.2 and 0.5 s.
UpdateFrequencyParams ReducedCurves(float clip);
// Both curves at 0 s: every frame.
UpdateFrequencyParams FullRateCurves();

// The normal reduction on the own clip distance; an object whose clip distance was never set
// gets the enemies' fade (40) and clip (50) distances first. The animation is left as it is.
void EnableUpdateFrequency();
// Logic and animation run every frame.
void DisableUpdateFrequency();

}  // namespace EnemyUtil
