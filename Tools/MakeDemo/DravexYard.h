// The game ROM's boss yard (area DravexYard): a flat floor, the boss Dravex (DemoDravex) 30 m
// ahead of the start facing it, and its controller DravexCtrl, whose zone (4 to 6 m ahead,
// across the yard) starts the fight when the hero first walks in. The boss's look is the hero's
// model 1.8 times larger in dark red, with the bones its states find by CRC, a mover bone for
// its walks and runs, and one clip a set it plays (cues DravexAnim<set>).
#pragma once

#include <functional>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace dravexyard {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 30.0f;
constexpr float kZoneZ0 = 4.0f, kZoneZ1 = 6.0f;
constexpr float kScale = 1.8f;
constexpr float kWalkSpeed = 2.0f, kRunSpeed = 7.0f;
constexpr float kRegenSeconds = 3.5f, kRegenEventAt = 3.0f;
// The charge start's phase cue (set 28), and the finishing shot's flash cue on the boss's skeleton.
constexpr float kChargeCueAt = 0.5f;
constexpr float kFlashSeconds = 1.5f;
constexpr const char* kFlashCue = "DravexFlashCue";

void AddDravexYard(tools::ColMapData& map);
// The boss's tuning block (0x0DD8A0E1) and its grunt tables.
void AddDravexBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The boss object of a class (its look, cues, body capsule and charge sphere) z metres ahead of
// an area's start, facing it; a DemoDravex fights by the tuning block `tuningCRC` when one is
// named; `lists` adds a variant's fields to its object block.
using BlockLists = std::function<void(tools::ParamBlockBuilder&)>;
tools::PakGameObj BossObject(const char* name, const arena::Area& a, const char* className, float z,
                             uint32_t tuningCRC = 0xFFFFFFFFu, const BlockLists& lists = {});

// The look and its clips; the streamed parts through WriteDravexModelStreamed.
struct DravexPatches {
    tools::HeroModelPatches look, clips;
    arena::MeshPatches meshes;
};
DravexPatches WriteDravexModel(tools::PakWriter& w);
void WriteDravexModelStreamed(tools::PakWriter& w, const DravexPatches& patches);

}  // namespace dravexyard
