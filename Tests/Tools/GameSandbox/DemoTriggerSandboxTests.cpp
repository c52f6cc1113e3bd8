// The level trigger stand-in in the logic sandbox: one table of blocks and what happens frame by
// frame (the hero inside the zone, the button down, an activation) against the firings: the
// `trigger`/`fx` lines, the action sent as kMsg_DoAction and the message of the message list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The button the key blocks are built with. The input answer in the test compares the call's
// second argument with it, so a trigger that asks for another button sees no press.
constexpr uint32_t kSelect = 6;

// What one frame brings before it runs.
struct FrameInput {
    bool inside = false;    // the hero is inside the zone
    bool keyDown = false;   // the button went down this frame
    bool activate = false;  // kMsg_Activate sent to the trigger
};

// One row of the table. `lines` and `lineFrames` are read with the same index, so they must have
// the same length; each entry of `lines` is only the start of the expected text, so details at the
// end of a trace line can be left out.
struct TriggerCase {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<FrameInput> frames;
    // The firing lines (without their frame), and on which frame (index into `frames`) each
    // came; -1 does not check the frame.
    std::vector<std::string> lines;
    std::vector<int> lineFrames;
};

// Builds a block whose enter and exit lists both aim at the Bell, whatever the mode, so the test
// can count what reaches the Bell and compare it with the logged lines. What `param` holds follows
// from the mode: the zone's name CRC for 0 and 4, a time for 1, a button for 2.
tools::TriggerBlock Block(const char* name, uint32_t mode, uint32_t param, bool activeAtLoad, uint32_t channel = 0) {
    tools::TriggerBlock b;
    b.name = name;
    b.mode = mode;
    b.param = param;
    b.activeAtLoad = activeAtLoad;
    b.channel = channel;
    b.enterActions = {{BUCRCGenerate("Bell"), kAction_Activate, {}}};
    b.exitActions = {{BUCRCGenerate("Bell"), kAction_Deactivate, {}}};
    b.enterMessages = {{BUCRCGenerate("Bell"), kMsg_Activate, {}}};
    // The one entry with a parameter. The search for its trace line stops at the receiver's name,
    // so the value 7 itself is not compared.
    b.exitMessages = {{BUCRCGenerate("Bell"), kMsg_Deactivate, {7}}};
    return b;
}

// One number per frame, nonzero for inside; the position in the pattern is the frame index that
// `lineFrames` refers to.
std::vector<FrameInput> Inside(const std::vector<int>& pattern) {
    std::vector<FrameInput> frames;
    for (int in : pattern) frames.push_back({in != 0, false, false});
    return frames;
}

std::vector<FrameInput> Idle(size_t count) { return std::vector<FrameInput>(count); }

std::vector<TriggerCase> Cases() {
    std::vector<TriggerCase> cases;
    // The pattern changes 0 to 1 at index 1, 1 to 0 at 4, 0 to 1 at 6 and 1 to 0 at 7, which gives
    // the four frames below. The frames where it stays the same must add no line.
    cases.push_back({"zone: entry and exit once each per crossing",
                     Block("Gate", 0, BUCRCGenerate("GateZone"), true).Bytes(), Inside({0, 1, 1, 1, 0, 0, 1, 0}),
                     {"trigger Gate enter", "trigger Gate exit", "trigger Gate enter", "trigger Gate exit"},
                     {1, 4, 6, 7}});
    cases.push_back({"zone: nothing while inactive, then the hero already inside is seen",
                     Block("Gate", 0, BUCRCGenerate("GateZone"), false).Bytes(),
                     [] {
                         std::vector<FrameInput> f = Inside({1, 1, 1, 1});
                         // There is no crossing at frame 2, as the hero has been inside since
                         // frame 0. The entry must come from the activation, and on that same
                         // frame because the message is sent before the step.
                         f[2].activate = true;
                         return f;
                     }(),
                     {"trigger Gate enter"},
                     {2}});
    {
        // Activated at frame 10: 2.0 s of 1/30 s steps is the 60th frame from there on.
        std::vector<FrameInput> f = Idle(90);
        // The activation comes before the step of frame 10, so that frame is already the first of
        // the 60, and the last is 10 + 59 = 69. The 20 frames left after it would show a second
        // firing.
        f[10].activate = true;
        cases.push_back({"time: fires 60 frames after its activation, once",
                         Block("Clock", 1, tools::TriggerBlock::Seconds(2.0f), false).Bytes(), f, {"trigger Clock time"},
                         {69}});
    }
    // 0.5 s is 15 frames, so 40 idle frames are long enough for a wrongly running clock to show.
    cases.push_back({"time: never before it is activated",
                     Block("Clock", 1, tools::TriggerBlock::Seconds(0.5f), false).Bytes(), Idle(40), {}, {}});
    // Here frame 0 is the first of the 30 frames, so the firing falls on index 29.
    cases.push_back({"time: active at load counts from the level's start",
                     Block("Clock", 1, tools::TriggerBlock::Seconds(1.0f), true).Bytes(), Idle(40),
                     {"trigger Clock time"}, {29}});
    {
        std::vector<FrameInput> f = Idle(8);
        f[1].keyDown = f[4].keyDown = true;
        cases.push_back({"key: once per press, logged on fx",
                         Block("Timeline", 2, kSelect, true, 1).Bytes(), f,
                         {"trigger Timeline key", "trigger Timeline key"}, {1, 4}});
    }
    {
        std::vector<FrameInput> f = Idle(8);
        // This press comes two frames before the activation and must be lost, not kept for later;
        // only the press at frame 5 fires.
        f[1].keyDown = true;
        f[3].activate = true;
        f[5].keyDown = true;
        cases.push_back({"key: never while inactive", Block("Timeline", 2, kSelect, false, 1).Bytes(), f,
                         {"trigger Timeline key"}, {5}});
    }
    {
        // Inside from frame 1 to 31: a count on the entry and every 0.5 s (15 frames) after it.
        std::vector<int> pattern(34, 1);
        // Clearing both ends leaves frames 1 to 31 inside. Counts fall on 1, 1 + 15 = 16 and 1 +
        // 30 = 31, the last frame inside, and the exit follows on 32.
        pattern[0] = pattern[32] = pattern[33] = 0;
        cases.push_back({"count: a combo hit on the entry and every 0.5 s inside",
                         Block("Combo", 4, BUCRCGenerate("GateZone"), true).Bytes(), Inside(pattern),
                         {"trigger Combo enter", "trigger Combo count", "trigger Combo count", "trigger Combo count",
                          "trigger Combo exit"},
                         {1, 1, 16, 31, 32}});
    }
    // Only the start of the line is compared, but the rest must contain "refused" or " count", or
    // the tally in the test would take it for an entry and expect an action.
    cases.push_back({"a short block is one line and no firing", std::vector<uint8_t>(20, 0), Inside({1, 0, 1}),
                     {"trigger crc:"}, {-1}});
    {
        // The block is otherwise complete, lists included, so the refusal is due to the mode alone
        // and the absence of messages to the Bell means something.
        std::vector<uint8_t> unknown = Block("Odd", 7, 0, true).Bytes();
        cases.push_back({"an unknown mode is one line and no firing", unknown, Inside({1, 0, 1}),
                         {"trigger Odd refused: unknown mode 7"}, {-1}});
    }
    return cases;
}

// The trace lines of the trigger channels, each without the sandbox's and the trigger's frame.
struct Firing {
    std::string text;
    uint32_t frame;
};

// Turns a trace line of the form "[12] [trigger] F12 trigger Gate enter" into the text "trigger
// Gate enter" and the frame 12. Lines of both channels are taken, in trace order, which is the
// order the cases list them in.
std::vector<Firing> Firings(const std::vector<std::string>& trace) {
    std::vector<Firing> out;
    for (const std::string& line : trace) {
        size_t at = line.find("] F");
        if (line.find("[trigger] ") == std::string::npos && line.find("[fx] ") == std::string::npos) continue;
        if (at == std::string::npos) continue;
        // Starting 3 past the match skips "] F", so the space found is the one that ends the
        // trigger's own frame number.
        const size_t space = line.find(' ', at + 3);
        // The conversion starts after the opening bracket and stops at the first character that is
        // not a digit.
        out.push_back({line.substr(space + 1), uint32_t(std::stoul(line.substr(1)))});
    }
    return out;
}

TEST(DemoTriggerSandbox, BlocksFireAsTheirModeSays) {
    for (const TriggerCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own process, so the hero registered in one and other global game
        // state cannot reach the next.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("trigger");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj hero = sb.SpawnHelper("Hero");
            // The blocks refer to the zone and the Bell by the CRC of these names, so the names
            // must match those used in the cases.
            sb.SpawnHelper("GateZone");
            sb.SpawnHelper("Bell");
            FrameInput now;
            // The answer reads `now` by reference, so it follows the current frame's input; it
            // ignores which zone and point were asked for.
            sb.Answer("APIZone.IsPointInZone", [&now](const sandbox::Call&) -> std::optional<sandbox::Value> {
                return sandbox::Value::Int(now.inside ? 1 : 0);
            });
            sb.Answer("APIInput.IsHWInputGamePadDown", [&now](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                const bool select = call.values.size() > 1 && call.values[1].i == kSelect;
                return sandbox::Value::Int(now.keyDown && select ? 1 : 0);
            });
            const sandbox::Obj trigger = sb.Spawn("DemoTrigger", c.block, {.name = "Trigger"});
            ASSERT_TRUE(sb.Start());
            PlayerData::RegisterHero(sb.Handle(hero), 0);
            std::vector<uint32_t> frameNumbers;
            for (const FrameInput& in : c.frames) {
                sb.BeginFrame();
                // The input is set before the message and the step, so both see this frame's
                // state. The frame number is taken after BeginFrame, which makes it the number of
                // the frame about to run.
                now = in;
                frameNumbers.push_back(sb.Frame());
                if (in.activate) sb.Send(trigger, kMsg_Activate);
                sb.Step();
            }
            const std::vector<Firing> firings = Firings(sb.Trace());
            // Fatal on a mismatch, because the loop below uses the same index for the firings and
            // the expected lines.
            ASSERT_EQ(firings.size(), c.lines.size()) << sb.TraceText();
            size_t enters = 0, exits = 0;
            for (size_t i = 0; i < firings.size(); ++i) {
                EXPECT_EQ(firings[i].text.rfind(c.lines[i], 0), 0u) << firings[i].text;
                if (c.lineFrames[i] >= 0) EXPECT_EQ(firings[i].frame, frameNumbers[size_t(c.lineFrames[i])]);
                const bool exit = firings[i].text.find(" exit") != std::string::npos;
                const bool refused = firings[i].text.find("refused") != std::string::npos;
                const bool counted = firings[i].text.find(" count") != std::string::npos;
                // Time and key firings count as enters, since only " exit" sets the other side. In
                // the combo case five lines give one enter and one exit, so two actions are
                // expected; counts send nothing.
                if (!refused && !counted) (exit ? exits : enters) += 1;
            }
            // Each firing sends its action and its message to the bell.
            size_t actions = 0, activations = 0, deactivations = 0;
            for (const std::string& line : sb.Trace()) {
                if (line.find("kMsg_DoAction -> Bell") != std::string::npos) ++actions;
                // The receiver is part of the search, so the activation the test itself sends to
                // the trigger is not counted.
                if (line.find("send kMsg_Activate -> Bell -") != std::string::npos) ++activations;
                if (line.find("send kMsg_Deactivate -> Bell") != std::string::npos) ++deactivations;
            }
            EXPECT_EQ(actions, enters + exits);
            EXPECT_EQ(activations, enters);
            EXPECT_EQ(deactivations, exits);
        });
    }
}

}  // namespace
