// The game ROM's ledge yard (area HeroLedge): its ground, the beam LedgeBeam 4 m up between two
// pillars along the way, the ledge-run spline BeamLedge on the beam's top line (open, leaving
// allowed at both ends, dropping off allowed) and the perchable web-zip node BeamZipNode on the
// beam near its start.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace heroledge {

// Relative to the area's start (x across, z ahead): the beam 0.3 m wide and 8 m long, its top
// 4 m up, 0.3 m thick; each pillar 0.3 m square under one end; the zip node on the beam's top
// 0.25 m in from its start.
constexpr float kBeamStart = 8.0f, kBeamLength = 8.0f, kBeamHalfWidth = 0.15f, kBeamTop = 4.0f, kBeamThickness = 0.3f;
constexpr float kPillarDepth = 0.3f;
constexpr float kZipNodeIn = 0.25f, kZipPerchHeight = 0.3f, kZipCatchRadius = 1.0f;

// Adds the yard's ground, the beam and its pillars to the level's collision map.
void AddHeroLedgeYard(tools::ColMapData& map);
// The beam's spline, its LedgeRunSpline and the zip node.
void AddHeroLedgeObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace heroledge
