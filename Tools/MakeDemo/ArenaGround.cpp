// The arena's ground drawn from the collision map's recorded boxes.
#include "Tools/MakeDemo/ArenaGround.h"

#include <algorithm>
#include <cmath>
#include <utility>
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

// A floor's rectangle in x and z.
struct Rect {
    float x0, z0, x1, z1;
};

// The parts of r outside c: r whole when they do not overlap, else up to four strips (west and
// east over r's whole depth, south and north between them).
void Subtract(const Rect& r, const Rect& c, std::vector<Rect>& out) {
    if (c.x0 >= r.x1 || c.x1 <= r.x0 || c.z0 >= r.z1 || c.z1 <= r.z0) {
        out.push_back(r);
        return;
    }
    if (c.x0 > r.x0) out.push_back({r.x0, r.z0, c.x0, r.z1});
    if (c.x1 < r.x1) out.push_back({c.x1, r.z0, r.x1, r.z1});
    const float x0 = std::max(r.x0, c.x0), x1 = std::min(r.x1, c.x1);
    if (c.z0 > r.z0) out.push_back({x0, r.z0, x1, c.z0});
    if (c.z1 < r.z1) out.push_back({x0, c.z1, x1, r.z1});
}

}  // namespace

size_t AddArenaGround(const tools::ColMapData& map, float courtyardHalf, std::vector<tools::PakGameObj>& objects) {
    float lowest = 0.0f;
    for (const tools::ColMapBox& b : map.boxes) {
        if (Drawn(map, b)) lowest = std::min(lowest, b.lo[1]);
    }
    // Floors whose tops meet are drawn once: the smaller floor keeps its place and the larger is
    // cut around it, and no floor is drawn over the courtyard's own.
    std::vector<const tools::ColMapBox*> floors;
    for (const tools::ColMapBox& b : map.boxes) {
        if (Drawn(map, b) && b.hi[1] <= kFloorTop) floors.push_back(&b);
    }
    auto area = [](const tools::ColMapBox* b) { return (b->hi[0] - b->lo[0]) * (b->hi[2] - b->lo[2]); };
    std::stable_sort(floors.begin(), floors.end(), [&](const auto* a, const auto* b) { return area(a) < area(b); });
    std::vector<std::pair<Rect, float>> covered = {{{-courtyardHalf, -courtyardHalf, courtyardHalf, courtyardHalf}, 0.0f}};
    size_t added = 0;
    for (const tools::ColMapBox* b : floors) {
        std::vector<Rect> pieces = {{b->lo[0], b->lo[2], b->hi[0], b->hi[2]}};
        for (const auto& [c, top] : covered) {
            if (std::fabs(top - b->hi[1]) > 0.01f) continue;
            std::vector<Rect> left;
            for (const Rect& r : pieces) Subtract(r, c, left);
            pieces.swap(left);
        }
        for (const Rect& r : pieces) {
            const float lo[3] = {r.x0, lowest, r.z0}, hi[3] = {r.x1, b->hi[1], r.z1};
            objects.push_back(scenedemo::BoxModel("ArenaGround" + std::to_string(added), scenedemo::kArenaFloorMesh, lo, hi));
            ++added;
        }
        covered.push_back({{b->lo[0], b->lo[2], b->hi[0], b->hi[2]}, b->hi[1]});
    }
    for (const tools::ColMapBox& b : map.boxes) {
        if (!Drawn(map, b) || b.hi[1] <= kFloorTop) continue;
        objects.push_back(scenedemo::BoxModel("ArenaGround" + std::to_string(added), scenedemo::kArenaBlockMesh, b.lo, b.hi));
        ++added;
    }
    return added;
}

}  // namespace arenaground
