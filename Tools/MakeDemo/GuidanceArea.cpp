// The level's guidance demo.
#include "Tools/MakeDemo/GuidanceArea.h"

#include <bit>
#include <string>
#include <tuple>

#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDGoalReminder.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/DebugGameText.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace guidance {

namespace {

constexpr float kHurtZ0 = 8.0f, kHurtZ1 = 10.0f;
constexpr float kHintZ0 = 14.0f, kHintZ1 = 16.0f;
constexpr float kGoalZ0 = 3.0f, kGoalZ1 = 5.0f;
constexpr float kNoteZ0 = 20.0f, kNoteZ1 = 22.0f;
// The beacon at the yard's far end and the two points of the way to it.
constexpr float kBeaconZ = 50.0f, kWayAZ = 36.0f, kWayBZ = 44.0f;
// The goal banner comes back this long after it has gone; the note shows this long.
constexpr float kGoalRepeat = 6.0f;
constexpr float kNoteSeconds = 2.0f;
constexpr float kCostumeZ0 = 26.0f, kCostumeZ1 = 28.0f;
// Round the start, where the hero stands when the level begins.
constexpr float kStartZ0 = -3.0f, kStartZ1 = 2.0f;
// The mannequin stands a little east of the way, 3 m ahead of where the walk stops.
constexpr float kMannequinEast = 1.5f, kMannequinZ = 34.0f;
constexpr uint32_t kBlueCostume = 2, kDefaultCostume = 8;
// The blue costume's colour, the ghosts' blue block and the beacon's pillar (RGBA).
constexpr uint32_t kBlueBody = 0x1E1EF0FFu, kBeaconGlow = 0xFFE890FFu;
// The hero's own look (the default costume) and the blue costume's; the ghosts' look in both.
constexpr const char* kHeroLook = "HeroMesh";
constexpr const char* kBlueLook = "GuidanceBlueHero";
constexpr const char* kGhostLook = "MannequinBlue";
constexpr uint32_t kHierarchyLib = 5;
constexpr uint32_t kHurtType = 2;
constexpr uint32_t kHurtDamage = 80;
constexpr uint32_t kHintBit = 5;
// The low-health reminder's text.
constexpr uint32_t kLowHealthTextCRC = 0x3D22A041u;
// Every query bit but the crawlable ones.
constexpr uint32_t kGuidanceQueryMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Guidance"); }

uint32_t Crc(const char* name) { return tools::PakCrc(name); }

// The note's block: its display time, no string, its inline text, no hide actions and the
// default window.
std::vector<uint8_t> NoteBlock() {
    tools::ParamBlockBuilder b(32);
    b.F32(12, kNoteSeconds);
    b.U32(16, 0xFFFFFFFFu);
    b.Actions(24, {});
    b.U32(28, 0xFFFFFFFFu);
    // "BEACON AHEAD", four characters a word.
    const size_t text = b.Record({0x43414542u, 0x41204E4Fu, 0x44414548u, 0u});
    b.SelfOffset(20, text);
    return b.Bytes();
}

// The beacon's block: challenge 0, not active until the goal pad activates it, the way through
// WayA and WayB.
std::vector<uint8_t> BeaconBlock() {
    tools::ParamBlockBuilder b(24);
    b.U32(12, 0);
    b.U32(16, 0);
    b.SelfOffset(20, b.Record({Crc("WayA"), Crc("WayB")}));
    b.U16(22, 2);
    return b.Bytes();
}

// A costume item: the costume, universe 0's main geometry (slot 0) and its ghosts' look (slot 4);
// no universe 1 geometry.
void PutCostume(tools::ParamBlockBuilder& b, size_t at, uint32_t costume, const std::string& geometry) {
    b.U32(at + 12, costume);
    for (size_t off = 16; off < 36; off += 4) b.U32(at + off, 0xFFFFFFFFu);
    b.U32(at + 28, Crc(kGhostLook));
    b.U32(at + 36, Crc(geometry.c_str()));
}

// A model object of the skeleton `skeleton` showing `mesh`.
tools::PakGameObj ModelObject(const std::string& name, const char* skeleton, const char* mesh, float ahead, float east) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    o.position[0] = Area().startX + east;
    o.position[2] = Area().startZ + ahead;
    o.recordWords = {{80, Crc(skeleton)}, {84, Crc(mesh)}, {88, 1}};
    o.refResources = {{3, Crc(mesh)}};
    return o;
}

// A plain object (no logic) at `ahead` metres on the area's middle line.
tools::PakGameObj Point(const std::string& name, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = Area().startX;
    o.position[2] = Area().startZ + ahead;
    return o;
}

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
    // GoalPad: the goal banner ("reach the beacon") shown now and every 6 s after it goes, and
    // the beacon's waypoint switched on.
    objects.push_back(arena::Centred(arena::CrossZone("GoalPadArea", Area(), kGoalZ0, kGoalZ1)));
    objects.push_back(arena::HeroZoneTrigger(
        "GoalPad", objects.back(),
        {{Crc("GoalReminder"), kAction_GoalReminderSetAndShow,
          {std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(kGoalRepeat), Crc("GoalTitle"), Crc("GoalText")}},
         {Crc("Beacon"), kAction_WaypointActivate, {}}},
        {}, true));
    // The beacon and its way.
    classes.push_back(tools::LogicResource("ChallengeWaypoint"));
    objects.push_back(Point("WayA", kWayAZ));
    objects.push_back(Point("WayB", kWayBZ));
    objects.push_back(arena::WithLogic(ModelObject("Beacon", "GuidanceSkeleton", "BeaconMesh", kBeaconZ, 0.0f), "ChallengeWaypoint", BeaconBlock()));
    // NotePad: the beacon's note for 2 s.
    classes.push_back(tools::LogicResource("DebugGameText"));
    objects.push_back(arena::AreaLogic("BeaconNote", Area(), "DebugGameText", NoteBlock(), kNoteZ1));
    objects.push_back(arena::Centred(arena::CrossZone("NotePadArea", Area(), kNoteZ0, kNoteZ1)));
    objects.push_back(arena::HeroZoneTrigger("NotePad", objects.back(),
                                             {{Crc("BeaconNote"), BaseHUDElement::kAction_HUDAppear, {}}}, {}, true));
    // CostumePad: universe 0 changes to the blue costume, which the hero and the mannequin (a
    // figure of the hero's model) wear. The costume manager computes its damage levels (no
    // checkpoint: level 4) when the hero stands at the yard's start, which dresses both in the
    // current costume, the hero's own look.
    classes.push_back(tools::LogicResource("CostumeManager"));
    classes.push_back(tools::LogicResource("VKCloneRedirectionObj"));
    objects.push_back(arena::AreaLogic("Costumes", Area(), "CostumeManager", {}, 0.0f));
    objects.push_back(arena::CrossZone("CostumeStartArea", Area(), kStartZ0, kStartZ1));
    tools::TriggerBlock refresh;
    refresh.name = "CostumeStart";
    refresh.mode = DemoTrigger::kMode_Zone;
    refresh.param = Crc("CostumeStartArea");
    refresh.enterMessages = {{Crc("Costumes"), kMsg_CostumeRefresh, {}}};
    objects.push_back(arena::AreaLogic("CostumeStart", Area(), "DemoTrigger", refresh.Bytes(), 0.0f));
    objects.push_back(arena::WithLogic(ModelObject("Mannequin", "HeroSkeleton", kHeroLook, kMannequinZ, kMannequinEast),
                                       "VKCloneRedirectionObj", {}));
    objects.push_back(arena::Centred(arena::CrossZone("CostumePadArea", Area(), kCostumeZ0, kCostumeZ1)));
    objects.push_back(arena::HeroZoneTrigger("CostumePad", objects.back(),
                                             {{Crc("Costumes"), kAction_ChangeCostume, {kBlueCostume, 0}}}, {}, true));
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
    hud.SetLabel(Crc("GoalTitle"), u"reach the beacon");
    hud.SetLabel(Crc("GoalText"), u"Walk on north: the beacon stands at the far end of the yard.");
    // The goal banner: a dark red card near the top left, its title over its description, in the
    // banner's light text colour; hidden until it slides in.
    const uint32_t card = HUDGoalReminder::kMainWndCRC;
    std::vector<huddemo::PlainWindow> windows = {
        huddemo::UpperWindow("GoalCard", card, 0, 0.03f, 0.14f, 0.62f, 0.30f, 0x8C1414FFu, 975, false)};
    for (const auto& [name, crc, y, h] : {std::tuple<const char*, uint32_t, float, float>{"GoalCardTitle", HUDGoalReminder::kTitleWndCRC, 0.06f, 0.28f},
                                          {"GoalCardText", HUDGoalReminder::kDescriptionWndCRC, 0.38f, 0.58f}}) {
        huddemo::PlainWindow text = huddemo::UpperWindow(name, crc, card, 0.04f, y, 0.92f, h, 0, 1, true);
        text.text = true;
        text.textColour = 0xFFE6DCDCu;
        text.alignX = 0;
        text.alignY = 0;
        windows.push_back(text);
    }
    hud.AddPlainWindows(windows);
    // The debug note's window: a grey strip across the upper screen below its middle.
    huddemo::GameHudData::TextWindow note;
    note.name = "DebugNote";
    note.crc = DebugGameText::kDefaultWindow;
    note.screen = 0;
    note.pos[0] = 0.2f, note.pos[1] = 0.62f, note.pos[2] = 0.6f, note.pos[3] = 0.1f;
    note.colour = 0x303030E0u;
    note.textColour = 0xFFFFFF60u;
    note.priority = 965;
    hud.AddTextWindows({note});
    hud.SetLabel(kLowHealthTextCRC, u"LOW HEALTH");
    hud.SetLabel(tools::PakCrc("HintTitle"), u"A TIP");
    hud.SetLabel(tools::PakCrc("HintText"), u"A hint like this one waits for you. Press A to close it.");
}

void AddGuidanceBlocks(std::vector<tools::PakParamEntry>& entries) {
    // Costumes 0 and 2 (blue) undamaged, and universe 0's default costume (8) the hero's own
    // look like costume 0, so that dressing the hero in the default costume changes nothing; no
    // damaged looks; universe 0's damage level by checkpoint with no entries (level 4 before the
    // first checkpoint, 0 after).
    tools::ParamBlockBuilder costumes(16, CostumeManager::kCostumeTableType);
    const std::vector<size_t> items = costumes.List(12, 3, 40);
    PutCostume(costumes, items[0], 0, kHeroLook);
    PutCostume(costumes, items[1], kBlueCostume, std::string(kBlueLook) + "Mesh");
    PutCostume(costumes, items[2], kDefaultCostume, kHeroLook);
    tools::ParamBlockBuilder damaged(16, CostumeManager::kDamagedTableType);
    tools::ParamBlockBuilder levels(16, CostumeManager::kLevelTableType);
    const std::vector<size_t> universes = levels.List(12, 1, 20);
    levels.U32(universes[0] + 12, 0);
    entries.push_back(arena::BlockEntry("GuidanceCostumes", CostumeManager::kCostumeTableCRC, costumes.Bytes()));
    entries.push_back(arena::BlockEntry("GuidanceDamagedCostumes", CostumeManager::kDamagedTableCRC, damaged.Bytes()));
    entries.push_back(arena::BlockEntry("GuidanceDamageLevels", CostumeManager::kLevelTableCRC, levels.Bytes()));
}

arena::MeshPatches WriteGuidanceModels(tools::PakWriter& w) {
    arena::MeshPatches p;
    tools::ModelHierarchy h;
    tools::ModelBone root;
    root.name = "GuidanceRoot";
    h.bones = {root};
    tools::PakResource skeleton;
    skeleton.name = "GuidanceSkeleton";
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});
    // The ghosts' body (a man-sized blue block); the beacon's 2 m pillar.
    const float bodyLo[3] = {-0.4f, 0.0f, -0.25f}, bodyHi[3] = {0.4f, 1.8f, 0.25f};
    const float pillarLo[3] = {-0.3f, 0.0f, -0.3f}, pillarHi[3] = {0.3f, 2.0f, 0.3f};
    arena::WriteMeshes(w,
                       {{kGhostLook, arena::BoxGeometry("MannequinBlueColour", kBlueBody, bodyLo, bodyHi)},
                        {"BeaconMesh", arena::BoxGeometry("BeaconColour", kBeaconGlow, pillarLo, pillarHi)}},
                       p);
    return p;
}

tools::HeroModelPatches WriteGuidanceHeroLook(tools::PakWriter& w) { return tools::WriteHeroLook(w, kBlueLook, kBlueBody, {}); }

void AddGuidanceHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("HUDGoalReminder"));
    tools::PakGameObj o;
    o.name = "GoalReminder";
    o.hasLogic = true;
    o.logic.className = "HUDGoalReminder";
    objects.push_back(o);
}

}  // namespace guidance
