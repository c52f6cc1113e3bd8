// The arena's ground drawn from the collision map's recorded boxes.
#include "Tools/MakeDemo/ArenaGround.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace arenaground {

namespace {

// A box is floor when its top is at most this high.
constexpr float kFloorTop = 0.001f;

bool Drawn(const tools::ColMapData& map, const tools::ColMapBox& b) {
    if (b.material >= map.materials.size()) return false;
    return (map.materials[b.material].mask & ~(kCameraOnlyMask | kFenceMask)) != 0;
}

// The ground round the courtyard (the earlier demos' areas and the ways between them).
constexpr float kCommonGround[4] = {-40.0f, 60.0f, -30.0f, 80.0f};
// A fence's thickness (outside the rim), and its reach below and above the floor.
constexpr float kFenceThickness = 0.5f;
constexpr float kFenceBelow = 5.0f;
constexpr float kFenceTop = 60.0f;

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

size_t AddAreaFences(tools::ColMapData& map) {
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("AreaFence"), uint16_t(map.materials.size() + 1), 0,
                                                  kFenceMask, 0.0f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    size_t added = 0;
    auto fence = [&](float minX, float maxX, float minZ, float maxZ) {
        const float t = kFenceThickness, lo = -kFenceBelow, hi = kFenceTop;
        // Four walls and a lid: chained web climbs rise without end, and a hero above the walls
        // would drift over them.
        const float walls[5][6] = {{minX - t, lo, minZ - t, maxX + t, hi, minZ},
                                   {minX - t, lo, maxZ, maxX + t, hi, maxZ + t},
                                   {minX - t, lo, minZ, minX, hi, maxZ},
                                   {maxX, lo, minZ, maxX + t, hi, maxZ},
                                   {minX - t, hi, minZ - t, maxX + t, hi + t, maxZ + t}};
        for (const float* w : walls) {
            tools::AddColMapBox(map, w, w + 3, material);
            ++added;
        }
    };
    const float* g = kCommonGround;
    fence(g[0], g[1], g[2], g[3]);
    for (const arena::Area& a : arena::Areas()) {
        if (a.minX >= g[0] && a.maxX <= g[1] && a.minZ >= g[2] && a.maxZ <= g[3]) continue;
        fence(a.minX, a.maxX, a.minZ, a.maxZ);
    }
    return added;
}

void AddFallOutGround(tools::ColMapData& map) {
    const arena::Area& a = arena::RequireArea("FallOut");
    map.materials.push_back(
        tools::ColMapMaterial{tools::PakCrc("FallOutGround"), uint16_t(map.materials.size() + 1), 0, 0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t ground = uint32_t(map.materials.size() - 1);
    const float pit0 = a.startZ + kFallPitAhead, pit1 = pit0 + kFallPitLength;
    const float nearLo[3] = {a.minX, -0.5f, a.minZ}, nearHi[3] = {a.maxX, 0.0f, pit0};
    const float farLo[3] = {a.minX, -0.5f, pit1}, farHi[3] = {a.maxX, 0.0f, a.maxZ};
    tools::AddColMapBox(map, nearLo, nearHi, ground);
    tools::AddColMapBox(map, farLo, farHi, ground);
}

float KillHeight(const tools::ColMapData& map) {
    float lowest = 0.0f;
    bool any = false;
    for (const tools::ColMapBox& b : map.boxes) {
        if (!Drawn(map, b)) continue;
        lowest = any ? std::min(lowest, b.hi[1]) : b.hi[1];
        any = true;
    }
    return lowest - kKillDepth;
}

}  // namespace arenaground
