// The 3150 hero's ghosts demo.
#include "Tools/MakeDemo/HeroGhostArea.h"

#include <string>

#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/HeroCombatArea.h"

namespace heroghostarea {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The blue man-sized block of the guidance yard's costumes' ghost slot: the decoy's and ghosts' look.
constexpr const char* kGhostMesh = "MannequinBlue";
constexpr const char* kGhostSkeleton = "GuidanceSkeleton";
// The combat ghost's dash: 0.4 s, 6 m straight ahead without a target.
constexpr float kDashDuration = 0.4f, kDashLength = 6.0f;

const arena::Area& ThisArea() { return arena::RequireArea("HeroGhost"); }

// A zone trigger posting messages to named objects when the hero enters `zone`.
tools::PakGameObj OnEntry(const std::string& name, const char* zone, std::vector<tools::TriggerMessage> messages, float z) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Zone;
    t.param = tools::PakCrc(zone);
    t.enterMessages = std::move(messages);
    return arena::AreaLogic(name, ThisArea(), "DemoTrigger", t.Bytes(), z);
}

// A key trigger, disarmed at load, starting a strike node of the hero on each press.
tools::PakGameObj StrikeKey(const char* name, uint32_t node) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Key;
    t.param = kStrikeButtonIndex;
    t.activeAtLoad = false;
    t.enterMessages = {{tools::PakCrc("Hero"), GameMessages::kMsg_DemoGhostStrike, {node}}};
    return arena::AreaLogic(name, ThisArea(), "DemoTrigger", t.Bytes(), 0.0f);
}

// A template on the blue block 3 m under the start, found by the hero by its CRC.
tools::PakGameObj Template(const char* name, uint32_t crc, const char* className, const std::vector<uint8_t>& block) {
    tools::PakGameObj o = arena::WithLogic(arena::PlacedModel(ThisArea(), name, kGhostMesh, 0.0f, -3.0f, 0.0f), className, block);
    for (auto& word : o.recordWords) {
        if (word.first == 80) word.second = tools::PakCrc(kGhostSkeleton);
    }
    o.crc = crc;
    return o;
}

}  // namespace

void AddHeroGhostGround(tools::ColMapData& map) {
    const arena::Area& a = ThisArea();
    const uint32_t ground = arena::YardMaterial(map, "HeroGhostGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddHeroGhostObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = ThisArea();
    for (const char* name : {"VK3150Ghost", "VK3150_CombatGhost"}) classes.push_back(tools::LogicResource(name));
    for (const Dummy& d : kDummies) {
        tools::PakGameObj o = herocombatarea::CombatDummyAt(d.name, a.startX + d.east, 0.0f, a.startZ + d.ahead, kDummyHealth);
        tools::ParamBlockBuilder block(20);
        block.U32(12, kDummyHealth);
        block.U32(16, d.enemyClass);
        o.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(block.Bytes())};
        objects.push_back(o);
    }
    // The main ability's reward and a full main bar, handed over on the way in (only this demo's
    // hero has them); the strike button armed.
    const uint32_t keyA = tools::PakCrc(kStrikeKeyA);
    objects.push_back(arena::Centred(arena::CrossZone("GhostPad", a, kGhostPadZ0, kGhostPadZ1)));
    objects.push_back(OnEntry("GhostPadTrigger", "GhostPad",
                              {{tools::PakCrc("ChallengeManager"), GameMessages::kMsg_SetRewarded, {kMainAbilityReward, 1}},
                               {tools::PakCrc("SpecialAbilities"), GameMessages::kMsg_AddSpecialEnergy, {kMainBarFill}},
                               {keyA, GameMessages::kMsg_Activate, {}}},
                              kGhostPadZ1));
    // The strike button (the d-pad's horizontal axis): three ghosts (node 80); past DashPad the
    // hero's own dash (node 40) instead.
    objects.push_back(StrikeKey(kStrikeKeyA, 80));
    const uint32_t keyB = tools::PakCrc(kStrikeKeyB);
    objects.push_back(arena::Centred(arena::CrossZone("DashPad", a, kDashPadZ0, kDashPadZ1)));
    objects.push_back(OnEntry("DashPadTrigger", "DashPad",
                              {{keyA, GameMessages::kMsg_Deactivate, {}}, {keyB, GameMessages::kMsg_Activate, {}}}, kDashPadZ1));
    objects.push_back(StrikeKey(kStrikeKeyB, 40));
    // The templates: the decoy (no effects of its own) and the combat ghost with its dash.
    objects.push_back(Template("HeroDecoy", VK3150::kDecoyTemplate, "VK3150Ghost", tools::ParamBlockBuilder(0x28).Bytes()));
    tools::ParamBlockBuilder ghost(0x304);
    ghost.F32(0x3C, 20.0f);
    ghost.F32(0x9C, 0.25f);
    ghost.F32(0xA4, 1.0f);
    ghost.U32(0x2F0, kNone);
    ghost.F32(VK3150::kParam_DashDuration, kDashDuration);
    ghost.F32(VK3150::kParam_DashLength, kDashLength);
    objects.push_back(Template("HeroCombatGhost", VK3150::kCombatGhostTemplate, "VK3150_CombatGhost", ghost.Bytes()));
}

void AddHeroGhostTuning(std::vector<std::pair<uint32_t, float>>& floats) {
    // The hero keeps its own pace while the world slows to 0.3; the dash lasts 0.4 s.
    floats.push_back({VK3150::kParam_HeroTimeScale, 1.0f});
    floats.push_back({VK3150::kParam_WorldTimeScale, 0.3f});
    floats.push_back({VK3150::kParam_DashDuration, kDashDuration});
}

}  // namespace heroghostarea
