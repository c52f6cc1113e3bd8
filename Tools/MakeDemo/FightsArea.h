// The fight furniture's yard (area Fights, 24 x 50 m, start facing +Z). GooSpot, a reusable
// puddle of goo 1.5 m in radius 10 m ahead, snares the hero who walks onto it once it has been
// in view for 0.75 s: a copy of GooCocoon, a saturated green sheath nothing else in the yard
// shows, wraps him, the goo eats 2 health every 0.5 s, and mashing A frees him; the spot is
// ready again 3 s after the release. BellTarget, a post 3 m east and 14 m ahead that a web shot
// can aim at once BellOn has enabled it (1 s into the level), rings FightsBellCue when hit.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace tools {
struct ColMapData;
}

namespace fightsarea {

// Where the yard's pieces stand, from the area's start (metres east and ahead).
constexpr float kSpotAhead = 10.0f;
constexpr float kBellEast = 3.0f, kBellAhead = 14.0f;
// The spot's radius, the goo's damage and its interval.
constexpr float kSpotRadius = 1.5f;
constexpr uint32_t kGooDamage = 2;
constexpr float kGooTick = 0.5f;
// The cocoon's colour (RGBA): g > 160, r and b < 100.
constexpr uint32_t kCocoonColour = 0x28E038FFu;
// The bell target is enabled this long into the level.
constexpr float kBellOnAfter = 1.0f;

// The goo spot's tuning, the parameter block its geometry carries: the cocoon template's name,
// the cocoon's wrap, struggle and release animations and the hero's caught, struggle and
// break-free animations; no other animations.
std::vector<uint8_t> GooTuningBlock();
// The goo spot's level block (reusable, the mash meter, damage over time), for every goo spot.
std::vector<uint8_t> GooSpotBlock();

// The ground: flat at height 0 over the whole area.
void AddFightsGround(tools::ColMapData& map);
// The spot, its cocoon template, the bell target, its trigger and its cue.
void AddFightsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The spot's, the cocoon's and the bell's meshes, the cocoon's skeleton, clips, cues and tree and
// the hero's goo cues, written before the package's objects; the meshes' and clips' data follow in
// the streamed part.
using FightsPatches = arena::AnimatedModelPatches;
FightsPatches WriteFightsModels(tools::PakWriter& w);
void WriteFightsModelsStreamed(tools::PakWriter& w, const FightsPatches& patches);

}  // namespace fightsarea
