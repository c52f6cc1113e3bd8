// The hit a prop posts to the hero touching it: flags 0x12, the prop as attacker, no source, the
// contact point as origin and the prop's right axis as direction, negated on an odd random draw.
#pragma once

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"

struct SetAllObjColPrimData;

namespace prophit {

// Completes `hit` (type, subtype, force, parameter and damage already set), posts it to `hero`
// and writes the `props` line "<prop> contact hit <damage>".
void PostContactHit(HitData hit, GameObjHandle hero, const BUVector3& point);

// Applies `record` to the calling prop's primitives named by the CRC list at `listOffset` of its
// block (names not found skipped), or to every primitive when the list is empty. A flag word a
// primitive holds with bit 31 set is taken over into the record, which keeps it for the
// primitives after it unless they have their own, as the level data were made for.
void ApplyToPrims(const void* block, uint32_t listOffset, SetAllObjColPrimData& record);

}  // namespace prophit
