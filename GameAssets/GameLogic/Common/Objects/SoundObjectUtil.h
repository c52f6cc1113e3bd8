// Helpers shared by the placed sound objects: cue look-up, the cue record they play with and
// the parameter-block reader.
#pragma once

#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

namespace soundobj {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kCueType = 12;
constexpr uint32_t kCurveType = 9;
constexpr uint32_t kZoneType = 262;
constexpr uint32_t kAnyType = 264;
constexpr uint32_t kPlainType = 257;
// Cue record flags: 0 plays in 3D on the object, kAttached keeps it attached to it.
constexpr uint32_t kFlags3D = 0;
constexpr uint32_t kFlagsAttached = 4;

// A resource of `type` named by `crc`; -1 for -1 or when none is found.
ResourceHandle FindResource(uint32_t type, uint32_t crc);
// Plays `cue` on `object` with the placed sounds' record (volume 1, bone 0); `notify` receives
// the cue's start and end. -1 when the cue is -1 or 0 or nothing plays.
AudioHandle PlayOn(GameObjHandle object, ResourceHandle cue, ResourceHandle curve, uint32_t flags, GameObjHandle notify);
// The audio manager's object, or the own object when there is none.
GameObjHandle AudioManagerOrSelf();
// Stops a cue (mode 0: at once, 3: with the cue's own release) and forgets it.
void Stop(AudioHandle& cue, uint32_t mode);
// The current frame, for log lines.
uint32_t Frame();
// The object's name for log lines.
LogNames::Text NameOf(GameObjHandle object);

}  // namespace soundobj
