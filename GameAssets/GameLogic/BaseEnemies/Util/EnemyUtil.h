// Operations enemies share, each for the calling object (the own-object handle): switching the
// distance-driven update frequency of an enemy's logic (and animation) on and off.
#pragma once

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"

namespace EnemyUtil {

// Whether the object is a hostile enemy for an enemy hostile to `classCount` classes: never with
// an empty list, never for an object outside the enemies' group (14); else when the object
// answers kMsg_QueryEnemyClass with class 12 (the list's entries themselves are not compared).
bool IsMyEnemy(GameObjHandle object, uint32_t classCount);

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
