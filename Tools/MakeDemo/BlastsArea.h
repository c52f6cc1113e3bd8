// The area blasts demo (area Blasts, 20 x 30 m): the area damage manager, the marker
// BlastCentre 12 m ahead of the start, posts PostA, PostB and PostC 2, 4.5 and 7 m east of it,
// PostD west of it, its middle 7.6 m from it (a 0.2 m wide shape in the ring's last band: beyond
// its last growing cast, inside its full radius);
// RingPad (3 to 5 m ahead) starts a growing ring of radius 8 round BlastCentre, PulsePad (20 to
// 22 m ahead) a single cast of radius 1.5 round PostC (its marker PulseCentre).
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace blasts {

// The area damage manager's object name CRC (fixed; not the CRC of a spelling of ours).
constexpr uint32_t kAoeManagerCRC = 0x10EE7642u;
// Places along the way, from the area's start (x east, z ahead).
constexpr float kCentreZ = 12.0f;
constexpr float kPostEast[3] = {2.0f, 4.5f, 7.0f};
// PostD's middle is 0.5 m up: 7.5838 m west puts it 7.6 m from BlastCentre (a hair beyond, so that
// the falloff's rounding up of 1 - 7.6 / 8 in floats gives the 1 point of the exact sum).
constexpr float kPostDWest = 7.5838f, kPostDWidth = 0.2f;
constexpr float kRingPadZ0 = 3.0f, kRingPadZ1 = 5.0f;
constexpr float kPulsePadZ0 = 20.0f, kPulsePadZ1 = 22.0f;
// The ring: start radius 1, radius 8 over 1 s, type 2, damage 10 at the edge to 30 at the centre.
constexpr float kRingStart = 1.0f, kRingRadius = 8.0f, kRingSeconds = 1.0f;
constexpr uint32_t kRingMin = 10, kRingMax = 30;
// The pulse: radius 1.5, one cast, damage 5.
constexpr float kPulseRadius = 1.5f;
constexpr uint32_t kPulseDamage = 5;

// kAction_ExecuteAoe to the area damage manager: a cast of `def` centred on the object `centreCRC`.
tools::ParamBlockBuilder::Action ExecuteAoe(uint32_t centreCRC, const HitDefinition& def);

void AddBlastsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace blasts
