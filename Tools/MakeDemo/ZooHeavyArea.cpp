// The enemy zoo's heavy yard.
#include "Tools/MakeDemo/ZooHeavyArea.h"

#include <string>

#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zooheavy {

namespace {

// Every query bit but the web's reach and the crawlable ones (the zoo's floors).
constexpr uint32_t kLedgeMask = 0xF7D7FFFFu;
constexpr float kLedgeHeight = 2.0f;
// Offsets from the area's start: the ledge covers 3 to 6 m east and 9 to 13 m ahead, which leaves
// the Crasher's line at 0 m east clear.
constexpr float kLedgeEast = 3.0f, kLedgeWidth = 3.0f, kLedgeFrom = 9.0f, kLedgeTo = 13.0f;

const std::vector<zoo::ZooYard>& Yards() {
    static const std::vector<zoo::ZooYard> yards = {
        {"ZooHeavy", "EnemyCrasher", {{"ZooCrasher", 17, 0.0f}}, {10, 8, 9}, nullptr, nullptr, "EnemyHeavy"},
    };
    return yards;
}

}  // namespace

void AddHeavyYards(tools::ColMapData& map) {
    for (const zoo::ZooYard& y : Yards()) {
        zoo::AddYardFloor(map, y);
        const arena::Area& a = arena::RequireArea(y.area);
        // The ledge gets a material of its own, named after the area (ZooHeavyLedge), so its query
        // mask applies apart from the floor's.
        const uint32_t ledge = arena::YardMaterial(map, std::string(y.area) + "Ledge", kLedgeMask);
        // The box is given by two opposite corners, from floor level up to the ledge's height.
        arena::YardBox(map, ledge, a.startX + kLedgeEast, 0.0f, a.startZ + kLedgeFrom, a.startX + kLedgeEast + kLedgeWidth, kLedgeHeight,
                       a.startZ + kLedgeTo);
    }
}

void AddHeavyBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardBlock(entries, y);
}

void AddHeavyObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    // Added once, outside the loop, since every row shares this logic class.
    classes.push_back(tools::LogicResource("EnemyHeavy"));
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardObjects(objects, y);
}

}  // namespace zooheavy
