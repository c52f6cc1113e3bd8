// The game ROM's portal fight (area CEOPortal): a flat floor, the CEO boss 20 m ahead of the start
// facing it, its zone (2 to 4 m ahead, across the area) that activates it with its evades off and
// names its portal, the violet portal ring on one of two portal spots with the red laser beam
// above it, a pylon with the zip target 10 m up, four thin purple tendrils, the grab camera, the
// slumped replacement and the finishing object, the rocket bullet (pooled by the level's bullet
// manager) and the web-shot template. The boss is the hero's model 1.8 times larger in dark slate
// violet with its launcher, prompt and grab bones, one clip an entry of its list (cues CEOAnim<entry>).
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace ceoportal {

// Relative to the area's start (z ahead, x east).
constexpr float kBossZ = 20.0f;
constexpr float kZoneZ0 = 2.0f, kZoneZ1 = 4.0f;
constexpr float kPortalEast = 10.0f, kPortalZ = 22.0f;
constexpr float kShowZ0 = 21.0f, kShowZ1 = 23.0f;
constexpr float kPylonZ = 40.0f, kZipUp = 10.0f;
constexpr float kLaserUp = 3.0f;

void AddCEOPortalYard(tools::ColMapData& map);
// The fight block, the boss's own block's data and the grunt table (0x3DBA80B8).
void AddCEOPortalBlocks(std::vector<tools::PakParamEntry>& entries);
void AddCEOPortalObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The boss's clips and cues and the area's meshes; the streamed parts through
// WriteCEOPortalModelsStreamed.
// The CEO's body is one for both of its areas: the arena writes its look and its cues, with the
// bones the fight finds (launchers, prompt, seize, vortex, grab camera, afterimage) at the look's
// `scale` and, for the attack entries past the movement ones, the clips written here.
std::vector<tools::ModelBone> CEOFightBones(float scale);
std::vector<tools::AnimClip> CEOAttackClips();
std::string CEOAttackClip(uint32_t entry);

struct CEOPortalPatches {
    tools::HeroModelPatches clips;
    arena::MeshPatches meshes;
};
CEOPortalPatches WriteCEOPortalModels(tools::PakWriter& w);
void WriteCEOPortalModelsStreamed(tools::PakWriter& w, const CEOPortalPatches& patches);

}  // namespace ceoportal
