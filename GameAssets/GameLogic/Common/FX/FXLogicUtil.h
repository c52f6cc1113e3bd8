// Small helpers the effect objects share: the frame and object names of their log lines, times
// read from level data, the action word of a trigger action and the copy test.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

struct DoActionData;
namespace camparams {
class Reader;
}

namespace fxlogic {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kAnyType = 264;

// The engine's frame count (0 without an engine).
uint32_t Frame();
// An object's name for log lines: its name CRC's name, for a run-time copy its source's.
LogNames::Text NameOf(GameObjHandle object);
// A time in seconds from level data; a value that is not finite counts as 0.
float Seconds(const camparams::Reader& block, uint32_t offset);
// The action word (the record's second word) of a trigger action; 0 when there is none.
uint32_t ActionOf(const DoActionData* data);
// A run-time copy: an object whose name CRC is -1.
bool IsCopy(GameObjHandle object);
// A float of level data that must be finite: otherwise one `fx` line "F<frame> <kind> <name>
// refused <field>" and `fallback` is answered.
float Finite(const camparams::Reader& block, uint32_t offset, float fallback, const char* kind, const char* field);
// A plain list of name CRCs: at `offset` a u16 offset counted from `offset` and a u16 count,
// then 4 bytes a CRC. The CRCs that lie inside the block, at most `max`, go into *crcs; their
// number.
uint32_t CrcList(const camparams::Reader& block, const void* data, uint32_t offset, uint32_t max, uint32_t* crcs);
// Plays an animation resource once on the calling object's cue (play flags, factor and speed
// 1, blend kind 3 with flags 5).
void PlayOwnCue(uint32_t cueCRC, uint32_t animation, uint32_t flags);

}  // namespace fxlogic
