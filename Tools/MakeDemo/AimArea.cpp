// The contextual button's demo.
#include "Tools/MakeDemo/AimArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDCombatVelkar.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDContextualAction.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/DemoContextual.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace aimarea {

namespace {

// Builds the content of the area "Aim" in three parts: the logic objects in the level, the HUD
// windows with their strings, and the HUD elements. The parts refer to each other by CRC, not by
// pointer. Stepping on the pad sends its action to the CRC of this name, which AddAimHudObjects
// gives to the banner element, and the windows name their parents and strings the same way. A name
// or CRC changed in one part must therefore change in the others.
const char* const kBannerObject = "CombatBanner";
// Keys both the label's text and the banner word's `stringCrc`, so the window finds its string
// through it.
const uint32_t kBannerTextCRC = tools::PakCrc("CombatBannerText");

const arena::Area& AimAreaRef() { return arena::RequireArea("Aim"); }

// A stand-in owner of a type across the area from z0 to z1, or the button.
std::vector<uint8_t> ContextualBlock(const std::string& name, uint32_t mode, uint32_t type, float z0, float z1) {
    // The range spans the area's whole width in x, while z0 and z1 count from the area's start: 6
    // and 12 become startZ + 6 and startZ + 12. Input and play time are written for both modes.
    const arena::Area& a = AimAreaRef();
    tools::ParamBlockBuilder b(DemoContextual::kBlockSize);
    b.U32(DemoContextual::kOffMode, mode);
    b.U32(DemoContextual::kOffType, type);
    b.U32(DemoContextual::kOffInput, kPressInput);
    b.F32(DemoContextual::kOffMinX, a.minX);
    b.F32(DemoContextual::kOffMaxX, a.maxX);
    b.F32(DemoContextual::kOffMinZ, a.startZ + z0);
    b.F32(DemoContextual::kOffMaxZ, a.startZ + z1);
    b.F32(DemoContextual::kOffPlayTime, kPlayTime);
    b.Text(DemoContextual::kOffName, name, DemoContextual::kNameBytes);
    return b.Bytes();
}


}  // namespace

// Appends to both lists and leaves what they already hold. The pad must be pushed directly before
// its trigger, which finds it through `objects.back()`.
void AddAimArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"TargetManager", "CooldownManager", "ContextualActionManager", "DemoContextual"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(arena::AreaLogic("TargetManager", AimAreaRef(), "TargetManager", {}, 0.0f));
    objects.push_back(arena::AreaLogic("CooldownManager", AimAreaRef(), "CooldownManager", {}, 0.0f));
    objects.push_back(arena::AreaLogic("ContextualActionManager", AimAreaRef(), "ContextualActionManager", {}, 0.0f));
    // The object stands at the far edge, 12 m ahead, while the range in its block runs from 6 to
    // 12 m.
    objects.push_back(arena::AreaLogic("CtxSwitch", AimAreaRef(), "DemoContextual",
                                       ContextualBlock("CtxSwitch", DemoContextual::kMode_Owner,
                                                       Enums::kContextualAction_Switch, kSwitchZ0, kSwitchZ1),
                                       kSwitchZ1));
    // Shares the stretch from 9 to 12 m with CtxSwitch, so both owners cover it; from 6 to 9 m
    // only CtxSwitch does.
    objects.push_back(arena::AreaLogic(
        "CtxKey", AimAreaRef(), "DemoContextual",
        ContextualBlock("CtxKey", DemoContextual::kMode_Owner, Enums::kContextualAction_Key, kKeyZ0, kKeyZ1), kKeyZ1));
    objects.push_back(arena::AreaLogic("CtxPress", AimAreaRef(), "DemoContextual",
                                       ContextualBlock("CtxPress", DemoContextual::kMode_Press, 0, 0.0f, 0.0f), 0.0f));
    // BannerPad: a zone across the way; its trigger makes the banner appear.
    objects.push_back(arena::Centred(arena::CrossZone("BannerPad", AimAreaRef(), kBannerZ0, kBannerZ1)));
    // The trigger is complete before push_back can move the vector's storage, so passing a
    // reference to its last element is sound.
    objects.push_back(arena::HeroZoneTrigger("BannerPadTrigger", objects.back(),
                                             {{tools::PakCrc(kBannerObject), BaseHUDElement::kAction_HUDAppear, {}}}));
}

// The label keys and window CRCs come from the HUD classes' own constants, which ties this data to
// the code that looks it up.
void AddAimHudData(huddemo::GameHudData& hud) {
    hud.SetLabel(ContextualActionManager::kTextKey, u"OPEN");
    hud.SetLabel(ContextualActionManager::kTextDoor, u"OPEN");
    hud.SetLabel(ContextualActionManager::kTextAction, u"USE");
    hud.SetLabel(kBannerTextCRC, u"COMBAT");
    // The prompt: a dark panel at the bottom of the upper screen, an icon and two text lines.
    const uint32_t base = HUDContextualAction::kBaseWindowCRC;
    // Icon and texts name `base` as parent, so their fractions divide the panel: the icon ends at
    // 0.04 + 0.16 = 0.20, the text runs from 0.24 to 0.96.
    huddemo::PlainWindow icon = huddemo::UpperWindow("CtxPromptIcon", HUDContextualAction::kIconWindowCRC, base, 0.04f,
                                                     0.2f, 0.16f, 0.6f, 0x40B0F0FFu, 2, false);
    std::vector<huddemo::PlainWindow> windows = {
        huddemo::UpperWindow("CtxPromptPanel", base, 0, 0.34f, 0.78f, 0.32f, 0.14f, 0x181820E0u, 960, false), icon};
    // One text window per kind, all in the same rectangle and told apart by CRC. The names cover
    // two kinds; a third would repeat "CtxPromptText1".
    for (uint32_t k = 0; k < HUDContextualAction::kKindCount; ++k) {
        huddemo::PlainWindow text =
            huddemo::UpperWindow(k == 0 ? "CtxPromptText0" : "CtxPromptText1", HUDContextualAction::kTextWindowCRC[k],
                                 base, 0.24f, 0.1f, 0.72f, 0.8f, 0, 3, false);
        text.text = true;
        text.textColour = kPromptTextColour;
        text.alignX = 1;
        text.alignY = 1;
        windows.push_back(text);
    }
    // The banner: a red band across the upper screen's middle with its word; it grows from the
    // small start window at the centre.
    huddemo::PlainWindow banner = huddemo::UpperWindow("CombatBanner", HUDCombatVelkar::kWindowCRC, 0, 0.15f, 0.30f,
                                                       0.70f, 0.20f, 0xB02418E8u, 970, false);
    windows.push_back(banner);
    huddemo::PlainWindow bannerText =
        huddemo::UpperWindow("CombatBannerWord", tools::PakCrc("CombatBannerWord"), HUDCombatVelkar::kWindowCRC, 0.0f,
                             0.2f, 1.0f, 0.6f, 0, 1, true);
    bannerText.text = true;
    bannerText.stringCrc = kBannerTextCRC;
    bannerText.textColour = 0xFFFFF0C0u;
    windows.push_back(bannerText);
    // Shares the banner's centre: 0.45 + 0.05 and 0.15 + 0.35 are both 0.50, 0.38 + 0.02 and 0.30
    // + 0.10 both 0.40. Moving one window means moving the other.
    windows.push_back(huddemo::UpperWindow("CombatBannerStart", HUDCombatVelkar::kStartWindowCRC, 0, 0.45f, 0.38f,
                                           0.10f, 0.04f, 0, 969, false));
    hud.AddPlainWindows(windows);
}

// Both elements carry only a name and a class, with no parameter block. The banner's name has to
// stay kBannerObject, because the pad's trigger targets its CRC.
void AddAimHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"HUDContextualAction", "HUDCombatVelkar"}) classes.push_back(tools::LogicResource(name));
    for (const auto& [name, className] :
         {std::pair<const char*, const char*>{"ContextualPrompt", "HUDContextualAction"},
          {kBannerObject, "HUDCombatVelkar"}}) {
        tools::PakGameObj o;
        o.name = name;
        o.hasLogic = true;
        o.logic.className = className;
        objects.push_back(o);
    }
}

}  // namespace aimarea
