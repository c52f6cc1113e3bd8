// Objects the area demos of the game ROM place in their areas: zones kept inside their area and
// logic objects placed from the area's start point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace arena {

// How far a zone on the ground reaches below it.
constexpr float kZoneFloorDepth = 0.25f;

// A zone over a rectangle of the ground from `baseY` up `height` metres; a rectangle reaching
// out of its area writes one line to stderr and aborts.
tools::PakGameObj ZoneObject(const std::string& name, const Area& area, float minX, float maxX, float minZ, float maxZ,
                             float baseY = 0.0f, float height = 2.5f);

// A zone across the whole width of the area from z0 to z1 metres ahead of its start.
tools::PakGameObj CrossZone(const std::string& name, const Area& area, float z0, float z1, float baseY = 0.0f,
                            float height = 2.5f);

// A logic object of a class at `east` and `ahead` metres from the area's start, with its
// parameter block when one is given.
tools::PakGameObj AreaLogic(const std::string& name, const Area& area, const std::string& className,
                            const std::vector<uint8_t>& block, float ahead, float east = 0.0f);

}  // namespace arena
