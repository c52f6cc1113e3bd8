// The dialogs' stage.
#include "Tools/Lib/GameSandbox/SandboxDialogStage.h"

#include <cstdio>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DialogBlocks.h"
#include "Tools/Lib/GameObjFixtures/PiPBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sandbox {
namespace {

// Fills a sandbox, before it starts, with the managers, helper objects, cue lengths and dialog
// resources that dialog scenarios play with. Objects go in through Spawn and SpawnHelper, while
// cues and resource bytes go into the sandbox's FakeWorld. PlaceDialogStage calls SpawnTVView for
// the TV part, then builds each dialog from Line values and stores its bytes under the CRC of its
// name. Names tie the pieces together: a line's lists aim at the CRCs of Play<n> and End<n>, so a
// helper of that name has to be spawned for the action to show.
uint32_t Crc(const std::string& name) { return BUCRCGenerate(name.c_str()); }

std::string Hex(uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", crc);
    return text;
}

// A null cue or speaker becomes 0xFFFFFFFF, and a negative `lists` leaves both action lists empty.
// For example, Line("HeroReply", 0.2f, 0.6f, false, 1, "Talker") gets one action aimed at Play1
// and one at End1.
tools::DialogBlock::Line Line(const char* vo, float min, float max, bool tv, int lists, const char* speaker = nullptr) {
    tools::DialogBlock::Line l;
    l.voCRC = vo != nullptr ? Crc(vo) : 0xFFFFFFFFu;
    l.speakerCRC = speaker != nullptr ? Crc(speaker) : 0xFFFFFFFFu;
    l.minDelay = min, l.maxDelay = max, l.onTV = tv;
    if (lists >= 0) {
        // A list's action is the counter's increment: any action a helper receives shows in the trace.
        l.play = {{Crc("Play" + std::to_string(lists)), kAction_CounterIncrement, {}}};
        l.end = {{Crc("End" + std::to_string(lists)), kAction_CounterIncrement, {}}};
    }
    return l;
}

}  // namespace

Obj SpawnTVView(LogicSandbox& sb) {
    sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
    tools::PiPViewBlock tv;
    tv.index = 1;
    tv.universe = 0;
    tv.keepCameras = true;
    tv.introMotionCRC = Crc("TVIntro");
    // The resource key has to be the same CRC that the view's block carries, since nothing else
    // links the two.
    sb.World().SetBinary(tv.introMotionCRC, tools::PiPMotionBlockBytes(tools::PiPMotionBlock()));
    return sb.Spawn("PiPTVControl", tools::PiPViewBlockBytes(tv), {.name = "TVView"});
}

void PlaceDialogStage(LogicSandbox& sb, const std::string& classUnderTest, SpawnOptions& options) {
    // Universe 0 is the controlled one: its TV is view index 1.
    UniverseManager::smuiControlledUniverse = 0;
    sb.Spawn("VOManager", {}, {.name = "VOManager"});
    SpawnTVView(sb);
    // The caller spawns the class under test itself with the name put into options, so spawning it
    // here as well would give two objects of one name. Any other class name gets both objects.
    if (classUnderTest == "DialogManager") {
        options.name = Hex(DialogManager::kNameCRC);
    } else {
        sb.Spawn("DialogManager", {}, {.name = Hex(DialogManager::kNameCRC)});
    }
    if (classUnderTest == "DialogPlayer") {
        options.name = Hex(DialogManager::kTemplateCRC);
    } else {
        sb.Spawn("DialogPlayer", {}, {.name = Hex(DialogManager::kTemplateCRC)});
    }
    for (const char* helper : {"Talker", "Play0", "End0", "Play1", "End1", "Play2", "End2", "Play25", "End25"}) sb.SpawnHelper(helper);
    FakeWorld& w = sb.World();
    w.SetCue("RadioHello", 1.2f);
    w.SetCue("HeroReply", 1.0f);
    w.SetCue("RadioBye", 0.8f);
    w.SetCue("Long", 10.0f);
    w.SetBinary(Crc("RadioTV"), tools::ParamBlockBuilder(28).Bytes());

    tools::DialogBlock talk;
    talk.tvCRC = Crc("RadioTV");
    talk.lines = {Line("RadioHello", 0.5f, 0.5f, true, 0), Line("HeroReply", 0.2f, 0.6f, false, 1, "Talker"),
                  Line("RadioBye", 0.0f, 0.0f, true, 2)};
    w.SetBinary(Crc("RadioTalk"), talk.Bytes());
    for (const auto& [name, chance] : {std::pair{"Sure", 1.0f}, std::pair{"Never", 0.0f}, std::pair{"HalfChance", 0.5f}}) {
        tools::DialogBlock d;
        d.chance = chance;
        d.lines = {Line("RadioBye", 0.0f, 0.0f, false, -1)};
        w.SetBinary(Crc(name), d.Bytes());
    }
    tools::DialogBlock mute;
    mute.lines = {Line("RadioBye", 0.0f, 0.0f, false, -1), Line(nullptr, 0.0f, 0.0f, false, -1)};
    w.SetBinary(Crc("Mute"), mute.Bytes());
    tools::DialogBlock many;
    // All 26 lines play the same short cue and only index 25 has lists, so an action on Play25 or
    // End25 shows that the last line was reached.
    many.lines.assign(26, Line("RadioBye", 0.0f, 0.0f, false, -1));
    many.lines.back() = Line("RadioBye", 0.0f, 0.0f, false, 25);
    w.SetBinary(Crc("Many"), many.Bytes());
    tools::DialogBlock stuck;
    stuck.lines = {Line("Long", 0.0f, 0.0f, false, 0), Line("RadioBye", 0.0f, 0.0f, false, 1)};
    w.SetBinary(Crc("Stuck"), stuck.Bytes());
    tools::DialogBlock twoTV;
    twoTV.tvCRC = Crc("RadioTV");
    twoTV.lines = {Line("RadioBye", 0.0f, 0.0f, true, -1), Line("RadioBye", 0.0f, 0.0f, true, -1),
                   Line("RadioBye", 0.0f, 0.0f, false, -1)};
    w.SetBinary(Crc("TwoTV"), twoTV.Bytes());
}

}  // namespace sandbox
