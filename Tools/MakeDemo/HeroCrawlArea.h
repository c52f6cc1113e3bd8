// The game ROM's crawl yard (area HeroCrawl): its ground, CrawlWall (a box whose faces the hero
// crawls on, its top a roof it stands on) and CrawlDuct (a duct along +X with a crawl floor),
// and the duct's confined-crawl objects.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace herocrawl {

// Relative to the area's start (x across, z ahead): CrawlWall 5 m wide, 6 m high, 3 m deep, its
// face 6 m ahead; CrawlDuct 1.2 m square inside, 12 m long, its mouth 22 m ahead on the hero's
// way, with a crawl floor that reaches 2.5 m out of the mouth; CrawlDuctMouth, the zone on that
// floor before the mouth. (The duct runs along the way, +Z: the area is 20 m wide, and a 12 m
// duct across it would leave its mouth off the straight way from the start.)
constexpr float kWallStart = 6.0f, kWallDepth = 3.0f, kWallHalfWidth = 2.5f, kWallHeight = 6.0f;
constexpr float kDuctMouth = 22.0f, kDuctLength = 12.0f, kDuctSize = 1.2f, kDuctFloor = 0.05f, kDuctApron = 2.5f;
// Material masks: the yard's ground, the wall's crawlable faces, the roof, the duct's crawl floor
// and its walls.
constexpr uint32_t kGroundMask = 0x02000101u, kWallFaceMask = 0x00280101u, kRoofMask = 0x00400101u;
constexpr uint32_t kDuctFloorMask = 0x00680101u, kDuctWallMask = 0x02000101u;

// Adds the yard's ground, the wall and the duct to the level's collision map.
void AddHeroCrawlYard(tools::ColMapData& map);

// The duct's spline carrying its ConfinedCrawl, and the zone trigger at its mouth.
void AddHeroCrawlObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace herocrawl
