// The props' yard (area Props, 20 x 60 m west of the common ground, start facing +Z): LiftPad
// (4 to 6 m ahead) starts Lift, a platform 3 m east and 8 m ahead that rises 4 m in 3 s and comes
// back after a second at each end, and plays LiftHum, the lift's 220 Hz hum, prepared when the
// level starts; SpikeBlock, a 1 m block 3 m west and 24 m ahead that hurts the hero by 10 on
// contact; GlowPanel, a wall panel 34 m ahead whose glow follows the hero's distance to
// GlowRef at its foot, set as its reference by GlowStart 0.1 s after the level's start;
// Drawbridge, a 3 x 6 m deck standing up on its hinge 20 m ahead, lowered ahead of the hero in
// 2 s when he enters BridgeZone (15 to 17 m ahead), then trembling where it lies.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace tools {
struct ColMapData;
}

namespace props {

// Where the yard's pieces stand, from the area's start (metres east, up and ahead).
constexpr float kPadZ0 = 4.0f, kPadZ1 = 6.0f;
constexpr float kLiftEast = 3.0f, kLiftAhead = 8.0f, kLiftRise = 4.0f;
constexpr float kLiftTravel = 3.0f, kLiftAccel = 1.0f, kLiftWait = 1.0f;
constexpr float kSpikeEast = -3.0f, kSpikeAhead = 24.0f;
constexpr uint32_t kSpikeDamage = 10;
constexpr float kPanelAhead = 34.0f, kPanelUp = 1.0f;
constexpr float kGlowRange = 6.0f, kGlowMin = 1.0f;
constexpr float kStartDelay = 0.1f;
constexpr float kBridgeAhead = 20.0f, kBridgeLength = 6.0f, kBridgeHalfWidth = 1.5f;
constexpr float kBridgeZoneZ0 = 15.0f, kBridgeZoneZ1 = 17.0f;
constexpr float kBridgeLowerSeconds = 2.0f, kBridgeShakeSeconds = 1.0f;

// The yard's ground.
void AddPropsGround(tools::ColMapData& map);
// The lift, its pad and hum, the glow panel and its reference.
void AddPropsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The drawbridge's skeleton, mesh, clips and cues (it plays them on the generic object tree); then
// their streamed data.
arena::AnimatedModelPatches WriteBridgeModel(tools::PakWriter& w);
void WriteBridgeModelStreamed(tools::PakWriter& w, const arena::AnimatedModelPatches& patches);

}  // namespace props
