// Dialogs in the logic sandbox: the dialog manager and its players on the dialog stage (the real
// voice-over manager with fake cues), driven by scenario scripts against their `dialog` and `pip`
// lines with their frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxDialogStage.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace {

using sandbox::LogicSandbox;

// The dialog stage's dialogs by name as an action's parameter word (hex, little-endian).
const char* const kRadioTalk = "1aaedef3";
const char* const kTwoTV = "bfe60de2";
const char* const kHalfChance = "5fe988d8";
const char* const kSure = "485b178a";
const char* const kMany = "5a7188d3";

struct Line {
    int frame;
    std::string text;  // after the channel tag and the line's own frame
};

std::vector<Line> ChannelLines(const LogicSandbox& sb) {
    std::vector<Line> out;
    for (const std::string& l : sb.Trace()) {
        for (const char* tag : {" [dialog] ", " [pip] "}) {
            const size_t at = l.find(tag);
            if (at == std::string::npos) continue;
            std::string text = l.substr(at + std::strlen(tag));
            // Drops the first word when the text begins with F, taking it for the line's own
            // frame. A message that starts with a capital F and has no frame before it would lose
            // its first word.
            if (text.size() > 1 && text[0] == 'F') text = text.substr(text.find(' ') + 1);
            out.push_back({std::atoi(l.c_str() + 1), text});
        }
    }
    return out;
}

int Count(const std::vector<Line>& lines, const std::string& text) {
    int n = 0;
    for (const Line& l : lines) n += l.text == text ? 1 : 0;
    return n;
}

// The frame of the first line `text` (-1000 when none).
int FrameOf(const std::vector<Line>& lines, const std::string& text) {
    for (const Line& l : lines) {
        if (l.text == text) return l.frame;
    }
    // Far below any real frame, so a missing line fails the distance checks, and tests such as
    // `queued >= 0` can tell that it has not been logged yet.
    return -1000;
}

// Searches the full trace, not just the dialog channels, and counts a line once even if the part
// occurs in it twice. This is how messages sent and posted are checked.
int TraceCount(const LogicSandbox& sb, const std::string& part) {
    int n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The live copies of the template player.
std::vector<GameObjHandle> Copies() {
    std::vector<GameObjHandle> out;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(257, DialogManager::kTemplateCRC);
    GetObjParams q;
    // Both conditions go into the query, so the walk gives only objects copied from the template.
    // The same query object is passed to the first and to each next call.
    q.muiFlags = kGetObj_TypeMask | kGetObj_CopiedFrom;
    q.mhCopiedFrom = templ;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &q); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &q)) {
        // A killed object can still turn up in the walk, so it is left out here; otherwise a
        // finished player would look alive.
        if (!gpAPIGameObj->IsKilled(h, nullptr)) out.push_back(h);
    }
    return out;
}

uint8_t IsPlaying(GameObjHandle player) {
    // Neither 0 nor 1, so if nobody answers the message, a check for playing and a check for not
    // playing both fail.
    uint8_t answer = 0xEE;
    gpAPILogic->SendMessage(player, nullptr, kMsg_IsDialogPlaying, &answer);
    return answer;
}

struct Case {
    const char* name;
    std::string script;  // run against the dialog manager, named as level data names it
    // Frames stepped, numbered from 1. Script lines for frame 0 run before the first step and are
    // not part of the count.
    uint32_t frames;
    std::function<void(LogicSandbox&, uint32_t frame)> each;  // after each frame (may be empty)
    std::function<void(LogicSandbox&, const std::vector<Line>&)> check;
};

// Runs one scenario in a process of its own, since the players' autoplay hold is a static counter
// that would carry over to the next case. The order is stage, manager, start, script frames, and
// last the check on the whole trace.
void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    test::RunInChildProcess([&c] {
        testsupport::TestTempDir dir("dialog");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        // The stage is placed before the manager is spawned, and the same options go through both
        // calls.
        sandbox::PlaceDialogStage(sb, "DialogManager", options);
        const sandbox::Obj manager = sb.Spawn("DialogManager", {}, options);
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(sandbox::ParseScript(c.script, &lines, &error)) << error;
        ASSERT_TRUE(sb.Start());
        sandbox::ScriptRunner runner(sb, manager);
        // Runs after the start and without a step, so objects spawned by lines for frame 0 exist
        // before frame 1 is stepped.
        runner.RunFrame(lines, 0);
        for (uint32_t f = 1; f <= c.frames; ++f) {
            sb.BeginFrame();
            // The script acts between BeginFrame and the step, so a dialog requested on frame 1 is
            // logged as playing on frame 1. `each` then sees the state after that step.
            runner.RunFrame(lines, f);
            ASSERT_TRUE(sb.Step(1.0f / 30.0f));
            if (c.each) c.each(sb, f);
        }
        c.check(sb, ChannelLines(sb));
    });
}

// One script line with its newline, so calls can be joined into a longer script.
std::string Play(uint32_t frame, const char* dialog) {
    return std::to_string(frame) + " action kAction_PlayDialog " + dialog + "\n";
}

TEST(DialogSandbox, LinesDelaysListsAndTheTV) {
    const Case cases[] = {
        {"equal delays wait exactly that long, a random one its drawn wait, a delay of 0 not at all; every list once",
         Play(1, kRadioTalk), 200, nullptr,
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             EXPECT_EQ(FrameOf(l, "play RadioTalk slot 0"), 1) << log;
             EXPECT_EQ(Count(l, "RadioTalk wait 0.50"), 1) << log;
             const int ready0 = FrameOf(l, "RadioTalk line 0 ready"), start0 = FrameOf(l, "RadioTalk line 0 start");
             // 0.50 s at 30 frames a second is 15 frames; one frame either way is allowed for
             // where the wait begins and ends.
             EXPECT_NEAR(start0 - ready0, 15, 1) << log;
             const int ready1 = FrameOf(l, "RadioTalk line 1 ready"), start1 = FrameOf(l, "RadioTalk line 1 start");
             float wait1 = -1.0f;
             for (const Line& x : l) {
                 if (x.frame == ready1 && x.text.rfind("RadioTalk wait ", 0) == 0) wait1 = std::strtof(x.text.c_str() + 15, nullptr);
             }
             EXPECT_GE(wait1, 0.2f) << log;
             EXPECT_LE(wait1, 0.6f) << log;
             // A drawn wait of 0.40 s would mean 12 frames. The tolerance covers whole frames and
             // the rounding of the logged number.
             EXPECT_NEAR(start1 - ready1, wait1 * 30.0f, 1.5f) << log;
             EXPECT_EQ(FrameOf(l, "RadioTalk line 2 start"), FrameOf(l, "RadioTalk line 2 ready")) << log;
             // The next line is queued on the very frame the previous one ends, not earlier.
             EXPECT_EQ(FrameOf(l, "RadioTalk line 1 queued"), FrameOf(l, "RadioTalk line 0 end")) << log;
             EXPECT_EQ(Count(l, "RadioTalk done"), 1) << log;
             // Greater than the frame before, so the kill may come on the same frame as "done" or
             // later.
             EXPECT_GT(FrameOf(l, "slot 0 killed"), FrameOf(l, "RadioTalk done") - 1) << log;
             for (const char* target : {"Play0", "End0", "Play1", "End1", "Play2", "End2"}) {
                 // The space after the target keeps a name such as Play1 from also matching
                 // Play10.
                 EXPECT_EQ(TraceCount(sb, std::string("send kMsg_DoAction -> ") + target + " "), 1) << target << "\n" << log;
             }
             EXPECT_TRUE(Copies().empty());
             // The count must be back at zero once the dialog is over, or automatic voice-over
             // would stay held.
             EXPECT_EQ(VOManager::smuiStopVOAutoplayRef, 0u);
         }},
        {"two TV lines show the TV once, a non-TV line withdraws it",
         Play(1, kTwoTV), 120, nullptr,
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             EXPECT_EQ(Count(l, "TwoTV tv on"), 1) << log;
             EXPECT_EQ(Count(l, "manager play 1"), 1) << log;
             EXPECT_EQ(FrameOf(l, "manager play 1"), FrameOf(l, "TwoTV line 0 start")) << log;
             EXPECT_EQ(Count(l, "TwoTV tv off"), 1) << log;
             EXPECT_EQ(FrameOf(l, "TwoTV tv off"), FrameOf(l, "TwoTV line 2 start")) << log;
             EXPECT_EQ(Count(l, "TVView status 2 -> 0"), 1) << log;
         }},
        {"the TV is left to another view that plays",
         // Index 2, no camera notice, the main cameras kept, the stage's TVIntro motion, universe 0.
         "0 spawn PiPTVControl as OtherView params 0000000000000000" "02000000ffffffff0100000009e4c78d00000000\n"
         "1 sendto OtherView kMsg_PiPSetWantedStatus 02\n" + Play(2, kTwoTV),
         120, nullptr,
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             // The other view is told to play on frame 1 and the dialog is requested on frame 2,
             // so the view is already busy when the first TV line starts.
             EXPECT_EQ(Count(l, "OtherView status 1 -> 2"), 1) << log;
             EXPECT_EQ(Count(l, "TwoTV tv left to the view playing"), 1) << "the second TV line finds the TV flag set" << log;
             EXPECT_EQ(Count(l, "TwoTV tv on"), 0) << log;
             EXPECT_EQ(Count(l, "manager play 1"), 0) << log;
         }},
        {"a respawn resets the player: its queued lines removed, the autoplay hold released",
         Play(1, kRadioTalk), 60,
         [](LogicSandbox&, uint32_t frame) {
             if (frame != 8) return;
             const std::vector<GameObjHandle> copies = Copies();
             // Fatal, because the lines below use the first copy.
             ASSERT_EQ(copies.size(), 1u);
             EXPECT_EQ(IsPlaying(copies[0]), 1);
             EXPECT_EQ(VOManager::smuiStopVOAutoplayRef, 1u) << "held while line 0 waits";
             // Sent directly, so the effect is checked at once, without another step.
             gpAPILogic->SendMessage(copies[0], nullptr, kMsg_LevelRespawned, nullptr);
             EXPECT_EQ(IsPlaying(copies[0]), 0);
             EXPECT_EQ(VOManager::smuiStopVOAutoplayRef, 0u) << "released by the reset";
         },
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             EXPECT_EQ(TraceCount(sb, "post q-1 kMsg_RemoveVO -> VOManager"), 3) << log;
             EXPECT_EQ(TraceCount(sb, "post q-1 kMsg_RemoveVOContext -> VOManager"), 1) << log;
             EXPECT_EQ(Count(l, "RadioTalk line 0 start"), 0) << log;
             EXPECT_EQ(TraceCount(sb, "kMsg_DoAction"), 0) << "a reset sends no list\n" << log;
         }},
        {"the autoplay hold is taken once per wait and released as the line starts",
         Play(1, kRadioTalk), 200,
         [](LogicSandbox& sb, uint32_t frame) {
             // Read again on each frame because the trace grows; a line not logged yet gives a
             // negative frame.
             const std::vector<Line> l = ChannelLines(sb);
             // Held from each line's queuing until its start.
             uint32_t want = 0;
             for (int k = 0; k < 3; ++k) {
                 const std::string line = "RadioTalk line " + std::to_string(k);
                 const int queued = FrameOf(l, line + " queued"), start = FrameOf(l, line + " start");
                 if (queued >= 0 && int(frame) >= queued && (start < 0 || int(frame) < start)) want = 1;
             }
             EXPECT_EQ(VOManager::smuiStopVOAutoplayRef, want) << "frame " << frame;
         },
         [](LogicSandbox& sb, const std::vector<Line>& l) { EXPECT_EQ(Count(l, "RadioTalk done"), 1) << sb.TraceText(); }},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(DialogSandbox, TheSeededRollPlaysAboutHalfOfAHalfChance) {
    std::string script;
    // Requests go out on frames 1, 3, 5 and so on up to 199; the 202 frames run cover the last of
    // them.
    for (uint32_t i = 0; i < 100; ++i) script += Play(1 + i * 2, kHalfChance);
    RunCase({"chance 0.5 on 100 requests", script, 202, nullptr, [](LogicSandbox& sb, const std::vector<Line>& l) {
                 int rolls = 0, plays = 0;
                 for (const Line& x : l) {
                     // Each request must log its roll, while only a successful one logs a slot, so
                     // the two counts together give the share that played.
                     rolls += x.text.rfind("play HalfChance roll ", 0) == 0 ? 1 : 0;
                     plays += x.text.rfind("play HalfChance slot ", 0) == 0 ? 1 : 0;
                 }
                 EXPECT_EQ(rolls, 100) << sb.TraceText();
                 // For 100 even chances the spread is 5, so 40 to 60 is two spreads either side of
                 // 50.
                 EXPECT_GE(plays, 40);
                 EXPECT_LE(plays, 60);
             }});
}

TEST(DialogSandbox, LongDialogsAndLateCancels) {
    const Case cases[] = {
        {"a dialog of 26 lines plays its first 25", Play(1, kMany), 900, nullptr,
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             EXPECT_EQ(Count(l, "play Many has 26 lines: the first 25 kept"), 1) << log;
             EXPECT_EQ(Count(l, "Many line 24 end"), 1) << log;
             // Lines are numbered from 0, so 24 is the last of the 25 kept and 25 is the one
             // dropped.
             EXPECT_EQ(Count(l, "Many line 25 queued"), 0) << log;
             EXPECT_EQ(Count(l, "Many done"), 1) << log;
             EXPECT_EQ(TraceCount(sb, "kMsg_DoAction -> Play25"), 0) << "the 26th line's lists are dropped with it";
         }},
        {"a cancel after the last line ended sends nothing", "0 spawn DialogPlayer as Lone\n", 60,
         [](LogicSandbox& sb, uint32_t frame) {
             // A player outside the manager's slots keeps living after its last line.
             const GameObjHandle lone = sb.Handle(sb.Find("Lone"));
             // Asked for on each frame because the lambda keeps nothing between calls, and both
             // the start and the late stop need the handle.
             uint32_t cue = sb.World().SetCue("RadioBye", 0.8f);
             // Lone was spawned by the script on frame 0, so it can take the message now. It is
             // sent straight to the player, bypassing the manager.
             if (frame == 1) {
                 DialogInitData init;
                 init.uiCount = 1;
                 init.aLines[0].hVO = cue;
                 // The same dialog as kSure: its bytes 48 5b 17 8a, lowest first, make 0x8A175B48.
                 init.hDialog = gpAPIResource->FindResourceFromCRC(DialogArgs::kResourceType, 0x8A175B48u);  // Sure
                 gpAPILogic->SendMessage(lone, nullptr, kMsg_DialogInit, &init);
             }
             // Before "done" is logged FrameOf gives -1000, and afterwards a past frame, so this
             // runs just once, on the frame the dialog finishes.
             if (FrameOf(ChannelLines(sb), "Sure done") == int(frame)) {
                 EXPECT_EQ(IsPlaying(lone), 1);
                 // Reports the dialog's only line as stopped after it has already ended. The
                 // player still answers that it is playing, so it has to tell this from a real
                 // cancel.
                 gpAPILogic->SendMessage(lone, nullptr, kMsg_VOStopped, &cue);
             }
         },
         [](LogicSandbox& sb, const std::vector<Line>& l) {
             const std::string log = sb.TraceText();
             EXPECT_EQ(Count(l, "Sure done"), 1) << log;
             EXPECT_EQ(Count(l, "Sure line 0 cancelled"), 0) << log;
             // A part is searched in every line, since the wording before it can differ; a single
             // hit means the late stop set off the remaining lists.
             for (const Line& x : l) EXPECT_EQ(x.text.find("lists from"), std::string::npos) << x.text;
         }},
    };
    for (const Case& c : cases) RunCase(c);
}

}  // namespace
