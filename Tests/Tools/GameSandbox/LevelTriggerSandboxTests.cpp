// The level's trigger classes in the logic sandbox: per class a table of blocks and scenario
// scripts against the `trigger` lines they write, with their sandbox frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDDoorTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDGenericTimer.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace leveltriggertest {

using tools::TriggerActions;

// One row of a table: what to spawn, what to feed it and what it must log. RunCase plays a row in
// a child process of its own, so rows do not depend on each other's order. The members with
// defaults come last, so that a brace list may stop after `lines`.
struct TriggerCase {
    const char* name;
    const char* className;
    const char* objectName;  // a name the log knows
    std::vector<uint8_t> block;
    std::string script;
    // The last frame stepped, counted from 1 and included. A script line with a higher frame
    // number would not run, and an unwanted late log line is noticed only if the count reaches
    // past it.
    uint32_t frames;
    // The `trigger` lines in order, each "<sandbox frame> <text>" (a frame of -1: not checked).
    std::vector<std::pair<int, std::string>> lines;
    bool spawned = true;  // the hero spawned and playing
    // The bracketed tag looked for in the trace. The HUD rows set "gamehud" here.
    const char* channel = "trigger";
    // The empty default is a prefix of every line, so it filters nothing out.
    const char* only = "";  // keep only the lines that begin with this
};

// An action list with a single entry for the helper "Bell", without parameters. RunCase spawns
// that helper for each row, so the target exists.
TriggerActions ToBell(uint32_t action) { return {{BUCRCGenerate("Bell"), action, {}}}; }

// The lines of a channel in a trace: (sandbox frame, text after the line's own frame).
std::vector<std::pair<int, std::string>> ChannelLines(const std::vector<std::string>& trace, const std::string& channel) {
    std::vector<std::pair<int, std::string>> out;
    // The spaces and brackets belong to the tag, so a channel name that merely occurs inside a
    // line's text does not match.
    const std::string tag = " [" + channel + "] ";
    for (const std::string& line : trace) {
        const size_t at = line.find(tag);
        if (at == std::string::npos) continue;
        std::string text = line.substr(at + tag.size());
        // Drops a leading frame stamp: "F12 trigger PadA enter" becomes "trigger PadA enter". The
        // digit test keeps a text that simply starts with a capital F. For a stamp without a space
        // after it, find gives npos, npos + 1 wraps to 0, and the text stays whole.
        if (text.size() > 1 && text[0] == 'F' && text[1] >= '0' && text[1] <= '9') text = text.substr(text.find(' ') + 1);
        // A trace line starts with one character and then its frame number. substr(1) skips that
        // character and stoi stops at the first non-digit; a line without a number there would
        // throw.
        out.emplace_back(std::stoi(line.substr(1)), text);
    }
    return out;
}

// Spawns the object and its helpers, plays the script frame by frame, then compares the chosen
// channel with the expected lines in order. The spawn status set on the way is a static of
// GameManager; since it is set in a child process, it does not reach the next row.
void RunCase(const TriggerCase& c) {
    SCOPED_TRACE(c.name);
    test::RunInChildProcess([&c] {
        // rfind with position 0 is a prefix test. Classes whose name begins with HUD get the game
        // HUD resources added to their spawn options, which has to happen before Spawn is given
        // those options.
        const bool hud = std::string(c.className).rfind("HUD", 0) == 0;
        testsupport::TestTempDir dir("leveltrigger");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options{.name = c.objectName};
        if (hud) sandbox::AddGameHudResources(options);
        const sandbox::Obj trigger = sb.Spawn(c.className, c.block, options);
        // The same four helpers are there for all rows, needed or not: Bell receives the actions,
        // the scripts move Hero, and the proximity rows place the two beacons.
        sb.SpawnHelper("Bell");
        sb.SpawnHelper("Hero");
        sb.SpawnHelper("BeaconL");
        sb.SpawnHelper("BeaconR");
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        // The hero is made the controlled object by a line put ahead of the row's own, so it holds
        // from frame 0. A script that does not parse ends the row here with the parser's message.
        ASSERT_TRUE(sandbox::ParseScript("0 controlled Hero\n" + c.script, &lines, &error)) << error;
        GameManager::smuiSpawnStatus = c.spawned ? GameManager::kSpawn_Spawned : GameManager::kSpawn_None;
        sandbox::ScriptRunner runner(sb, trigger);
        // Lines for frame 0 run before the first step, so the starting positions and the scripted
        // zone answer are in place when the trigger updates for the first time.
        runner.RunFrame(lines, 0);
        for (uint32_t f = 1; f <= c.frames; ++f) {
            sb.BeginFrame();
            // Script lines run after BeginFrame and before Step, so what a line sets at frame 3 is
            // already seen by the update of frame 3. This is why many expected lines carry the
            // same frame number as the script line that causes them.
            runner.RunFrame(lines, f);
            // Thirty steps make one second: a 1 s timer started at frame 2 is expected to end at
            // frame 32.
            ASSERT_TRUE(sb.Step(1.0f / 30.0f));
        }
        std::vector<std::pair<int, std::string>> got;
        for (const auto& line : ChannelLines(sb.Trace(), c.channel)) {
            if (line.second.rfind(c.only, 0) == 0) got.push_back(line);
        }
        // The counts must match before the loop below indexes both lists with one index. It also
        // makes an extra log line a failure, which is how the rows prove that something did not
        // happen.
        ASSERT_EQ(got.size(), c.lines.size()) << sb.TraceText();
        for (size_t i = 0; i < got.size(); ++i) {
            // The expected text has to be only the beginning of the logged one, so "trigger
            // WalkTimer time" accepts whatever follows it.
            EXPECT_EQ(got[i].second.rfind(c.lines[i].second, 0), 0u) << got[i].second;
            if (c.lines[i].first >= 0) EXPECT_EQ(got[i].first, c.lines[i].first) << got[i].second;
        }
    });
}

// A zone block whose entry activates the bell. Without `exitList` the exit list stays empty, which
// matters together with `once`: a once trigger with exit actions still reports the first exit, one
// without them stops after the entry.
tools::ZoneTriggerBlock Zone(bool once, bool exitList) {
    tools::ZoneTriggerBlock z;
    z.once = once;
    z.enter = ToBell(kAction_Activate);
    if (exitList) z.exit = ToBell(kAction_Deactivate);
    return z;
}

// In and out of the zone at frames 3, 6, 9 and 12.
const char* const kCrossings = "0 answer APIZone.IsObjInZone 0\n3 answer APIZone.IsObjInZone 1\n6 answer APIZone.IsObjInZone 0\n"
                               "9 answer APIZone.IsObjInZone 1\n12 answer APIZone.IsObjInZone 0\n";

// The zone test itself is scripted: the answer to APIZone.IsObjInZone decides whether the hero is
// inside, and no position is involved. Each row starts from an answer at frame 0, because the
// trigger reports changes; the row that starts with 1 logs an entry at frame 1.
TEST(LevelTriggerSandbox, ZoneTrigger) {
    // Zone() names no target object, so with `useHero` off as well nothing is left to watch and
    // the trigger removes itself. The crossings that follow must add no line.
    tools::ZoneTriggerBlock nothing = Zone(false, true);
    nothing.useHero = false;
    const TriggerCase cases[] = {
        {"every crossing", "ZoneTrigger", "PadA", Zone(false, true).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}, {6, "trigger PadA exit"}, {9, "trigger PadA enter"}, {12, "trigger PadA exit"}}},
        {"once with an exit list: the entry, then the first exit", "ZoneTrigger", "PadA", Zone(true, true).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}, {6, "trigger PadA exit"}}},
        {"once without an exit list: the entry only", "ZoneTrigger", "PadA", Zone(true, false).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}}},
        {"an entry while a respawn is pending is reported after it", "ZoneTrigger", "PadA", Zone(false, true).Bytes(),
         "0 answer APIZone.IsObjInZone 0\n2 flag busy 13 add\n3 answer APIZone.IsObjInZone 1\n8 flag busy 13 remove\n", 12,
         {{-1, "trigger PadA enter"}}},
        {"disabled, then enabled with the hero inside", "ZoneTrigger", "PadA", Zone(false, true).Bytes(),
         "0 answer APIZone.IsObjInZone 1\n2 action kAction_ZoneTriggerDisable\n5 action kAction_ZoneTriggerEnable\n", 8,
         {{1, "trigger PadA enter"}, {-1, "trigger PadA enter"}}},
        {"neither target nor hero: removed", "ZoneTrigger", "PadA", nothing.Bytes(), kCrossings, 14,
         {{-1, "trigger PadA removed: nothing to watch"}}},
    };
    // In the respawn row the hero goes in at 3 while busy flag 13 is set from 2 to 8. The entry is
    // held back, not lost: one enter line is expected. In the once rows the crossings at 9 and 12
    // must stay silent.
    for (const TriggerCase& c : cases) RunCase(c);
}

// The hero at x and the beacons at x -3 and 3 (radius 4, margin 0.5: in below 3.5, out beyond 4.5).
TEST(LevelTriggerSandbox, ProximityTrigger) {
    // The hero stands at the x of BeaconL in the first row, so the distance is simply |z|: 3.8 and
    // 4.2 do not let it in, 3 does at frame 7, 4.2 and 3.8 do not let it out, 5 does at frame 13,
    // and 4.2 does not let it in again.
    tools::ProximityTriggerBlock p;
    p.radius = 4.0f;
    p.margin = 0.5f;
    p.objects = {{BUCRCGenerate("BeaconL"), ToBell(kAction_Activate), ToBell(kAction_Deactivate)}};
    p.anyEnter = ToBell(kAction_Activate);
    p.anyLeave = ToBell(kAction_Deactivate);
    // Copied after the lists are filled, so the pair keeps BeaconL and the group lists and adds
    // BeaconR with empty lists of its own. BeaconR still logs its enter and leave lines.
    tools::ProximityTriggerBlock pair = p;
    pair.objects.push_back({BUCRCGenerate("BeaconR"), {}, {}});
    // Group lines are then due only when the number of beacons in range leaves or returns to 0.
    // With the hero at x 0 both are 3 away, so BeaconR enters without a group line; at x 5 BeaconL
    // is 8 away and leaves, BeaconR is 2 away and stays; at x 20 BeaconR leaves too and the group
    // with it.
    pair.groupEdgesOnly = true;
    // At z -20 the hero starts out of range of both beacons, so the first enter line comes from a
    // scripted move.
    const std::string beacons = "0 pos BeaconL -3 0 0\n0 pos BeaconR 3 0 0\n0 pos Hero -3 0 -20\n";
    const TriggerCase cases[] = {
        {"between the radii nothing changes", "ProximityTrigger", "Beacons", p.Bytes(),
         beacons + "3 pos Hero -3 0 -3.8\n5 pos Hero -3 0 -4.2\n7 pos Hero -3 0 -3\n9 pos Hero -3 0 -4.2\n11 pos Hero -3 0 -3.8\n"
                   "13 pos Hero -3 0 -5\n15 pos Hero -3 0 -4.2\n",
         17,
         {{7, "trigger Beacons enter BeaconL"}, {7, "trigger Beacons group enter"}, {13, "trigger Beacons leave BeaconL"},
          {13, "trigger Beacons group leave"}}},
        {"group edges: the first in and the last out", "ProximityTrigger", "Beacons", pair.Bytes(),
         beacons + "3 pos Hero -3 0 0\n5 pos Hero 0 0 0\n7 pos Hero 5 0 0\n9 pos Hero 20 0 0\n", 11,
         {{3, "trigger Beacons enter BeaconL"}, {3, "trigger Beacons group enter"}, {5, "trigger Beacons enter BeaconR"},
          {7, "trigger Beacons leave BeaconL"}, {9, "trigger Beacons leave BeaconR"}, {9, "trigger Beacons group leave"}}},
        {"nothing while a respawn is pending", "ProximityTrigger", "Beacons", p.Bytes(),
         beacons + "2 flag busy 13 add\n3 pos Hero -3 0 0\n6 flag busy 13 remove\n", 9, {{6, "trigger Beacons enter BeaconL"},
         {6, "trigger Beacons group enter"}}},
    };
    // In the respawn row the hero is in range from frame 3, but both lines are due at 6, when busy
    // flag 13 is removed. That removal runs before the step, so the same frame reports the entry.
    for (const TriggerCase& c : cases) RunCase(c);
}

// An input line with 1 presses and one with 0 releases, so the release between two presses makes
// the second a new one. With `once` the press at 8 must log nothing. Unlike a zone entry, a press
// made while busy flag 13 is set is dropped and not made up for later: of the presses at 2, 6 and
// 9 only the last counts.
TEST(LevelTriggerSandbox, ButtonTrigger) {
    tools::ButtonTriggerBlock b;
    b.press = ToBell(kAction_Activate);
    b.once = true;
    tools::ButtonTriggerBlock again = b;
    again.once = false;
    const TriggerCase cases[] = {
        {"once: the prompt, one press, the prompt off", "ButtonTrigger", "ButtonPost", b.Bytes(),
         "2 action kAction_ButtonTriggerEnable\n5 input 80 1\n6 input 80 0\n8 input 80 1\n", 10,
         {{2, "trigger ButtonPost prompt on"}, {5, "trigger ButtonPost press"}, {-1, "trigger ButtonPost prompt off"}}},
        {"nothing before it is enabled; a press during a respawn is dropped", "ButtonTrigger", "ButtonPost", again.Bytes(),
         "2 input 80 1\n3 input 80 0\n4 action kAction_ButtonTriggerEnable\n5 flag busy 13 add\n6 input 80 1\n7 input 80 0\n"
         "8 flag busy 13 remove\n9 input 80 1\n",
         11, {{4, "trigger ButtonPost prompt on"}, {9, "trigger ButtonPost press"}}},
    };
    for (const TriggerCase& c : cases) RunCase(c);
}

// The end activates the bell and an interrupt deactivates it, so the two outcomes run different
// lists. The duration is in seconds.
tools::TimerTriggerBlock Timer(float duration) {
    tools::TimerTriggerBlock t;
    t.duration = duration;
    t.realTime = true;
    t.end = ToBell(kAction_Activate);
    t.interrupt = ToBell(kAction_Deactivate);
    return t;
}

TEST(LevelTriggerSandbox, TimerTrigger) {
    tools::TimerTriggerBlock half = Timer(10.0f);
    // The event's key is a fraction of the duration, not a time: 0.5 of 10 s is 5 s, or 150
    // frames. The event is expected at 151 and the end at 302, and the row runs to 310 so that a
    // repeated event would show up as an extra line.
    half.events = {{0.5f, ToBell(kAction_Activate)}};
    // Silence is tested by running on past the moment the timer would have ended. A 2 s timer
    // started at 2 would end near frame 62, and the row with the reset runs to 80; the refused 1 s
    // start runs to 40, past 32. The payload 0000c07f is a float with its lowest byte first,
    // 7fc00000, which is a NaN.
    const TriggerCase cases[] = {
        {"stopped with time left: interrupt", "TimerTrigger", "WalkTimer", Timer(2.0f).Bytes(),
         "2 action kAction_TimerStart\n10 action kAction_TimerStop\n", 14,
         {{2, "trigger WalkTimer start"}, {10, "trigger WalkTimer interrupt"}}},
        {"stopped by a respawn's reset: nothing", "TimerTrigger", "WalkTimer", Timer(2.0f).Bytes(),
         "2 action kAction_TimerStart\n10 send kMsg_RespawnReset\n", 80, {{2, "trigger WalkTimer start"}}},
        {"run out: end", "TimerTrigger", "WalkTimer", Timer(1.0f).Bytes(), "2 action kAction_TimerStart\n", 40,
         {{2, "trigger WalkTimer start"}, {32, "trigger WalkTimer end"}}},
        {"an event at half of 10 s fires once", "TimerTrigger", "WalkTimer", half.Bytes(), "2 action kAction_TimerStart\n", 310,
         {{2, "trigger WalkTimer start"}, {151, "trigger WalkTimer event 0.5"}, {302, "trigger WalkTimer end"}}},
        {"a start while a respawn is pending is refused", "TimerTrigger", "WalkTimer", Timer(1.0f).Bytes(),
         "1 flag busy 13 add\n2 action kAction_TimerStart\n", 40, {{2, "trigger WalkTimer start refused"}}},
        {"a time that is not a number ends the timer", "TimerTrigger", "WalkTimer", Timer(5.0f).Bytes(),
         "2 action kAction_TimerStart\n5 send kMsg_TimerTriggerSetTime 0000c07f\n", 10,
         {{2, "trigger WalkTimer start"}, {5, "trigger WalkTimer time not finite"}, {-1, "trigger WalkTimer end"}}},
        {"a duration that is not a number ends at once", "TimerTrigger", "WalkTimer", Timer(std::nanf("")).Bytes(),
         "2 action kAction_TimerStart\n", 8,
         {{-1, "trigger WalkTimer duration not finite"}, {2, "trigger WalkTimer start"}, {-1, "trigger WalkTimer end"}}},
    };
    for (const TriggerCase& c : cases) RunCase(c);
    TriggerCase before{"a start before the hero is spawned is refused", "TimerTrigger", "WalkTimer", Timer(1.0f).Bytes(),
                       "2 action kAction_TimerStart\n", 40, {{2, "trigger WalkTimer start refused"}}};
    // Changed after the brace list, which stops at `lines` and so leaves the default of true.
    // RunCase turns false into kSpawn_None, and the start must then be refused just as during a
    // respawn.
    before.spawned = false;
    RunCase(before);
}

TEST(LevelTriggerSandbox, TimelinesAndRandomTimers) {
    tools::RandomTimerTriggerBlock r;
    // Equal bounds leave nothing to chance: each start fires after 1 s, about 30 frames. The
    // starts at 2 and 60 do not overlap, and running to 130 leaves time for a third line if the
    // timer started itself again.
    r.minInterval = r.maxInterval = 1.0f;
    r.actions = ToBell(kAction_Activate);
    // The countdown from 10 passes its events in falling order, so 8 comes first, after 2 s. The
    // 320 frames are a little over 10 s, enough to reach the end line. The block without events
    // must log its removal alone, even though a start is sent at frame 2.
    const TriggerCase cases[] = {
        {"a multi-timer counting down from 10: 8, 5, 2, then it stops", "MultiTimerTrigger", "MultiTimerTrigger",
         tools::SandboxMultiTimerBlock(), "2 action kAction_TimerStart\n", 320,
         {{-1, "trigger MultiTimerTrigger time 8"}, {-1, "trigger MultiTimerTrigger time 5"},
          {-1, "trigger MultiTimerTrigger time 2"}, {-1, "trigger MultiTimerTrigger end"}}},
        {"a multi-timer without events removes itself", "MultiTimerTrigger", "MultiTimerTrigger",
         tools::MultiTimerTriggerBlock{}.Bytes(), "2 action kAction_TimerStart\n", 4,
         {{-1, "trigger MultiTimerTrigger removed: no events"}}},
        {"a random timer with equal bounds fires after them, once per start", "RandomTimerTrigger", "WalkTimer", r.Bytes(),
         "2 action kAction_RandomTimerStart\n60 action kAction_RandomTimerStart\n", 130,
         {{-1, "trigger WalkTimer time"}, {-1, "trigger WalkTimer time"}}},
    };
    for (const TriggerCase& c : cases) RunCase(c);
}

TEST(LevelTriggerSandbox, CountersSequencesAndRelays) {
    tools::CounterTriggerBlock random;
    // A random start needs thresholds to draw from. This block has none, so the counter must say
    // so and begin at 0, and the first increment then gives 1.
    random.randomStart = true;
    tools::SequenceTriggerBlock seq;
    seq.wrong = ToBell(kAction_Deactivate);
    // Step ids are matched in list order. After 1 is done, another 1 is wrong, yet 2 is still
    // accepted next; after 2, a 4 is wrong and 3 still follows. The number after "at" is therefore
    // the count of steps done, and a wrong id does not lower it. The reset at 7 makes 1 right
    // again.
    seq.steps = {{1, ToBell(kAction_Activate)}, {2, ToBell(kAction_Activate)}, {3, ToBell(kAction_Activate)}};
    tools::RelayTriggerBlock relay;
    relay.open = ToBell(kAction_Activate);
    relay.closed = ToBell(kAction_Deactivate);
    // The counter goes from 5 to 0 on the sixth increment, but a decrement at 0 stays at 0 and
    // does not wrap to 5. In the checkpoint row 1 is kept at frame 3, the count rises to 2, and
    // the reset brings back 1; neither message logs a line, so the check at 6 makes the value
    // visible.
    const TriggerCase cases[] = {
        {"wrap above 5, a decrement at 0", "CounterTrigger", "GemCounter", tools::SandboxCounterBlock(),
         "2 action kAction_CounterIncrement\n3 action kAction_CounterIncrement\n4 action kAction_CounterIncrement\n"
         "5 action kAction_CounterIncrement\n6 action kAction_CounterIncrement\n7 action kAction_CounterIncrement\n"
         "8 action kAction_CounterDecrement\n9 action kAction_CounterCheck\n",
         10,
         {{2, "counter GemCounter 1"}, {3, "counter GemCounter 2"}, {4, "counter GemCounter 3"}, {5, "counter GemCounter 4"},
          {6, "counter GemCounter 5"}, {7, "counter GemCounter 0"}, {8, "counter GemCounter 0"}, {9, "counter GemCounter check 0"}}},
        {"a random start without thresholds starts at 0", "CounterTrigger", "GemCounter", random.Bytes(),
         "2 action kAction_CounterIncrement\n", 3,
         {{-1, "counter GemCounter random start without thresholds: 0"}, {2, "counter GemCounter 1"}}},
        {"a count kept at the checkpoint comes back at a respawn", "CounterTrigger", "GemCounter", tools::SandboxCounterBlock(),
         "2 action kAction_CounterIncrement\n3 send kMsg_CheckpointReachedBroadcast\n4 action kAction_CounterIncrement\n"
         "5 send kMsg_RespawnReset\n6 action kAction_CounterCheck\n",
         7, {{2, "counter GemCounter 1"}, {4, "counter GemCounter 2"}, {6, "counter GemCounter check 1"}}},
        {"a wrong step keeps the step", "SequenceTrigger", "PadOrder", seq.Bytes(),
         "2 action kAction_SequenceStep 01000000\n3 action kAction_SequenceStep 01000000\n4 action kAction_SequenceStep 02000000\n"
         "5 action kAction_SequenceStep 04000000\n6 action kAction_SequenceStep 03000000\n7 action kAction_SequenceReset\n"
         "8 action kAction_SequenceStep 01000000\n",
         9,
         {{2, "sequence PadOrder step 1"}, {3, "sequence PadOrder wrong 1 at 1"}, {4, "sequence PadOrder step 2"},
          {5, "sequence PadOrder wrong 4 at 2"}, {6, "sequence PadOrder step 3"}, {8, "sequence PadOrder step 1"}}},
        {"closed at the checkpoint, opened, respawned: closed", "RelayTrigger", "ExitRelay", relay.Bytes(),
         "2 send kMsg_CheckpointReachedBroadcast\n3 action kAction_RelayOpen\n4 action kAction_RelayFire\n"
         "5 send kMsg_RespawnReset\n6 action kAction_RelayFire\n7 send kMsg_RelayTrigger\n",
         8,
         {{3, "relay ExitRelay open"}, {4, "relay ExitRelay fire open"}, {6, "relay ExitRelay fire closed"},
          {7, "relay ExitRelay fire closed"}}},
    };
    // In the relay row the checkpoint is reached before the relay is opened, so the kept state is
    // closed and the reset at 5 undoes the opening. The message kMsg_RelayTrigger at 7 must have
    // the same result as the fire action at 6.
    for (const TriggerCase& c : cases) RunCase(c);
}

TEST(LevelTriggerSandbox, UtilityTriggers) {
    // Counts 0 to 3. The first increment logs two lines in one frame, the show at 0/3 and then
    // 1/3, and the fourth leaves the count at 3.
    tools::ObjectiveCounterBlock goal;
    goal.start = 0;
    goal.target = 3;
    goal.hideDelay = 2.0f;
    tools::VOTriggerBlock vo;
    vo.voCRC = BUCRCGenerate("DemoLineHello");
    // The shortest cooldown is 5 s, or 150 frames, so whatever length is drawn, the play at 4
    // falls within it. The play at 8 would too; it goes through because the level respawn at 6
    // ends the cooldown.
    vo.minCooldown = 5.0f;
    vo.maxCooldown = 10.0f;
    tools::SyncObjGroupBlock many;
    // One member above the limit of 32 named in the expected line. All of them are the same
    // helper, so it is the number of entries that counts, not of different objects. The refusal
    // covers the whole group, and no script is needed to provoke it.
    for (uint32_t i = 0; i < 33; ++i) many.members.push_back(BUCRCGenerate("Bell"));
    const TriggerCase cases[] = {
        {"the hide timer after the target; a fourth increment only refreshes", "ObjectiveCounter", "GemGoal", goal.Bytes(),
         "2 action kAction_ObjectiveIncrement\n3 action kAction_ObjectiveIncrement\n4 action kAction_ObjectiveIncrement\n"
         "5 action kAction_ObjectiveIncrement\n",
         70,
         {{2, "objective GemGoal 0/3 show"}, {2, "objective GemGoal 1/3"}, {3, "objective GemGoal 2/3"}, {4, "objective GemGoal 3/3"},
          {5, "objective GemGoal 3/3"}, {62, "objective GemGoal 3/3 hide"}}},
        {"a voice-over cooldown, ready again at a level respawn", "VOTrigger", "PadA", vo.Bytes(),
         "2 action kAction_VOTriggerPlay\n4 action kAction_VOTriggerPlay\n6 send kMsg_LevelRespawned\n8 action kAction_VOTriggerPlay\n",
         9,
         {{2, "trigger PadA vo DemoLineHello"}, {4, "trigger PadA vo refused"}, {8, "trigger PadA vo DemoLineHello"}}},
        {"a group of 33 registers nothing", "SyncObjGroup", "PadA", many.Bytes(), "", 2,
         {{-1, "trigger PadA refused: 33 members, at most 32"}}},
    };
    for (const TriggerCase& c : cases) RunCase(c);
}

TEST(LevelTriggerHud, ClockFormats) {
    struct Case {
        float value;
        bool counter;
        float divisor;
        HUDGenericTimer::Shown shown;
    };
    // The fractions .25, .5 and .75 are exact in binary, so the hundredths do not depend on
    // rounding. A counter is divided and loses its fraction, 10 / 4 giving 2, while a divisor of 0
    // or below leaves 10. Negative values and NaN give 0, and values too large stop at 0xFFFFFFFF,
    // because converting such a float to an unsigned integer is undefined in C++.
    const Case cases[] = {
        {75.25f, false, 1.0f, {1, {1, 15, 25}}}, {60.5f, false, 1.0f, {1, {1, 0, 50}}}, {60.0f, false, 1.0f, {0, {60, 0, 0}}},
        {59.75f, false, 1.0f, {0, {59, 75, 0}}}, {-1.0f, false, 1.0f, {0, {0, 0, 0}}},   {10.0f, true, 4.0f, {2, {2, 0, 0}}},
        {10.0f, true, 0.0f, {2, {10, 0, 0}}},    {10.0f, true, -2.0f, {2, {10, 0, 0}}},  {-5.0f, true, 1.0f, {2, {0, 0, 0}}},
        {1e30f, true, 1.0f, {2, {0xFFFFFFFFu, 0, 0}}}, {std::nanf(""), true, 1.0f, {2, {0, 0, 0}}},
        {1e30f, false, 1.0f, {1, {0xFFFFFFFFu, 59, 99}}}, {INFINITY, false, 1.0f, {1, {0xFFFFFFFFu, 59, 99}}},
        {std::nanf(""), false, 1.0f, {0, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " counter " << c.counter << " divisor " << c.divisor);
        const HUDGenericTimer::Shown s = HUDGenericTimer::Format(c.value, c.counter, c.divisor);
        EXPECT_EQ(s.uiFormat, c.shown.uiFormat);
        // Unused arguments are compared as well, so they have to be 0.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.auiArgs[i], c.shown.auiArgs[i]) << i;
    }
}

// The width is remaining / total as a fraction of the full bar. A total of 0 or below, or a NaN on
// either side, must give an empty bar. The exact comparison is enough here: 0.5 has no rounding
// error, and a NaN result would fail because it equals nothing.
TEST(LevelTriggerHud, DoorBarWidth) {
    struct Case {
        float remaining, total, width;
    };
    const Case cases[] = {{5.0f, 10.0f, 0.5f}, {0.0f, 10.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, {3.0f, -1.0f, 0.0f},
                          {std::nanf(""), 10.0f, 0.0f}, {3.0f, std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << " of " << c.total);
        EXPECT_EQ(HUDDoorTimer::BarWidth(c.remaining, c.total), c.width);
    }
}

// The start action's words: value 3 s, no intro, warning 1 s, amplitude 1.4, no title, no expiry,
// move 0.5 s, down to 0, on the frame time.
const char* const kClockStart =
    "2 action kAction_GenericTimerStart 00004040 00000000 0000803f 3333b33f ffffffff ffffffff 0000003f 00000000 00000000 "
    "01000000 00000000 0000803f\n";

// Parameters are 32-bit words with the lowest byte first: 00004040 is 40400000, the float 3. The
// flash row with 0.5, 10 and 0.5 is reset at frame 40, after the half-second fade-in and well
// inside the hold, so the missing TransitOut line shows that no fade took place.
TEST(LevelTriggerHud, Elements) {
    // Not const, because the loop below fills in the channel. The door rows that must not run last
    // 80 frames with a 1 s timer, so a missing TransitOut means that the time stood still, or, in
    // the paused row, that reaching 0 did not hide the element.
    TriggerCase cases[] = {
        {"the clock without an intro: shown, the warning, expired once", "HUDGenericTimer", "GameClock", {}, kClockStart, 110,
         {{0, "missing string crc:42576B04"}, {0, "missing string crc:5B318596"}, {0, "missing string crc:203F2412"},
          {-1, "element 19 Inactive"}, {2, "timer show 3.00"}, {3, "element 19 Visible"}, {61, "timer warning"},
          {90, "timer expired"}, {91, "element 19 Inactive"}}},
        {"a flash with a hold of 0 hides on its first update", "HUDFlash", "GameFlash", {},
         "2 action kAction_HUDFlashStart 00000000 00000000 00000000\n", 8,
         {{-1, "element 36 Inactive"}, {2, "flash 0.00 0.00 0.00"}, {3, "element 36 TransitIn"}, {4, "element 36 Visible"},
          {5, "element 36 TransitOut"}, {6, "element 36 Inactive"}}},
        {"a respawn's reset hides the flash without a fade", "HUDFlash", "GameFlash", {},
         "2 action kAction_HUDFlashStart 0000003f 00002041 0000003f\n40 send kMsg_RespawnReset\n", 44,
         {{-1, "element 36 Inactive"}, {2, "flash 0.50 10.00 0.50"}, {-1, "element 36 TransitIn"}, {-1, "element 36 Visible"},
          {-1, "element 36 Inactive"}}},
        {"a door timer runs out and hides", "HUDDoorTimer", "DoorClock", {}, "2 action kAction_DoorTimerStart 0000803f\n", 50,
         {{-1, "element 18 Inactive"}, {-1, "element 18 TransitIn"}, {-1, "element 18 Visible"}, {-1, "element 18 TransitOut"},
          {-1, "element 18 Inactive"}}},
        {"a door timer under busy flag 2 does not run", "HUDDoorTimer", "DoorClock", {},
         "1 flag busy 2 add\n2 action kAction_DoorTimerStart 0000803f\n", 80,
         {{-1, "element 18 Inactive"}, {-1, "element 18 TransitIn"}, {-1, "element 18 Visible"}}},
        {"a door timer under a mask without 0x180 does not run", "HUDDoorTimer", "DoorClock", {},
         "1 mask 1\n2 action kAction_DoorTimerStart 0000803f\n", 80,
         {{-1, "element 18 Inactive"}, {-1, "element 18 TransitIn"}, {-1, "element 18 Visible"}}},
        {"a door timer paused at 0 stays", "HUDDoorTimer", "DoorClock", {},
         "2 action kAction_DoorTimerStart 0000803f\n3 send kMsg_DoorTimerPause 01\n4 send kMsg_DoorTimerSetRemaining 00000000\n", 80,
         {{-1, "element 18 Inactive"}, {-1, "element 18 TransitIn"}, {-1, "element 18 Visible"}}},
        {"keys: a fourth adds none, a use without keys changes nothing, a level respawn empties", "HUDKey", "KeyIcons", {},
         "2 send kMsg_KeyCollected\n3 send kMsg_KeyCollected\n4 send kMsg_KeyCollected\n5 send kMsg_KeyCollected\n"
         "6 send kMsg_KeyUsed\n7 send kMsg_LevelRespawned\n8 send kMsg_KeyUsed\n",
         10, {{2, "keys 1"}, {3, "keys 2"}, {4, "keys 3"}, {6, "keys 2"}, {7, "keys 0"}}},
    };
    for (TriggerCase& c : cases) {
        c.channel = "gamehud";
        // Narrows the key row to the count lines. The fourth key at frame 5 and the use at 8
        // without keys must log none, so five counts are expected from seven messages. The name is
        // made a string because == on two char pointers would compare addresses.
        if (std::string(c.className) == "HUDKey") c.only = "keys";
        RunCase(c);
    }
}

// Action records whose size word ends before their parameters: refused with one line each,
// nothing read past the record.
TEST(LevelTriggerSandbox, ShortActionRecordsAreRefused) {
    // These records are built by hand instead of by a script line, since the size word has to be
    // chosen freely.
    struct Case {
        const char* className;
        const char* objectName;
        const char* channel;
        uint32_t action;
        uint32_t bytes;  // the record's size word (and its length)
        const char* line;
    };
    const Case cases[] = {
        {"SequenceTrigger", "PadOrder", "trigger", kAction_SequenceStep, 12, "sequence PadOrder step refused: record of 12 bytes"},
        {"MultiTimerTrigger", "MultiTimerTrigger", "trigger", kAction_TimerPause, 12,
         "trigger MultiTimerTrigger pause refused: record of 12 bytes"},
        {"HUDFlash", "GameFlash", "gamehud", kAction_HUDFlashStart, 20, "flash refused: record of 20 bytes"},
        {"HUDGenericTimer", "GameClock", "gamehud", kAction_GenericTimerStart, 56, "timer start refused: record of 56 bytes"},
        {"HUDDoorTimer", "DoorClock", "gamehud", kAction_DoorTimerStart, 12, "door timer start refused: record of 12 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("leveltrigger-short");
            sandbox::LogicSandbox sb(dir.Path());
            // A multi-timer without events removes itself, so it gets a block that has some and is
            // still there to receive the pause. The other classes take an empty block.
            const sandbox::Obj o = sb.Spawn(c.className, c.className == std::string("MultiTimerTrigger")
                                                              ? tools::SandboxMultiTimerBlock()
                                                              : std::vector<uint8_t>{},
                                            {.name = c.objectName});
            // No frames are stepped here: the object is started and gets its one message directly.
            ASSERT_TRUE(sb.Start());
            // The buffer is exactly as long as its size word says, so reading a parameter beyond
            // that size would also leave the allocation.
            std::vector<uint8_t> record(c.bytes, 0);
            // The size goes into the first four bytes and the action into the next four; the rest
            // stays 0.
            std::memcpy(record.data(), &c.bytes, 4);
            std::memcpy(record.data() + 4, &c.action, 4);
            DoActionData data{};
            data.hSender = 0xFFFFFFFFu;
            // The message carries just a pointer to the record, so `record` has to live until Send
            // returns. Copying `data` into bytes below does not copy the record.
            data.pAction = record.data();
            std::vector<uint8_t> bytes(sizeof data);
            std::memcpy(bytes.data(), &data, sizeof data);
            EXPECT_EQ(sb.Send(o, kMsg_DoAction, bytes), 0);
            uint32_t refused = 0;
            // Compares the whole text here, not its beginning, so the byte count must be right
            // too. Other lines of the channel, such as a HUD element's state, are passed over.
            for (const auto& line : ChannelLines(sb.Trace(), c.channel)) refused += line.second == c.line ? 1 : 0;
            EXPECT_EQ(refused, 1u) << sb.TraceText();
        });
    }
}

}  // namespace leveltriggertest
