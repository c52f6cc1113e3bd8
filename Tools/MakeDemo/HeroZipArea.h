// The game ROM's zip yard (area HeroZip): its ground, the posts ZipPost1 (ahead) and ZipPost2
// (to the left), each 8 m and topped by a perchable web-zip node, the low wall ZipWall with a
// landing node between them straight ahead, the 2.5 m ledge beyond and the crate PerchCrate with
// its perch node 4 m beyond the ledge's far edge; and the hero's tuning words of the zip and the
// perch.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace herozip {

// Relative to the area's start (x across, z ahead).
constexpr float kPostHalf = 0.4f, kPostHeight = 8.0f, kPost1Z = 10.0f, kPost2X = -3.0f, kPost2Z = 18.0f;
constexpr float kWallX = 0.0f, kWallZ = 16.0f, kWallHalfX = 1.0f, kWallHalfZ = 0.5f, kWallHeight = 1.5f;
constexpr float kLedgeX0 = -3.0f, kLedgeX1 = 3.0f, kLedgeZ0 = 26.0f, kLedgeZ1 = 44.0f, kLedgeHeight = 2.5f;
constexpr float kCrateX = kWallX, kCrateZ = kLedgeZ1 + 4.0f, kCrateHalf = 0.6f, kCrateHeight = 1.2f;
// The nodes sit on the tops they stand for (the perch point is found by a probe down from the
// perch height; a node inside its box would hide it from the auto-lock's line of sight).
constexpr float kNodeInset = 0.0f;
constexpr float kPerchHeight = 0.3f, kCatchRadius = 1.0f;

void AddHeroZipYard(tools::ColMapData& map);
void AddHeroZipObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The hero block's words for the zip and the perch (byte offset, value).
const std::vector<std::pair<uint32_t, float>>& HeroZipTuning();

}  // namespace herozip
