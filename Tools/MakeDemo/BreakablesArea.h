// The breakables' yard (area Breakables, 18 x 40 m west of the props, start facing +Z). Crate1,
// a 1.5 m magenta crate 12 m ahead (a fixed body, stages of 30 and 20 hit points), takes the
// casts BlastPad1 (5 to 7 m ahead: radius 2, damage 30) and BlastPad2 (8 to 9 m ahead: damage
// 20) start round the marker CrateCentre at its middle. The first cast ends its first stage: the
// crate cracks (bright yellow splinters) and throws four yellow splinter chunks (copies of the
// chunk template ChunkT: a 1.2 kHz click on impact, a 6 s life, settled or removed after 3 s);
// the second explodes it, the crate goes and its dark grey wreck CrateWreck stays. Leftover, an
// interactive object 3 m east and 3 m ahead, removes itself at once.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace breakablesarea {

// Where the yard's pieces stand, from the area's start (metres east, up and ahead).
constexpr float kCrateAhead = 12.0f;
constexpr float kPad1Z0 = 5.0f, kPad1Z1 = 7.0f, kPad2Z0 = 8.0f, kPad2Z1 = 9.0f;
constexpr float kLeftoverEast = 3.0f, kLeftoverAhead = 3.0f;
constexpr uint32_t kStage1HitPoints = 30, kStage2HitPoints = 20;
constexpr uint32_t kPad1Damage = 30, kPad2Damage = 20;
constexpr float kBlastRadius = 2.0f;
// The chunks: their life and the time after which they settle or go.
constexpr float kChunkLifetime = 6.0f, kChunkSettleAfter = 3.0f;
// The crate's body mass: infinite, a fixed body.
constexpr float kCrateMass = std::numeric_limits<float>::infinity();

// The yard's ground.
void AddBreakablesGround(tools::ColMapData& map);
// The crate, its wreck and chunk templates, the chunk set-up and manager, the pads, Leftover.
void AddBreakablesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace breakablesarea
