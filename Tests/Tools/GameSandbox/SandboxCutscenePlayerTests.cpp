// The cutscene player in the logic sandbox against the fake world's cutscenes: early skips,
// stops in and out of play, a missing resource, foreign engine messages and kills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace {

using CutsceneRun = sandboxtest::TraceRun;

// The player's block: the cutscene named `cutscene`, unload when ended as given.
std::vector<uint8_t> PlayerBlock(const char* cutscene, bool unload = false) {
    tools::ParamBlockBuilder b(40);
    // The cutscene is given by the CRC of its name, so a name without a cutscene still makes a
    // valid block; the missing-resource case uses this.
    b.U32(16, BUCRCGenerate(cutscene));
    b.U32(28, unload ? 1 : 0);
    return b.Bytes();
}

// Runs `script` (after a 6 s cutscene DemoIntro animating two objects is defined) for
// `frames` 0.025 s frames; `check` reads the trace in the child process.
template <class Check>
void RunCutscene(const std::vector<uint8_t>& block, const std::string& script, uint32_t frames, Check check) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir("cutsceneplayer");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj player = sb.Spawn("CutscenePlayer", block);
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        // The definition is put in front as a line for frame 0, which is why the scripts of the
        // cases start at frame 1.
        ASSERT_TRUE(sandbox::ParseScript("0 cutscene DemoIntro 6 2\n" + script, &lines, &error)) << error;
        sandbox::ScriptRunner runner(sb, player);
        // Frame 0 runs without a step, so the cutscene exists before the first message is sent.
        runner.RunFrame(lines, 0);
        for (uint32_t f = 1; f <= frames; ++f) {
            sb.BeginFrame();
            // The script's messages go out after the frame has begun and before its step, so a
            // message written for frame 9 is there when the logic of frame 9 runs.
            runner.RunFrame(lines, f);
            ASSERT_TRUE(sb.Step(0.025f));
        }
        CutsceneRun run{sb.Trace()};
        check(run);
    });
}

// Each case pairs a script with a check of the trace. The checks capture nothing, so they fit the
// plain function pointer in Case.
TEST(SandboxCutscenePlayer, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        std::string script;
        uint32_t frames;
        void (*check)(const CutsceneRun&);
    };
    const Case cases[] = {
        {"a skip 0.05 s into play is kept and done once past 0.1 s", PlayerBlock("DemoIntro"),
         "1 send kMsg_CutscenePlay\n9 send kMsg_CutsceneSkip\n", 30,
         [](const CutsceneRun& r) {
             // The rest of the case depends on this frame: with play starting at 7, the skip sent
             // at frame 9 comes 2 frames, or 0.05 s, into play.
             ASSERT_EQ(r.Frame("call GLAPICutscene.PlayPrepared"), 7) << r.Text();
             EXPECT_EQ(r.Count("call GLAPICutscene.Skip"), 1u) << r.Text();
             // 0.1 s is 4 frames of 0.025 s, so the kept skip may be carried out at frame 11 at
             // the earliest.
             EXPECT_GE(r.Frame("call GLAPICutscene.Skip"), r.Frame("call GLAPICutscene.PlayPrepared") + 4) << r.Text();
             EXPECT_EQ(r.Count("end reason 1"), 1u) << r.Text();
             EXPECT_EQ(r.Count("post q-1 kMsg_CutsceneEndActions"), 1u) << "a skip still sends the end actions\n" << r.Text();
         }},
        {"the cutscene plays to its end: reason 0 after 6 s", PlayerBlock("DemoIntro"), "1 send kMsg_CutscenePlay\n", 260,
         [](const CutsceneRun& r) {
             const int32_t play = r.Frame("call GLAPICutscene.PlayPrepared");
             ASSERT_GE(play, 0) << r.Text();
             // 6 s at 0.025 s a frame is 240 frames.
             EXPECT_EQ(r.Frame("end reason 0"), play + 240) << r.Text();
             EXPECT_EQ(r.Count("call GLAPICutscene.Skip"), 0u) << r.Text();
             EXPECT_EQ(r.Count("handed back"), 1u) << r.Text();
         }},
        {"a stop in play ends with reason 2 and no end actions", PlayerBlock("DemoIntro"),
         "1 send kMsg_CutscenePlay\n20 send kMsg_CutsceneStop\n", 40,
         [](const CutsceneRun& r) {
             EXPECT_EQ(r.Count("call GLAPICutscene.StopNew"), 1u) << r.Text();
             EXPECT_EQ(r.Count("end reason 2"), 1u) << r.Text();
             // Unlike a skip, a stop leaves out the end actions.
             EXPECT_EQ(r.Count("kMsg_CutsceneEndActions"), 0u) << r.Text();
         }},
        {"a stop before play only clears the play request", PlayerBlock("DemoIntro"),
         "1 send kMsg_CutscenePrepare\n3 send kMsg_CutsceneStop\n", 30,
         [](const CutsceneRun& r) {
             EXPECT_EQ(r.Count("call GLAPICutscene.StopNew"), 0u) << r.Text();
             EXPECT_EQ(r.Count("end reason"), 0u) << r.Text();
             // The stop doesn't undo the preparation, which still completes once; there is simply
             // no play after it.
             EXPECT_EQ(r.Count("prepared"), 1u) << r.Text();
             EXPECT_EQ(r.Count("call GLAPICutscene.PlayPrepared"), 0u) << r.Text();
         }},
        {"no resource: counts as loaded and ends after 6 s of play", PlayerBlock("NoSuchCutscene"),
         "1 send kMsg_CutscenePlay\n", 270,
         [](const CutsceneRun& r) {
             // There is nothing to prepare, yet the player must still reach Playing and end by
             // time, or whatever waits for its end would hang.
             EXPECT_EQ(r.Count("call GLAPICutscene.Prepare"), 0u) << r.Text();
             const int32_t playing = r.Frame("Ready -> Playing");
             ASSERT_GE(playing, 0) << r.Text();
             // 6 s of play at the sandbox's frame time (0.025 s asked, a little more measured).
             EXPECT_GE(r.Frame("end reason 0"), playing + 225) << r.Text();
             // At exactly 0.025 s a frame the end would come 240 frames after play starts.
             // Slightly longer measured frames bring it forward, so the range runs from 225 to
             // 243.
             EXPECT_LE(r.Frame("end reason 0"), playing + 243) << r.Text();
         }},
        {"a kill in play stops the cutscene, hands the game back and unloads", PlayerBlock("DemoIntro"),
         "1 send kMsg_CutscenePlay\n20 send kMsg_CutsceneKill\n", 40,
         [](const CutsceneRun& r) {
             EXPECT_EQ(r.Count("call GLAPICutscene.StopNew"), 1u) << r.Text();
             EXPECT_EQ(r.Count("end reason 2"), 1u) << r.Text();
             EXPECT_EQ(r.Count("handed back"), 1u) << r.Text();
             EXPECT_EQ(r.Count("state 5 -> 0"), 1u) << "Stopping goes to NotLoaded\n" << r.Text();
             // The player has already dropped its handle when the engine reports the stop, so it
             // answers 0 to that message.
             EXPECT_EQ(r.Count("recv kMsg_EngineCutsceneStopped - = 0"), 1u) << "the forgotten handle's end\n" << r.Text();
         }},
        {"engine messages for another cutscene answer 0", PlayerBlock("DemoIntro"),
         "1 send kMsg_CutscenePlay\n"
         "20 send kMsg_EngineCutsceneStopped 0500F6E6 10000000 000000C5 09000000 0000000000000000\n"
         "21 send kMsg_EngineCutscenePrepared 0500F6E6 10000000 000000C5 09000000 0000000000000000\n",
         40,
         [](const CutsceneRun& r) {
             // The trace prints the payload in lower case, while the script above writes it in
             // upper case.
             EXPECT_EQ(r.Count("recv kMsg_EngineCutsceneStopped 0500f6e6"), 1u) << r.Text();
             EXPECT_EQ(r.Count("recv kMsg_EngineCutscenePrepared 0500f6e6"), 1u) << r.Text();
             // Both messages must be answered with 0: one line for the stop and one for the
             // preparation.
             EXPECT_EQ(r.Count("00000000 = 0"), 2u) << r.Text();
             // The foreign stop arrives during play and must not end this player's own cutscene.
             EXPECT_EQ(r.Count("end reason"), 0u) << r.Text();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCutscene(c.block, c.script, c.frames, c.check);
    }
}

}  // namespace
