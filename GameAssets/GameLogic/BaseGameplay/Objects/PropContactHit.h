// The hit a prop posts to the hero touching it: flags 0x12, the prop as attacker, no source, the
// contact point as origin and the prop's right axis as direction, negated on an odd random draw.
#pragma once

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"

namespace prophit {

// Completes `hit` (type, subtype, force, parameter and damage already set), posts it to `hero`
// and writes the `props` line "<prop> contact hit <damage>".
void PostContactHit(HitData hit, GameObjHandle hero, const BUVector3& point);

}  // namespace prophit
