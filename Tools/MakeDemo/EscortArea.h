// The escort yard (area Escort, 28 x 60 m, start facing +Z). CartTrack, a straight 30 m track
// 3 m east of the start from 5 m ahead, has five nodes (5, 11, 17, 29 and 35 m): the third an
// obstacle, the last the socket the cart plugs into at once. Cart rolls along it once the hero
// crosses CartPad (2 to 4 m); Fuse, 3 m west and 14 m ahead, clears the obstacle when he picks it
// up.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {
struct ColMapData;
}

namespace escortarea {

constexpr float kTrackEast = 3.0f;
constexpr float kTrackNodes[5] = {5.0f, 11.0f, 17.0f, 29.0f, 35.0f};
constexpr float kPadZ0 = 2.0f, kPadZ1 = 4.0f;
constexpr float kFuseEast = -3.0f, kFuseAhead = 14.0f, kFuseReach = 2.0f;
constexpr float kCartTopSpeed = 3.0f, kCartEnemyRadius = 4.0f;
constexpr uint32_t kCartHitPoints = 100;
// The node the fuse clears.
constexpr uint32_t kObstacleNode = 2;

// The ground: flat at height 0 over the whole area.
void AddEscortGround(tools::ColMapData& map);
// The track, the cart, its pad and the fuse.
void AddEscortArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace escortarea
