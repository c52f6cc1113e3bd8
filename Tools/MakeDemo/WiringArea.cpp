// The level's wiring demo.
#include "Tools/MakeDemo/WiringArea.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace wiring {

namespace {

constexpr uint32_t kExpiryTag = 0x4F698746u;
// Every query bit but the crawlable ones.
constexpr uint32_t kWiringQueryMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Wiring"); }

uint32_t Crc(const char* name) { return tools::PakCrc(name); }

uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::PakGameObj Logic(const std::string& name, const std::string& className, const std::vector<uint8_t>& block,
                        float ahead, float east = 0.0f) {
    return arena::AreaLogic(name, Area(), className, block, ahead, east);
}

// A pad: a zone across the area from z0 to z1 ahead of the start and the zone trigger watching
// the hero on it.
void AddPad(std::vector<tools::PakGameObj>& objects, const std::string& name, float z0, float z1,
            const tools::TriggerActions& enter, bool once = true, const tools::TriggerActions& exit = {}) {
    objects.push_back(arena::Centred(arena::CrossZone(name + "Area", Area(), z0, z1)));
    objects.push_back(arena::HeroZoneTrigger(name, objects.back(), enter, exit, once));
}

tools::TriggerActions CountStep(uint32_t step) {
    return {{Crc("GemCounter"), kAction_CounterIncrement, {}},
            {Crc("GemGoal"), kAction_ObjectiveIncrement, {}},
            {Crc("PadOrder"), kAction_SequenceStep, {step}}};
}

}  // namespace

void AddWiringGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "WiringGround", kWiringQueryMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddWiringArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"ZoneTrigger", "ProximityTrigger", "ButtonTrigger", "TimerTrigger", "CounterTrigger",
                             "SequenceTrigger", "RelayTrigger", "ObjectiveCounter"}) {
        classes.push_back(tools::LogicResource(name));
    }
    tools::TriggerActions a = CountStep(1);
    a.push_back({Crc("WalkTimer"), kAction_TimerStart, {}});
    AddPad(objects, "PadA", 6.0f, 8.0f, a);
    AddPad(objects, "WrongPad", 10.0f, 12.0f, {{Crc("PadOrder"), kAction_SequenceStep, {3}}});
    AddPad(objects, "PadB", 14.0f, 16.0f, CountStep(2));
    tools::TriggerActions c = CountStep(3);
    c.push_back({Crc("WalkTimer"), kAction_TimerStop, {}});
    AddPad(objects, "PadC", 22.0f, 24.0f, c);
    AddPad(objects, "PressZone", 40.0f, 44.0f, {{Crc("ButtonPost"), kAction_ButtonTriggerEnable, {}}}, false,
           {{Crc("ButtonPost"), kAction_ButtonTriggerDisable, {}}});

    tools::TimerTriggerBlock walk;
    walk.duration = 4.0f;
    walk.events = {{0.5f, {}}};
    objects.push_back(Logic("WalkTimer", "TimerTrigger", walk.Bytes(), 0.0f));

    tools::CounterTriggerBlock counter;
    counter.thresholds = {{3, {{Crc("ExitRelay"), kAction_RelayOpen, {}}}}};
    objects.push_back(Logic("GemCounter", "CounterTrigger", counter.Bytes(), 0.0f));

    tools::ObjectiveCounterBlock goal;
    goal.iconCRC = Crc("GemIcon");
    goal.start = 0;
    goal.target = 3;
    goal.hideDelay = 2.0f;
    objects.push_back(Logic("GemGoal", "ObjectiveCounter", goal.Bytes(), 0.0f));

    // The clock: 6 s down to 0, a 1 s intro pulse of amplitude 1.4, the warning at 3 s, the
    // title ClockTitle, the expiry ClockExpiry, a 0.5 s move.
    tools::SequenceTriggerBlock order;
    order.steps = {{3,
                    {{Crc("GenericTimer"),
                      kAction_GenericTimerStart,
                      {Word(6.0f), Word(1.0f), Word(3.0f), Word(1.4f), Crc("ClockTitle"), Crc("ClockExpiry"),
                       Word(0.5f), 0, Word(0.0f), 0, 0, Word(1.0f)}}}}};
    objects.push_back(Logic("PadOrder", "SequenceTrigger", order.Bytes(), 0.0f));

    tools::RelayTriggerBlock relay;
    relay.open = {{Crc("Flash"), kAction_HUDFlashStart, {Word(0.2f), Word(0.3f), Word(0.5f)}}};
    objects.push_back(Logic("ExitRelay", "RelayTrigger", relay.Bytes(), 0.0f));

    tools::ProximityTriggerBlock beacons;
    beacons.radius = 4.0f;
    beacons.margin = 0.5f;
    beacons.groupEdgesOnly = true;
    beacons.objects = {{Crc("BeaconL"), {}, {}}, {Crc("BeaconR"), {}, {}}};
    objects.push_back(Logic("Beacons", "ProximityTrigger", beacons.Bytes(), 30.0f));
    for (const auto& [name, east, ahead] : {std::tuple{"BeaconL", -3.0f, 30.0f}, std::tuple{"BeaconR", 3.0f, 33.0f}}) {
        tools::PakGameObj o;
        o.name = name;
        o.position[0] = Area().startX + east;
        o.position[2] = Area().startZ + ahead;
        objects.push_back(o);
    }

    tools::ButtonTriggerBlock button;
    button.button = 7;  // logic input 44: X with A up (80 is not in this game's input map)
    button.once = true;
    button.press = {{Crc("GemCounter"), kAction_CounterCheck, {}}};
    objects.push_back(Logic("ButtonPost", "ButtonTrigger", button.Bytes(), 42.0f));
}

void AddWiringBlocks(std::vector<tools::PakParamEntry>& entries) {
    // The clock's expiry: tagged, its actions at 12 fire ExitRelay.
    tools::ParamBlockBuilder expiry(16, kExpiryTag);
    expiry.Actions(12, {{Crc("ExitRelay"), kAction_RelayFire, {}}});
    tools::PakParamEntry e;
    e.header.crc = Crc("ClockExpiry");
    e.header.name = "block";
    e.blocks.push_back({Crc("ClockExpiry"), tools::PakParamBlock::Blob(expiry.Bytes())});
    entries.push_back(e);
}

namespace {

huddemo::PlainWindow HudWindow(const std::string& name, uint32_t crc, float x, float y, float w, float h,
                               uint32_t colour, uint32_t flags, uint32_t priority) {
    return huddemo::Quad(name, crc, 0, x, y, w, h, colour, flags, priority);
}

// A window of the lower screen inside `parent`, at (x, y, w, h) of it.
huddemo::PlainWindow LowerChild(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w,
                                float h, uint32_t priority) {
    huddemo::PlainWindow p = huddemo::Quad(name, crc, 1, x, y, w, h, 0xFFFFFFFFu, 0x1 | 0x200, priority);
    p.parentCrc = parent;
    return p;
}

// The objective's icon: a green gem (a diamond with a lighter upper facet) on a clear ground.
tools::TexImage GemIcon() {
    tools::TexImage im;
    im.width = im.height = 16;
    im.rgba.assign(16 * 16 * 4, 0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const float dx = std::fabs(float(x) - 7.5f), dy = float(y) - 7.5f;
            if (dx + std::fabs(dy) * 0.8f > 7.5f) continue;
            uint8_t* p = &im.rgba[(size_t(y) * 16 + x) * 4];
            const bool upper = dy < -1.5f;
            p[0] = upper ? 120 : 30, p[1] = upper ? 255 : 210, p[2] = upper ? 150 : 80, p[3] = 255;
        }
    }
    return im;
}

}  // namespace

void AddWiringHudData(huddemo::GameHudData& hud) {
    // The clock (upper screen, written hidden): its yellow count in the top right corner, the
    // middle of the screen where its intro and warning pulse, its title above that; the flash, a
    // white card over the whole upper screen.
    constexpr uint32_t kYellow = 0xFFFFDC00u;  // alpha, red, green, blue
    huddemo::PlainWindow clock =
        HudWindow("GenericTimerText", 0x42576B04u, 0.68f, 0.03f, 0.3f, 0.16f, 0x00000000u, 0x10, 960);
    clock.text = true;
    clock.textColour = kYellow;
    // Its digits twice the HUD's size, to be read at a glance while running.
    clock.styleCrc = Crc("ClockStyle");
    hud.AddTextStyle(clock.styleCrc, 0xFFFFFFFFu, 3.0f);
    huddemo::PlainWindow title =
        HudWindow("GenericTimerTitle", 0x5353CD1Au, 0.3f, 0.28f, 0.4f, 0.1f, 0x00000000u, 0x10, 961);
    title.text = true;
    title.textColour = kYellow;
    hud.AddPlainWindows(
        {clock, title, HudWindow("GenericTimerIntro", 0x648EBCBAu, 0.38f, 0.42f, 0.24f, 0.12f, 0x00000000u, 0x10, 959),
         HudWindow("FlashCard", 0x6CC8E8EFu, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0x10 | 0x20, 3000)});

    // The objective counter (lower screen, written hidden): the gem and its green "count/target"
    // on a dark panel above the button help bar.
    constexpr uint32_t kObjectiveBase = 0xBA67BB61u, kObjectiveText = 0x0D62739Du, kObjectiveIcon = 0xC5D4C2AAu;
    huddemo::PlainWindow count = LowerChild("ObjectiveCount", kObjectiveText, kObjectiveBase, 0.4f, 0.0f, 0.55f, 1.0f, 2);
    count.text = true;
    count.textColour = 0xFF50E070u;
    count.styleCrc = Crc("ObjectiveStyle");
    hud.AddTextStyle(count.styleCrc, 0xFFFFFFFFu, 2.5f);
    hud.AddPlainWindows({huddemo::Quad("ObjectivePanel", kObjectiveBase, 1, 0.34f, 0.5f, 0.32f, 0.18f, 0x102818C0u, 0x20, 930),
                         LowerChild("ObjectiveIcon", kObjectiveIcon, kObjectiveBase, 0.04f, 0.1f, 0.32f, 0.8f, 1), count});
    hud.AddTexture("GemIcon", GemIcon());
    // The keys (upper screen, right side, under the clock): three gold icons written hidden, each
    // shown as its key is collected, flying in from the reference window in the screen's middle.
    // The frame holding them draws nothing of its own.
    constexpr uint32_t kGold = 0xE8B830FFu;
    hud.AddPlainWindows({HudWindow("KeyFrame", 0x772AC13Cu, 0.76f, 0.18f, 0.22f, 0.08f, 0xFFFFFFFFu, 0x10, 962),
                         HudWindow("KeyFlyFrom", 0x14100BE1u, 0.44f, 0.44f, 0.12f, 0.12f, 0xFFFFFFFFu, 0x10, 962),
                         HudWindow("KeyIcon0", 0x6BA7E81Au, 0.77f, 0.19f, 0.06f, 0.06f, kGold, 0x10 | 0x20, 963),
                         HudWindow("KeyIcon1", 0x67602411u, 0.84f, 0.19f, 0.06f, 0.06f, kGold, 0x10 | 0x20, 963),
                         HudWindow("KeyIcon2", 0x582F0458u, 0.91f, 0.19f, 0.06f, 0.06f, kGold, 0x10 | 0x20, 963)});
    // The door timer (upper screen, bottom middle, written hidden): an orange bar emptying over
    // a dark panel.
    hud.AddPlainWindows({HudWindow("DoorTimerPanel", 0xD8C55AE2u, 0.3f, 0.9f, 0.4f, 0.05f, 0x202020C0u, 0x10 | 0x20, 955),
                         huddemo::UpperWindow("DoorTimerBar", 0x9FC3038Au, 0xD8C55AE2u, 0.0f, 0.0f, 1.0f, 1.0f,
                                              0xF08020FFu, 1)});

    hud.SetLabel(Crc("ClockTitle"), u"RUN!");
    // The text codes: 0xE008 a number, 0xE00F and a width a zero-padded one.
    hud.SetLabel(0x42576B04u, u"\xE008.\xE00F\x0002");
    hud.SetLabel(0x5B318596u, u"\xE008:\xE00F\x0002.\xE00F\x0002");
    hud.SetLabel(0x203F2412u, u"\xE008");
    hud.SetLabel(0xBA67BB61u, u"\xE008/\xE008");
}

void AddWiringHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const auto& [name, className] :
         {std::pair{"GenericTimer", "HUDGenericTimer"}, std::pair{"Flash", "HUDFlash"}, std::pair{"Keys", "HUDKey"},
          std::pair{"DoorTimer", "HUDDoorTimer"}, std::pair{"ObjectiveHUD", "HUDObjectiveCounter"}}) {
        classes.push_back(tools::LogicResource(className));
        tools::PakGameObj o;
        o.name = name;
        o.hasLogic = true;
        o.logic.className = className;
        // The objective counter trigger finds its HUD by this name's CRC.
        if (std::strcmp(className, "HUDObjectiveCounter") == 0) o.crc = 0xCED4E954u;
        objects.push_back(o);
    }
}

}  // namespace wiring
