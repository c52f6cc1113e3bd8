// The Dravex fights' action lists (a list of a parameter block sent in place, read only within
// the block it lies in) and object positions. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace dravexactions {

// Sends the GLActionArgs list at `offset` of `block` (its size word first); a list reaching
// outside the block sends nothing and writes a line on the boss channel naming `who`.
void SendBlockActions(const void* block, uint32_t offset, const char* who);
// The object's position; the origin for no object.
BXVector3 PosOf(GameObjHandle object);

}  // namespace dravexactions
