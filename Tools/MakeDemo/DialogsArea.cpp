// The level's dialog demo.
#include "Tools/MakeDemo/DialogsArea.h"

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPiP.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DialogBlocks.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/PiPBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace dialogs {

namespace {

// Every query bit but the crawlable ones.
constexpr uint32_t kDialogsQueryMask = 0xFFD7FFFFu;
// The TV view's camera, found by this name.
constexpr uint32_t kTVCameraCRC = 0x53003183u;

const arena::Area& Area() { return arena::RequireArea("Dialogs"); }

uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

// The TV view's motion data and the HUD element of its frame.
constexpr const char* kTVIntro = "TVIntro";
constexpr const char* kFrameElement = "TVFrameElement";

}  // namespace

void AddDialogsGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "DialogsGround", kDialogsQueryMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDialogsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"ZoneTrigger", "CounterTrigger", "PiPTVControl", "HUDPiP"}) classes.push_back(tools::LogicResource(name));
    objects.push_back(arena::Centred(arena::CrossZone("TalkPadArea", Area(), 4.0f, 6.0f)));
    objects.push_back(arena::HeroZoneTrigger("TalkPad", objects.back(),
                                             {{DialogManager::kNameCRC, kAction_PlayDialog, {Crc("RadioTalk")}}}, {}, true));
    objects.push_back(arena::AreaLogic("LineCounter", Area(), "CounterTrigger", tools::CounterTriggerBlock().Bytes(), 0.0f));
    // The TV view beside the way, its anchor (where the radio man's picture would be shot), the
    // TV camera and the frame's HUD element. The view keeps the main cameras: the TV set stands
    // in the arena's own level. Its intro motion changes nothing (time scale 1); the frame
    // appears as the view plays and goes as it stops.
    tools::PiPViewBlock tv;
    tv.index = 1;
    tv.universe = 0;
    tv.keepCameras = true;
    tv.introMotionCRC = Crc(kTVIntro);
    tv.word76 = Crc("TVAnchor");
    tv.playActions = {{Crc(kFrameElement), kAction_HUDAppear, {}}};
    tv.endActions = {{Crc(kFrameElement), kAction_HUDDisappear, {}}};
    objects.push_back(arena::AreaLogic("TVView", Area(), "PiPTVControl", tools::PiPViewBlockBytes(tv), 10.0f, 6.0f));
    objects.push_back(arena::AreaLogic(kFrameElement, Area(), "HUDPiP", {}, 10.0f, 6.0f));
    tools::PakGameObj anchor;
    anchor.name = "TVAnchor";
    anchor.position[0] = Area().startX + 6.0f;
    anchor.position[1] = 1.5f;
    anchor.position[2] = Area().startZ + 10.0f;
    objects.push_back(anchor);
    tools::PakGameObj camera = anchor;
    camera.name = "TVCamera";
    camera.crc = kTVCameraCRC;
    camera.position[2] -= 2.0f;
    objects.push_back(camera);
}

void AddDialogsBlocks(std::vector<tools::PakParamEntry>& entries) {
    tools::DialogBlock talk;
    talk.chance = 1.0f;
    talk.tvCRC = Crc("RadioTV");
    tools::DialogBlock::Line hello, reply, bye;
    hello.voCRC = Crc("RadioHello");
    hello.minDelay = hello.maxDelay = 0.5f;
    hello.onTV = true;
    hello.play = {{Crc("LineCounter"), kAction_CounterIncrement, {}}};
    reply.voCRC = Crc("HeroReply");
    reply.speakerCRC = Crc("Hero");
    reply.minDelay = 0.2f;
    reply.maxDelay = 0.6f;
    reply.end = {{Crc("LineCounter"), kAction_CounterIncrement, {}}};
    bye.voCRC = Crc("RadioBye");
    bye.onTV = true;
    talk.lines = {hello, reply, bye};
    entries.push_back(arena::BlockEntry("RadioTalk", Crc("RadioTalk"), talk.Bytes()));
    // The TV data: no intro animation, the idle animation, the character and the talk animation
    // of the radio man's head.
    tools::ParamBlockBuilder radio(28);
    radio.U32(16, Crc("RadioGuyIdle"));
    radio.U32(20, Crc("RadioGuy"));
    radio.U32(24, Crc("RadioGuyTalk"));
    entries.push_back(arena::BlockEntry("RadioTV", Crc("RadioTV"), radio.Bytes()));
    // The TV view's intro motion: no animation, time scale 1, no sound, fog or camera.
    entries.push_back(arena::BlockEntry(kTVIntro, Crc(kTVIntro), tools::PiPMotionBlockBytes(tools::PiPMotionBlock())));
}

void AddDialogsManagers(std::vector<tools::PakResource>& classes, std::vector<tools::PakGameObj>& objects) {
    for (const char* name : {"DialogManager", "DialogPlayer", "PiPManager"}) {
        classes.push_back(tools::LogicResource(name));
        tools::PakGameObj o;
        o.name = name;
        o.hasLogic = true;
        o.logic.className = name;
        objects.push_back(o);
    }
    objects[objects.size() - 3].crc = DialogManager::kNameCRC;
    objects[objects.size() - 2].name = "DialogPlayerTemplate";
    objects[objects.size() - 2].crc = DialogManager::kTemplateCRC;
}

void AddDialogsHudData(huddemo::GameHudData& hud) {
    // The upper screen's top right corner: a cyan frame round a dark blue screen, the radio man's
    // head (a tan face with dark hair) in it.
    const uint32_t frame = HUDPiP::kBaseWindowCRC;
    hud.AddPlainWindows({huddemo::Quad(kFrameWindow, frame, 0, 0.66f, 0.04f, 0.3f, 0.42f, 0x00FFFFFFu, 0x10 | 0x20, 940),
                         huddemo::UpperWindow("TVScreen", Crc("TVScreen"), frame, 0.06f, 0.06f, 0.88f, 0.88f, 0x102040FFu, 1),
                         huddemo::UpperWindow("RadioGuyHair", Crc("RadioGuyHair"), Crc("TVScreen"), 0.3f, 0.14f, 0.4f, 0.2f,
                                              0x302010FFu, 2),
                         huddemo::UpperWindow("RadioGuyFace", Crc("RadioGuyFace"), Crc("TVScreen"), 0.32f, 0.28f, 0.36f, 0.5f,
                                              0xD8A070FFu, 2),
                         huddemo::UpperWindow("RadioGuyMouth", Crc("RadioGuyMouth"), Crc("RadioGuyFace"), 0.3f, 0.7f, 0.4f,
                                              0.1f, 0x602020FFu, 3)});
}

}  // namespace dialogs
