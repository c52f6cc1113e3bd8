// The hero's HUD demo.
#include "Tools/MakeDemo/HeroHudArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseHero/HUD/HUDBossHealthBar.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HUDCombo.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HUDHealth.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HUDSpecialAbility.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/AbilityBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace herohudarea {

namespace {

const char* const kManager = "SpecialAbilities";
const char* const kHealthManager = "HeroHealth";  // the hurt demo's health manager
constexpr float kScreenW = 400.0f, kScreenH = 240.0f;
// The panels behind the bars, so that their empty parts show.
constexpr uint32_t kBackdrop = 0x141420C0u;
constexpr uint32_t kCounterPanel = 0x101018C0u;
constexpr uint32_t kHealthGlow = 0xC8FFC8FFu;
constexpr uint32_t kBurst = 0xFFF096FFu;
const uint32_t kSignTextCRC = tools::PakCrc("ComboSignText");

const arena::Area& HudArea() { return arena::RequireArea("HeroHud"); }

huddemo::PlainWindow Root(const std::string& name, uint32_t crc, const PixelRect& r, uint32_t colour, uint32_t priority,
                          bool visible = true) {
    return huddemo::UpperWindow(name, crc, 0, float(r.x) / kScreenW, float(r.y) / kScreenH, float(r.w) / kScreenW,
                                float(r.h) / kScreenH, colour, priority, visible);
}

huddemo::PlainWindow Text(huddemo::PlainWindow w, uint32_t stringCrc, uint32_t alignX) {
    w.text = true;
    w.stringCrc = stringCrc;
    w.textColour = 0xFFFFFFFFu;
    w.alignX = alignX;
    w.alignY = 1;
    return w;
}

tools::PakGameObj HudLogic(const char* name, const char* className, const std::vector<uint8_t>& block) {
    tools::PakGameObj o;
    o.name = name;
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

// A zone trigger across the way posting one message to a named object on each entry.
void PadWithMessage(std::vector<tools::PakGameObj>& objects, const std::string& name, float z, uint32_t target,
                    uint32_t message, std::vector<uint32_t> words) {
    objects.push_back(arena::CrossZone(name, HudArea(), z, z + kPadDepth));
    tools::TriggerBlock t;
    t.name = name + "Trigger";
    t.mode = DemoTrigger::kMode_Zone;
    t.param = tools::PakCrc(name);
    t.enterMessages = {{target, message, std::move(words)}};
    objects.push_back(arena::AreaLogic(t.name, HudArea(), "DemoTrigger", t.Bytes(), z + kPadDepth));
}

}  // namespace

void AddHeroHudGround(tools::ColMapData& map) {
    const arena::Area& a = HudArea();
    const uint32_t ground = arena::YardMaterial(map, "HeroHudGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddHeroHudArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("SpecialAbilityManager"));
    // Universe 0's settings: a main bar of 10000 (10 s of the main ability) and an overflow bar
    // of 10000 at every level, gains taken as they come, no regeneration nor drain.
    tools::AbilitySettingsElement settings;
    for (uint32_t& m : settings.auiMainMax) m = 10000;
    for (uint32_t& m : settings.auiOverflowMax) m = 10000;
    settings.uiRegenRate = 0;
    settings.fGain = 1.0f;
    settings.uiDrainRate = 0;
    objects.push_back(arena::AreaLogic(kManager, HudArea(), "SpecialAbilityManager",
                                       tools::AbilitySettingsBlock({settings, settings}), 0.0f));
    // The hitters: one light hit each, from attackers of their own.
    const char* const hitters[3] = {"HudHitterA", "HudHitterB", "HudHitterC"};
    for (int i = 0; i < 3; ++i) {
        const std::string zone = std::string(hitters[i]) + "Pad";
        objects.push_back(arena::CrossZone(zone, HudArea(), kHitterZ[i], kHitterZ[i] + kPadDepth));
        tools::TriggerBlock t;
        t.name = hitters[i];
        t.mode = DemoTrigger::kMode_Hitter;
        t.param = tools::PakCrc(zone);
        t.hitType = 0;
        t.hitEffect = 1;
        t.hitDamage = kHitDamage;
        objects.push_back(arena::AreaLogic(hitters[i], HudArea(), "DemoTrigger", t.Bytes(), kHitterZ[i] + kPadDepth));
    }
    PadWithMessage(objects, "HealPad", kHealPadZ, tools::PakCrc(kHealthManager), GameMessages::kMsg_FullHeal, {});
    PadWithMessage(objects, "EnergyPadA", kEnergyPadZ[0], tools::PakCrc(kManager), GameMessages::kMsg_AddSpecialEnergy,
                   {kPadEnergy});
    PadWithMessage(objects, "EnergyPadB", kEnergyPadZ[1], tools::PakCrc(kManager), GameMessages::kMsg_AddSpecialEnergy,
                   {kPadEnergy});
    objects.push_back(arena::CrossZone("ComboPad", HudArea(), kComboPadZ0, kComboPadZ1));
    tools::TriggerBlock combo;
    combo.name = "ComboPad";
    combo.mode = DemoTrigger::kMode_Count;
    combo.param = tools::PakCrc("ComboPad");
    objects.push_back(arena::AreaLogic("ComboPadTrigger", HudArea(), "DemoTrigger", combo.Bytes(), kComboPadZ1));
}

void AddHeroHudData(huddemo::GameHudData& hud) {
    hud.SetLabel(kSignTextCRC, u"x");
    std::vector<huddemo::PlainWindow> windows;
    // The health bar: the fill over the trail over a dark panel. The frame (no picture of its
    // own) is half the bar's width: the sections' lengths are fractions of it, the gauge's row
    // being the third section.
    windows.push_back(Root("HeroHealthBar", HUDHealth::kWindowBase, kHealthBar, 0, 940, false));
    windows.push_back(huddemo::UpperWindow("HeroHealthBack", tools::PakCrc("HeroHealthBack"), HUDHealth::kWindowBase, 0,
                                           0, 1, 1, kBackdrop, 1));
    windows.push_back(huddemo::UpperWindow("HeroHealthTrail", HUDHealth::kWindowTrail, HUDHealth::kWindowBase, 0, 0, 1,
                                           1, kHealthTrail, 2));
    windows.push_back(huddemo::UpperWindow("HeroHealthFill", HUDHealth::kWindowFill, HUDHealth::kWindowBase, 0, 0, 1, 1,
                                           kHealthFill, 3));
    // The regeneration glow along the fill's top (faded in and out by the element while the
    // health grows back).
    windows.push_back(huddemo::UpperWindow("HeroHealthGlow", HUDHealth::kWindowRegenGlow, HUDHealth::kWindowFill, 0, 0,
                                           1, 0.3f, kHealthGlow, 1));
    const PixelRect frame = {kHealthBar.x, kHealthBar.y, kHealthBar.w / 2, kHealthBar.h};
    windows.push_back(Root("HeroHealthFrame", HUDHealth::kWindowFrame, frame, 0, 939));
    // The gauge: its two halves side by side over a dark panel.
    windows.push_back(Root("HeroGauge", HUDSpecialAbility::kWindowBase, kGauge, 0, 940, false));
    windows.push_back(huddemo::UpperWindow("HeroGaugeBack", tools::PakCrc("HeroGaugeBack"),
                                           HUDSpecialAbility::kWindowBase, 0, 0, 1, 1, kBackdrop, 1));
    windows.push_back(huddemo::UpperWindow("HeroGaugeFirst", HUDSpecialAbility::kWindowFirstHalf,
                                           HUDSpecialAbility::kWindowBase, 0, 0, 0.5f, 1, kGaugeFill, 2));
    windows.push_back(huddemo::UpperWindow("HeroGaugeSecond", HUDSpecialAbility::kWindowSecondHalf,
                                           HUDSpecialAbility::kWindowBase, 0.5f, 0, 0.5f, 1, kGaugeFill, 2));
    // The combo counter: the multiplier sign before the white number (the sign's x follows the
    // digits' count) on a dark panel, all of it shown only while a combo counts.
    windows.push_back(Root("ComboCounter", HUDCombo::kWindowFrame, kCounter, kCounterPanel, 945, false));
    windows.push_back(huddemo::UpperWindow("ComboBurst", HUDCombo::kWindowBurst, HUDCombo::kWindowFrame, 0.4f, 0.3f,
                                           0.2f, 0.4f, kBurst, 1));
    windows.push_back(
        Text(huddemo::UpperWindow("ComboSign", HUDCombo::kWindowSign, HUDCombo::kWindowFrame, 0.3f, 0, 0.15f, 1, 0, 2),
             kSignTextCRC, 1));
    windows.push_back(Text(
        huddemo::UpperWindow("ComboNumber", HUDCombo::kWindowNumber, HUDCombo::kWindowFrame, 0.45f, 0, 0.55f, 1, 0, 2),
        0, 0));
    // The boss bar across the top (hidden until a boss posts its record), the name below it.
    windows.push_back(Root("BossBar", HUDBossHealthBar::kWindowBase, kBossBar, 0, 950, false));
    windows.push_back(huddemo::UpperWindow("BossBarTrail", HUDBossHealthBar::kWindowTrail,
                                           HUDBossHealthBar::kWindowBase, 0, 0, 1, 1, kBossTrail, 1));
    windows.push_back(huddemo::UpperWindow("BossBarFill", HUDBossHealthBar::kWindowFill, HUDBossHealthBar::kWindowBase,
                                           0, 0, 1, 1, kBossFill, 2));
    windows.push_back(
        Text(huddemo::UpperWindow("BossBarName", HUDBossHealthBar::kWindowName, HUDBossHealthBar::kWindowBase,
                                  210.0f / kScreenW, 10.0f / 8.0f, 180.0f / kScreenW, 10.0f / 8.0f, 0, 3),
             0, 0));
    hud.AddPlainWindows(windows);
}

void AddHeroHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"HUDHealth", "HUDSpecialAbility", "HUDCombo", "HUDBossHealthBar"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // The health bar: the trail waits 0.5 s after damage, then shrinks at 0.25 of the bar a
    // second; after healing it follows at 1.0.
    tools::ParamBlockBuilder health(28);
    health.F32(0x0C, 0.5f);
    health.F32(0x10, 0.25f);
    health.F32(0x14, 1.0f);
    health.F32(0x18, 1.0f);
    objects.push_back(HudLogic("HeroHealthBar", "HUDHealth", health.Bytes()));
    objects.push_back(HudLogic("HeroGauge", "HUDSpecialAbility", {}));
    objects.push_back(HudLogic("ComboCounter", "HUDCombo", {}));
    objects.push_back(HudLogic("BossBar", "HUDBossHealthBar", {}));
}

}  // namespace herohudarea
