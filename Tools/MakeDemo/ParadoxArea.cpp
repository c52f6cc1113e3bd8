// The paradox yard.
#include "Tools/MakeDemo/ParadoxArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseGameplay/FX/FXPortal.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/TimeParadoxSphere.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDButtonTip.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ButtonTip.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ContextualActionButton.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ArenaEffects.h"
#include "Tools/MakeDemo/ArenaLights.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace paradox {

namespace {

// Builds a yard of pads that each set off one feature by message: a button tip, a portal with its
// lever and bell, and a time-paradox attack. AddParadoxArea pushes the objects and links them by
// name CRC, from trigger to target and from target to the templates it copies. The tip also needs
// both HUD functions, one for its text and windows and one for the object that runs its logic.
// Distances come from the header's constants, so the pads and what they control move together when
// those change.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFFFFFFFu;
// The tip's text, a HUD string.
constexpr uint32_t kTipTextCRC = 0x4A554D50u;
// The manager's tuning: a full gauge of 100 gives the longest attack.
constexpr uint32_t kFluxMaximum = 100;
constexpr float kLongest = 8.0f, kShortest = 2.0f, kShare = 0.25f;

const arena::Area& Area() { return arena::RequireArea("Paradox"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// An inactive model that the portal and the manager copy (its copies are activated).
tools::PakGameObj Template(const std::string& name, const char* mesh, float ahead) {
    // Templates stand 6 m to the side, so only `ahead` separates them: the disc is at 44 m and the
    // sphere at 46 m.
    tools::PakGameObj o = arena::MeshModel(name, Area(), mesh, 6.0f, 0.0f, ahead);
    o.flags = 0;
    return o;
}

}  // namespace

// The slab is 0.5 m thick with its top at height 0, the level from which the yard's heights are
// given.
void AddParadoxGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "ParadoxGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddParadoxArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    for (const char* name : {"ButtonTip", "FXPortal", "TimeParadoxSphere", "TimeParadoxManager", "ContextualActionButton", "PreparedCue"}) {
        classes.push_back(tools::LogicResource(name));
    }

    // JumpTip, shown by TipPad: type 0 (logic input 54, the L button), no hold, no actions.
    tools::ParamBlockBuilder tip(ButtonTip::kBlockSize);
    tip.U32(ButtonTip::kOffText, kTipTextCRC);
    tip.U32(ButtonTip::kOffType, 0);
    tip.F32(ButtonTip::kOffHold, 0.0f);
    // The tip object stands at 6 m, the far edge of the pad that shows it.
    objects.push_back(arena::AreaLogic("JumpTip", a, "ButtonTip", tip.Bytes(), kTipPadZ1));
    arena::AddPadTrigger(objects, "TipPad", a, kTipPadZ0, kTipPadZ1, Crc("JumpTip"), kAction_ButtonTipShow, 0);

    // PortalArch: one type, the blue disc and a blue light copied onto the arch, humming while
    // the hero is within 3 m; the grey beam above it stays.
    objects.push_back(arena::MeshModel("ArchBeam", a, scenedemo::kParadoxArchMesh, 0.0f, 0.0f, kArchAhead));
    objects.push_back(Template("PortalDisc", scenedemo::kParadoxDiscMesh, 44.0f));
    // The light takes world coordinates, so the area's start is added by hand, while MeshModel and
    // AreaLogic are given the area and an offset.
    objects.push_back(arenalights::LightObject("PortalLight", 0x10, a.startX, 1.5f, a.startZ + kArchAhead, 1.5f, 0.5f, 6.0f,
                                               {70, 110, 255}, false));
    tools::ParamBlockBuilder portal(FXPortal::kBlockSize);
    portal.U32(FXPortal::kOffPortalBone, kNone);
    portal.U32(FXPortal::kOffSpline, kNone);
    portal.F32(FXPortal::kOffNearRadius, kNearRadius);
    portal.U32(FXPortal::kOffSoundObject, kNone);
    const std::vector<size_t> types = portal.List(FXPortal::kOffTypes, 1, FXPortal::kElementSize);
    // Every field after the element's 12-byte header is first set to kNone, so those not named
    // below refer to nothing. The loop must stay ahead of the assignments, or it would wipe them.
    for (uint32_t off = 0x0C; off < FXPortal::kElementSize; off += 4) portal.U32(types[0] + off, kNone);
    portal.U32(types[0] + FXPortal::kElModel, Crc("PortalDisc"));
    portal.U32(types[0] + FXPortal::kElModelMaterial, Crc("ParadoxDiscMaterial"));
    // Three separate clips serve the disc's opening, its open state and its closing. They are
    // named by CRC, so the strings must match the names of the animations in the level.
    portal.U32(types[0] + FXPortal::kElModelOpen, Crc("DiscOpen"));
    portal.U32(types[0] + FXPortal::kElModelLoop, Crc("DiscLoop"));
    portal.U32(types[0] + FXPortal::kElModelClose, Crc("DiscClose"));
    portal.U32(types[0] + FXPortal::kElNearSound, Crc("DemoLiftHum"));
    portal.U32(types[0] + FXPortal::kElLight, Crc("PortalLight"));
    tools::PakGameObj arch = arena::AreaLogic("PortalArch", a, "FXPortal", portal.Bytes(), kArchAhead);
    arch.flags = 0;  // closed until PortalPad opens it
    objects.push_back(arch);

    // LeverButton: enabled with the portal's opening, it rings BellCue when used.
    tools::ParamBlockBuilder lever(ContextualActionButton::kBlockSize);
    // The action list is what links the lever to the bell: using the button sends kAction_CuePlay
    // to BellCue, pushed just below.
    lever.Actions(ContextualActionButton::kOffActions, {{Crc("BellCue"), kAction_CuePlay, {}}});
    // Two metres before the arch puts the button at 18 m, between the end of PortalPad at 14 m and
    // the arch at 20 m, so the hero crosses the pad that enables it first.
    objects.push_back(arena::AreaLogic("LeverButton", a, "ContextualActionButton", lever.Bytes(), kArchAhead - 2.0f, 1.5f));
    tools::ParamBlockBuilder bell(PreparedCue::kBlockSize);
    bell.U32(PreparedCue::kOffCue, Crc("DemoGemChime"));
    bell.U32(PreparedCue::kOffEmitter, kNone);
    objects.push_back(arena::AreaLogic("BellCue", a, "PreparedCue", bell.Bytes(), kArchAhead - 2.0f, 1.5f, 1.0f));

    objects.push_back(arena::Centred(arena::CrossZone("PortalPad", a, kPortalPadZ0, kPortalPadZ1)));
    // The trigger's zone is the object pushed last, so the two pushes must stay together. Its one
    // list of messages opens the portal and enables the lever, which keeps the two in step.
    objects.push_back(arena::HeroZoneTrigger("PortalPadTrigger", objects.back(),
                                             {{Crc("PortalArch"), kAction_FXPortalOpen, {0}},
                                              {Crc("LeverButton"), kAction_ContextualButtonEnable, {}}}));
    // This pad lies 10 m past the arch and sends its message to the portal alone; LeverButton gets
    // none from it.
    arena::AddPadTrigger(objects, "ClosePad", a, kClosePadZ0, kClosePadZ1, Crc("PortalArch"), kAction_FXPortalClose, 0);

    // The sphere's template (found by the manager by its CRC alone) and the manager.
    tools::ParamBlockBuilder sphere(TimeParadoxSphere::kBlockSize);
    sphere.F32(TimeParadoxSphere::kOffRadius, kSphereRadius);
    // The emitter is an object of its own, and the sphere's block refers to it by the CRC of this
    // name.
    objects.push_back(arenafx::FluxEmitter("SphereMotes"));
    sphere.U32(TimeParadoxSphere::kOffEmitter, Crc("SphereMotes"));
    sphere.U32(TimeParadoxSphere::kOffMaterial, Crc("ParadoxSphereMaterial"));
    sphere.U32(TimeParadoxSphere::kOffCloseAnim, Crc("SphereClose"));
    tools::PakGameObj sphereT = arena::WithLogic(Template("SphereT", scenedemo::kParadoxSphereMesh, 46.0f), "TimeParadoxSphere",
                                                 sphere.Bytes());
    // This overrides the CRC of the name SphereT, and must happen before the push, since the list
    // keeps a copy.
    sphereT.crc = TimeParadoxManager::kSphereCRC;
    objects.push_back(sphereT);
    // The 28 bytes are a 12-byte header and four 4-byte fields: the maximum at 12, the longest and
    // shortest attack at 16 and 20, and the share at 24.
    tools::ParamBlockBuilder manager(28);
    manager.U32(12, kFluxMaximum);
    manager.F32(16, kLongest);
    manager.F32(20, kShortest);
    manager.F32(24, kShare);
    objects.push_back(arena::AreaLogic("ParadoxFlux", a, "TimeParadoxManager", manager.Bytes(), kFluxPadZ1 + 4.0f, 6.0f));

    // FluxPad: a full gauge, then the attack (no hero code starts one yet).
    objects.push_back(arena::CrossZone("FluxZone", a, kFluxPadZ0, kFluxPadZ1));
    tools::TriggerBlock flux;
    flux.name = "FluxPad";
    flux.mode = DemoTrigger::kMode_Zone;
    // The zone is referred to by CRC here, so this trigger does not depend on FluxZone being the
    // last object pushed.
    flux.param = Crc("FluxZone");
    // The gauge is filled before the attack is started; in the other order the start would be sent
    // while the gauge still held its earlier value.
    flux.enterMessages = {{Crc("ParadoxFlux"), kMsg_SetFlux, {kFluxMaximum}}, {Crc("ParadoxFlux"), kMsg_StartFluxAttack, {}}};
    objects.push_back(arena::AreaLogic(flux.name, a, "DemoTrigger", flux.Bytes(), kFluxPadZ0));
}

void AddParadoxHudData(huddemo::GameHudData& hud) {
    hud.SetLabel(kTipTextCRC, kTipText);
    // A dark band across the upper screen's top with the tip's line in it.
    std::vector<huddemo::PlainWindow> windows = {
        huddemo::UpperWindow("ButtonTipPanel", HUDButtonTip::kMainWindowCRC, 0, 0.2f, 0.2f, 0.6f, 0.12f, 0x181820E0u, 955, false)};
    // The text window is tied to the panel by the panel's CRC. Its numbers leave equal margins on
    // both sides: 0.04 + 0.92 + 0.04 = 1 across and 0.1 + 0.8 + 0.1 = 1 down.
    huddemo::PlainWindow text =
        huddemo::UpperWindow("ButtonTipText", HUDButtonTip::kTextWindowCRC, HUDButtonTip::kMainWindowCRC, 0.04f, 0.1f, 0.92f, 0.8f, 0, 1, true);
    text.text = true;
    text.textColour = 0xFFFFFFFFu;
    text.alignX = 1;
    text.alignY = 1;
    // The window is copied into the list, so its text settings have to be complete by now.
    windows.push_back(text);
    hud.AddPlainWindows(windows);
}

// The object carries just a name and a logic class, with no position or parameter block; what it
// shows comes from AddParadoxHudData.
void AddParadoxHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("HUDButtonTip"));
    tools::PakGameObj o;
    o.name = "ButtonTipHud";
    o.hasLogic = true;
    o.logic.className = "HUDButtonTip";
    objects.push_back(o);
}

}  // namespace paradox
