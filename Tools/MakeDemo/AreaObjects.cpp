// The area demos' zones and logic objects.
#include "Tools/MakeDemo/AreaObjects.h"

#include <cstdio>
#include <cstdlib>

namespace arena {

tools::PakGameObj ZoneObject(const std::string& name, const Area& area, float minX, float maxX, float minZ, float maxZ,
                             float baseY, float height) {
    if (!Inside(area, minX, maxX, minZ, maxZ)) {
        std::fprintf(stderr, "MakeDemo: zone %s reaches out of its area %s\n", name.c_str(), area.name);
        std::abort();
    }
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    // A zone on the ground reaches a little below it: a hero standing there, whose height trembles
    // by millimetres, stays inside.
    if (baseY == 0.0f) {
        o.position[1] = -kZoneFloorDepth;
        height += kZoneFloorDepth;
    }
    o.zone.height = height;
    o.zone.points = {{minX, baseY, minZ}, {maxX, baseY, minZ}, {maxX, baseY, maxZ}, {minX, baseY, maxZ}};
    return o;
}

tools::PakGameObj CrossZone(const std::string& name, const Area& area, float z0, float z1, float baseY, float height) {
    return ZoneObject(name, area, area.minX, area.maxX, area.startZ + z0, area.startZ + z1, baseY, height);
}

tools::PakGameObj AreaLogic(const std::string& name, const Area& area, const std::string& className,
                            const std::vector<uint8_t>& block, float ahead, float east) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = area.startX + east;
    o.position[2] = area.startZ + ahead;
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

}  // namespace arena
