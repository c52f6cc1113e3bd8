// The game ROM's crawl yard.
#include "Tools/MakeDemo/HeroCrawlArea.h"

#include "Tools/MakeDemo/ArenaAreas.h"

namespace herocrawl {

namespace {

uint32_t Material(tools::ColMapData& map, const char* name, uint32_t mask) {
    map.materials.push_back(
        tools::ColMapMaterial{tools::PakCrc(name), uint16_t(map.materials.size() + 1), 0, mask, 0.6f, 0.0f, 0.0f});
    return uint32_t(map.materials.size() - 1);
}

}  // namespace

void AddHeroCrawlYard(tools::ColMapData& map) {
    const arena::Area* yard = arena::FindArea("HeroCrawl");
    if (yard == nullptr) return;
    const float x0 = yard->startX, z0 = yard->startZ;
    auto box = [&map](uint32_t material, float xa, float ya, float za, float xb, float yb, float zb) {
        const float lo[3] = {xa, ya, za}, hi[3] = {xb, yb, zb};
        tools::AddColMapBox(map, lo, hi, material);
    };
    const uint32_t ground = Material(map, "HeroCrawlGround", kGroundMask);
    box(ground, yard->minX, -0.5f, yard->minZ, yard->maxX, 0.0f, yard->maxZ);
    // CrawlWall: every face crawlable but the top, which is the roof (a floor to stand on). The
    // roof is a thin box of its own on the wall's top.
    const uint32_t face = Material(map, "CrawlWallFace", kWallFaceMask);
    const uint32_t roof = Material(map, "CrawlWallRoof", kRoofMask);
    box(face, x0 - kWallHalfWidth, 0.0f, z0 + kWallStart, x0 + kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart + kWallDepth);
    box(roof, x0 - kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart, x0 + kWallHalfWidth, kWallHeight,
        z0 + kWallStart + kWallDepth);
    // CrawlDuct: its crawl floor (reaching out of the mouth), two side walls and a ceiling.
    const uint32_t floor = Material(map, "CrawlDuctFloor", kDuctFloorMask);
    const uint32_t walls = Material(map, "CrawlDuctWall", kDuctWallMask);
    const float mx = x0 + kDuctMouthX, ex = mx + kDuctLength, dz0 = z0 + kDuctZ0, dz1 = dz0 + kDuctSize;
    box(floor, mx - kDuctApron, 0.0f, dz0 - 1.0f, ex, kDuctFloor, dz1 + 1.0f);
    box(walls, mx, 0.0f, dz0 - 0.3f, ex, kDuctFloor + kDuctSize + 0.3f, dz0);
    box(walls, mx, 0.0f, dz1, ex, kDuctFloor + kDuctSize + 0.3f, dz1 + 0.3f);
    box(walls, mx, kDuctFloor + kDuctSize, dz0, ex, kDuctFloor + kDuctSize + 0.3f, dz1);
}

void AddHeroCrawlObjects(std::vector<tools::PakGameObj>&, std::vector<tools::PakResource>&) {}

}  // namespace herocrawl
