// The arena's ground drawn from the collision map's recorded boxes.
#include "Tools/MakeDemo/ArenaGround.h"

#include <algorithm>
#include <string>

#include "Tools/MakeDemo/SceneDemo.h"

namespace arenaground {

namespace {

// A box is floor when its top is at most this high.
constexpr float kFloorTop = 0.001f;

bool Drawn(const tools::ColMapData& map, const tools::ColMapBox& b) {
    if (b.material >= map.materials.size()) return false;
    return (map.materials[b.material].mask & ~kCameraOnlyMask) != 0;
}

}  // namespace

size_t AddArenaGround(const tools::ColMapData& map, std::vector<tools::PakGameObj>& objects) {
    float lowest = 0.0f;
    for (const tools::ColMapBox& b : map.boxes) {
        if (Drawn(map, b)) lowest = std::min(lowest, b.lo[1]);
    }
    size_t added = 0;
    for (const tools::ColMapBox& b : map.boxes) {
        if (!Drawn(map, b)) continue;
        const bool floor = b.hi[1] <= kFloorTop;
        const float lo[3] = {b.lo[0], floor ? lowest : b.lo[1], b.lo[2]};
        objects.push_back(scenedemo::BoxModel("ArenaGround" + std::to_string(added),
                                              floor ? scenedemo::kArenaFloorMesh : scenedemo::kArenaBlockMesh, lo, b.hi));
        ++added;
    }
    return added;
}

}  // namespace arenaground
