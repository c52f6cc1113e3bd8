// The arena's areas: the playable level (package 10) is laid out in named areas, one per demo,
// so that the zones of one demo never reach into another's. Each area has a rectangle on the
// ground (x and z, metres), the point where the hero starts when an input script names the
// area ("# start AREA"), and the input script of the demo that lives there. The game ROM
// writer places one start-point object per area, named after it; `logicsandbox --areas` and
// the game ROM's README print the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arena {

struct Area {
    const char* name;
    float minX, maxX, minZ, maxZ;  // the rectangle on the ground
    float startX, startZ;          // where the hero starts, facing +Z
    const char* script;            // the demo's input script (Tools/MakeDemo/Input/<script>.txt)
    const char* demo;              // what the demo shows
    // Made for the hero class. A no-op: every area plays the one hero, VK3150 (object Hero);
    // the flag is kept so that area rows written with it still compile, and nothing reads it.
    bool heroClass = false;
    // The package whose level the area lies in: 10 (universe 0's root) or 11 (universe 1's).
    uint32_t package = 10;
};

// The area the hero starts in when a script names none.
constexpr const char* kDefaultArea = "Start";

// Every area, the default one first.
const std::vector<Area>& Areas();

// The area of that name; null when there is none.
const Area* FindArea(const std::string& name);

// The area of that name for the demo writers, whose data cannot be made without it: a missing
// area writes one line to stderr and aborts.
const Area& RequireArea(const std::string& name);

// The first area whose package is not among the ROM's (null when all are there).
const Area* AreaOutsidePackages(const std::vector<uint32_t>& packages);

// True when the rectangle lies inside the area (edges may touch).
bool Inside(const Area& area, float minX, float maxX, float minZ, float maxZ);

// The table as text, one line per area under a heading (with its package), then "areas: N".
std::string AreaTableText();

}  // namespace arena
