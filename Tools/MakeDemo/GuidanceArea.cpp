// The level's guidance demo.
#include "Tools/MakeDemo/GuidanceArea.h"

#include <string>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace guidance {

namespace {

constexpr float kHurtZ0 = 8.0f, kHurtZ1 = 10.0f;
constexpr float kHintZ0 = 14.0f, kHintZ1 = 16.0f;
constexpr uint32_t kHurtType = 2;
constexpr uint32_t kHurtDamage = 80;
constexpr uint32_t kHintBit = 5;
// The low-health reminder's text.
constexpr uint32_t kLowHealthTextCRC = 0x3D22A041u;
// Every query bit but the crawlable ones.
constexpr uint32_t kGuidanceQueryMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Guidance"); }

}  // namespace

void AddGuidanceGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "GuidanceGround", kGuidanceQueryMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddGuidanceArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("ZoneTrigger"));
    // The level's reminders (one per level): the health manager's low-health count reaches them.
    classes.push_back(tools::LogicResource("ReminderManager"));
    objects.push_back(arena::AreaLogic("Reminders", Area(), "ReminderManager", {}, 0.0f));
    // HintPad: the tutorial hint, once (tutorial item 5).
    objects.push_back(arena::Centred(arena::CrossZone("HintPadArea", Area(), kHintZ0, kHintZ1)));
    objects.push_back(arena::HeroZoneTrigger(
        "HintPad", objects.back(),
        {{tools::PakCrc("TutorialHints"), kAction_TutorialHint,
          {tools::PakCrc("HintTitle"), tools::PakCrc("HintText"), 1, kHintBit}}},
        {}, true));
    // HurtPad: one hard hit.
    objects.push_back(arena::Centred(arena::CrossZone("HurtPadArea", Area(), kHurtZ0, kHurtZ1)));
    tools::TriggerBlock t;
    t.name = "HurtPad";
    t.mode = DemoTrigger::kMode_Hitter;
    t.param = tools::PakCrc("HurtPadArea");
    t.hitType = kHurtType;
    t.hitEffect = 1;
    t.hitDamage = kHurtDamage;
    t.hitDelay = 0.0f;
    objects.push_back(arena::AreaLogic("HurtPad", Area(), "DemoTrigger", t.Bytes(), kHurtZ1));
}

void AddGuidanceHudData(huddemo::GameHudData& hud) {
    hud.SetLabel(kLowHealthTextCRC, u"LOW HEALTH");
    hud.SetLabel(tools::PakCrc("HintTitle"), u"A TIP");
    hud.SetLabel(tools::PakCrc("HintText"), u"A hint like this one waits for you. Press A to close it.");
}

}  // namespace guidance
