// Small lookups the tentacle classes and their manager share.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

namespace tentacle {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kParamBlockType = 21, kAnimType = 23, kTreeType = 24;
constexpr uint32_t kObjType = 257, k3dObjType = 258, kEmitterType = 259, kAnyType = 264;

// The object of `type` named `crc` (-1 for a CRC of -1 or none found).
GameObjHandle Find(uint32_t type, uint32_t crc);
// A handle that names a living object.
bool Alive(GameObjHandle h);
}  // namespace tentacle
