// The game ROM's CEO boss arena (area CEOArena): a flat floor on the nav mesh and a small low
// walled room (5 m by 6 m) round the start, in which the boss CEO stands 3 m ahead facing the
// start (its dashes meet the walls, so it stays at hand), inactive until the zone 0.5 to 0.8 m
// ahead sends the boss activation; its three afterimage copies' model; and a second zone
// (CEOEvadeOff, the room's south-east corner, off the way in) that turns its evades off. The
// boss is the hero's model 1.5 times larger in charcoal, with its two bones, a mover bone and one
// clip a list entry it plays (cues CEOAnim<entry>); the afterimage is the same body in pale blue.
#pragma once

#include <array>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace ceoarena {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 3.0f;
constexpr float kActivateZ0 = 0.5f, kActivateZ1 = 0.8f;
// CEOEvadeOff: the room's south-east corner, off the way in.
constexpr float kEvadeOffX0 = 1.2f, kEvadeOffX1 = 2.4f, kEvadeOffZ0 = -1.4f, kEvadeOffZ1 = 1.8f;
// The room round the start and the boss, small enough that it never gets away: its inner half
// width, south and north sides; walls 0.5 m thick and 1.5 m high (the cameras see over them, the
// dash rays meet them).
constexpr float kRoomHalfWidth = 2.5f, kRoomSouthZ = -1.5f, kRoomNorthZ = 4.5f, kRoomWall = 0.5f, kRoomWallHeight = 1.5f;
constexpr float kScale = 1.5f;
constexpr float kWalkSpeed = 1.6f;
constexpr float kDashMetres = 6.0f;

// The room's walls (x0, z0, x1, z1 relative to the area's start), for the floor and the nav mesh.
std::vector<std::array<float, 4>> RoomWalls();

void AddCEOArenaYard(tools::ColMapData& map);
// The fight block and the grunt table.
void AddCEOArenaBlocks(std::vector<tools::PakParamEntry>& entries);
void AddCEOArenaObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

struct CEOPatches {
    tools::HeroModelPatches look, ghost, clips;
};
CEOPatches WriteCEOModel(tools::PakWriter& w);
void WriteCEOModelStreamed(tools::PakWriter& w, const CEOPatches& patches);

}  // namespace ceoarena
