// Small lookups the tentacle classes and their manager share.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"

namespace tentacle {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kParamBlockType = 21, kAnimType = 23, kTreeType = 24;
constexpr uint32_t kObjType = 257, k3dObjType = 258, kEmitterType = 259, kAnyType = 264;

// The object of `type` named `crc` (-1 for a CRC of -1 or none found).
GameObjHandle Find(uint32_t type, uint32_t crc);
// The data of the parameter block (resource type 21) named `crc`, its size word first; null when
// there is none.
const void* FindBlock(uint32_t crc);
// The data of the parameter block of resource `r` (-1: none).
const void* BlockOf(uint32_t r);
// An element of a name-CRC list of level data: an argument block whose CRC follows its 12-byte
// header.
struct CrcElement {
    uint32_t auiHeader[3];
    uint32_t uiCRC;
};
static_assert(sizeof(CrcElement) == 16);
// The number of CRCs of the list at `offset` (0 when it does not lie inside the block).
inline uint32_t CrcCount(const trigger::Block& block, uint32_t offset) { return block.Count<CrcElement>(offset); }
// CRC i of that list (-1 past its end).
inline uint32_t CrcAt(const trigger::Block& block, uint32_t offset, uint32_t i) {
    CrcElement e{};
    const auto* a = block.Array<CrcElement>(offset);
    return a != nullptr && a->GetElement(i, e) ? e.uiCRC : kNone;
}
// A handle that names a living object.
bool Alive(GameObjHandle h);
}  // namespace tentacle
