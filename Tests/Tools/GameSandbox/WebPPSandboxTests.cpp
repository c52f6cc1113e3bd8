// The web pull puzzle in the logic sandbox: the hero (a plain partner object) is taken under
// control by the contextual action, presses of the mash input raise the progress, steps fire in
// order, success leaves the puzzle open; the tuning's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDWebPP.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/WebPP.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Runs the WebPP puzzle inside a LogicSandbox and judges it by the text of the trace and by the
// HUDWebPP statics. PpStart has to come first: it answers the resource lookups, builds the tuning
// and object blocks and fills the PullRun that the other helpers use. PpTakeHero then moves the
// puzzle from state 1 to state 4, where PpPress can raise the progress. Each scenario runs in a
// child process of its own, so statics such as PlayerData and HUDWebPP carry nothing from one to
// the next.
constexpr uint32_t kTuningCRC = 0x51C0FFEEu;
constexpr uint32_t kTuningResource = 88;

// Holds just the values that the tests vary; PpTuningBlob fixes the rest. The flags are uint32_t
// because each is copied into the blob as a whole four-byte word.
struct PullTuning {
    float fOpenTime = 2.0f;
    float fCloseTime = 3.0f;
    uint32_t bAutoClose = 1;
    uint32_t bStayOpen = 1;
    uint32_t bHitFailsIntro = 0;
};

// Offsets here count from the start of the blob, whose first word is its own total size, 0x110.
// Bytes that are not written stay zero.
std::vector<uint8_t> PpTuningBlob(const PullTuning& t) {
    std::vector<uint8_t> b(0x110, 0);
    auto word = [&](uint32_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); };
    auto real = [&](uint32_t at, float f) { std::memcpy(b.data() + at, &f, 4); };
    word(0, uint32_t(b.size()));
    word(4, WebPP::kDataDescCRC);
    real(0x54, 2.0f);
    real(0x58, t.fCloseTime);
    real(0x5C, t.fOpenTime);
    word(0x60, t.bAutoClose);
    word(0xD0, t.bStayOpen);
    word(0xDC, t.bHitFailsIntro);
    word(0xFC, 1);
    return b;
}

// The object's block (after its size word): the tuning's CRC, enabled, and `steps` progress
// steps with empty action lists at the given percentages.
std::vector<uint8_t> PpObjectBlock(const std::vector<float>& steps) {
    // The size word is not part of this buffer, so an object offset lands four bytes earlier: 0x24
    // is written at byte 0x20. Each copy below subtracts 4 for that reason.
    std::vector<uint8_t> b(0x3C - 4, 0);
    auto word = [&](uint32_t at, uint32_t w) { std::memcpy(b.data() + at - 4, &w, 4); };
    word(0x24, kTuningCRC);
    word(0x28, 1);
    if (!steps.empty()) {
        // The array header at 0x1C: u16 offset to the table (from the header), u16 count.
        const uint32_t table = uint32_t(b.size() + 4);
        // With the fixed part ending at 0x3C, the table starts there and the stored offset is 0x3C
        // - 0x1C = 0x20.
        const uint16_t offset = uint16_t(table - 0x1C), count = uint16_t(steps.size());
        std::memcpy(b.data() + 0x1C - 4, &offset, 2);
        std::memcpy(b.data() + 0x1C - 4 + 2, &count, 2);
        const uint32_t stride = 20;
        // Element i begins at the table (its first word, the stride, overlaps element 0's header).
        b.resize(b.size() + stride * steps.size(), 0);
        std::memcpy(b.data() + table - 4, &stride, 4);
        for (size_t i = 0; i < steps.size(); ++i) {
            // The percentage sits 12 bytes into its element. For element 1 that is object offset
            // 0x3C + 20 + 12 = 0x5C, or byte 0x58 of this buffer.
            std::memcpy(b.data() + table - 4 + i * stride + 12, &steps[i], 4);
        }
    }
    return b;
}

// Counts matching lines, not occurrences, and matches any substring, so the text must be specific
// enough to single out one kind of line.
size_t PpLines(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : sb.Trace()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// A sandbox with the hero and one puzzle of that tuning, the hero taken under control and the
// intro over.
struct PullRun {
    LogicSandbox* sb;
    sandbox::Obj hero;
    sandbox::Obj puzzle;
    // Null until PpStart has started the sandbox. The GetParamBlock answer reads this field
    // through its address, so the PullRun must stay in place while the sandbox steps.
    GLParamBlock* tuning = nullptr;
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, and
// the calling test carries on.
void PpStart(LogicSandbox& sb, PullRun& run, const PullTuning& t, const std::vector<float>& steps) {
    run.sb = &sb;
    sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
        // The CRC is the last of the comma-separated arguments. Without a comma, rfind gives npos,
        // and adding 1 wraps to 0, so the whole text is parsed.
        const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
        return sandbox::Value::Int(crc == kTuningCRC ? kTuningResource : 0xFFFFFFFFu);
    });
    // The address of the field is captured, not its value: the block is created only after Start,
    // and a copy taken here would stay null.
    GLParamBlock** tuning = &run.tuning;
    sb.Answer("APIResource.GetParamBlock", [tuning](const sandbox::Call& call) -> std::optional<sandbox::Value> {
        return sandbox::Value::Ptr(call.args == std::to_string(kTuningResource) ? *tuning : nullptr);
    });
    run.hero = sb.SpawnHelper("Hero");
    sb.World().SetInputMask(0xFFFFFFFFu);
    ASSERT_TRUE(sb.Start());
    sb.Step();
    run.tuning = new GLParamBlock;
    const std::vector<uint8_t> blob = PpTuningBlob(t);
    ASSERT_TRUE(run.tuning->SetParamBlock(blob.data()));
    PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(run.hero);
    // Spawned only once the tuning and the hero's handle are in place, so both can be found from
    // the puzzle's first update.
    run.puzzle = sb.Spawn("WebPP", PpObjectBlock(steps), {.name = "PullShutter"});
    sb.Step();
    sb.Step();
    EXPECT_EQ(PpLines(sb, "PullShutter state 65535 -> 1"), 1u) << "enabled: Shut";
}

// Needs a puzzle in state 1, as PpStart leaves it. Three steps cover the message and both state
// changes, 1 to 3 and 3 to 4.
void PpTakeHero(PullRun& run) {
    run.sb->Send(run.puzzle, kMsg_DoContextualAction);
    for (int i = 0; i < 3; ++i) run.sb->Step();
    EXPECT_EQ(PpLines(*run.sb, "PullShutter state 1 -> 3"), 1u);
    EXPECT_EQ(PpLines(*run.sb, "PullShutter state 3 -> 4"), 1u) << "no intro animation: Opening at once";
    EXPECT_EQ(HUDWebPP::mhCurrentWebPP, run.sb->Handle(run.puzzle)) << "the puzzle holding the hero is current";
}

// One press of the mash input in this frame.
void PpPress(LogicSandbox& sb) {
    // A press takes two frames, one at 1 and one at 0, so that consecutive calls are separate
    // presses and not one held input. Callers that count time must add two frames.
    sb.BeginFrame();
    sb.World().SetInput(WebPP::kMashInput, 1.0f);
    sb.Step();
    sb.BeginFrame();
    sb.World().SetInput(WebPP::kMashInput, 0.0f);
    sb.Step();
}

TEST(WebPPSandbox, MashingOpensAtHalfAPerSecondFiresTheStepAndStaysOpen) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webpp");
        LogicSandbox sb(dir.Path());
        PullRun run;
        PpStart(sb, run, PullTuning{}, {50.0f});
        PpTakeHero(run);
        // A press every 0.2 s (every sixth frame): 5 presses a second, above the 3 per second
        // threshold, so progress rises at 1 / fOpenTime.
        int frames = 0;
        // The limit of 200 frames ends the loop if the puzzle never opens; the checks below then
        // fail instead of the test hanging.
        while (PpLines(sb, "PullShutter state 4 -> 5") == 0 && frames < 200) {
            if (frames % 6 == 0) {
                PpPress(sb);
                // PpPress has already stepped twice. A cycle is therefore a press at frame 0,
                // single steps at 2, 3, 4 and 5, and the next press at 6.
                frames += 2;
            } else {
                sb.Step();
                ++frames;
            }
        }
        // At 30 frames a second the default fOpenTime of 2 s means about 60 frames; the tolerance
        // accepts 51 to 69.
        EXPECT_NEAR(frames / 30.0f, 2.0f, 0.3f) << "full within 2 s of mashing";
        EXPECT_EQ(PpLines(sb, "PullShutter step 0"), 1u);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(PpLines(sb, "PullShutter state 5 -> 6"), 1u) << "stays open";
        EXPECT_EQ(HUDWebPP::mhCurrentWebPP, kInvalidGameObjHandle) << "released with the hero";
    });
}

TEST(WebPPSandbox, ZeroTimesOpenInOnePressAndCloseAtOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webppzero");
        LogicSandbox sb(dir.Path());
        PullRun run;
        PullTuning t;
        t.fOpenTime = 0.0f;
        PpStart(sb, run, t, {});
        PpTakeHero(run);
        sb.Step();
        PpPress(sb);
        sb.Step();
        EXPECT_EQ(PpLines(sb, "PullShutter state 4 -> 5"), 1u) << "one press completes";
    });
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webppclose");
        LogicSandbox sb(dir.Path());
        PullRun run;
        PullTuning t;
        t.fCloseTime = 0.0f;
        PpStart(sb, run, t, {});
        PpTakeHero(run);
        PpPress(sb);
        PpPress(sb);
        for (int i = 0; i < 12; ++i) sb.Step();
        // A zero counts as a drop only after some other progress has been traced, so a 0.00 line
        // from before the presses cannot satisfy the check.
        bool rose = false, dropped = false;
        for (const std::string& line : sb.Trace()) {
            if (line.find("PullShutter progress") == std::string::npos) continue;
            if (line.find("progress 0.00") == std::string::npos) rose = true;
            else if (rose) dropped = true;
        }
        EXPECT_TRUE(rose);
        EXPECT_TRUE(dropped) << "no pulling: back to 0 at once";
    });
}

TEST(WebPPSandbox, StepsBelowTheProgressFireInOneUpdateInOrder) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webppsteps");
        LogicSandbox sb(dir.Path());
        PullRun run;
        PullTuning t;
        t.fOpenTime = 0.0f;
        // With a zero open time one press fills the progress, passing 10 and 20 together. The step
        // at 200 lies beyond a full 100 percent, so two steps are expected, not three.
        PpStart(sb, run, t, {10.0f, 20.0f, 200.0f});
        PpTakeHero(run);
        sb.Step();
        PpPress(sb);
        std::vector<std::string> steps;
        for (const std::string& line : sb.Trace()) {
            if (line.find("PullShutter step ") != std::string::npos) steps.push_back(line);
        }
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_NE(steps[0].find("step 0"), std::string::npos);
        EXPECT_NE(steps[1].find("step 1"), std::string::npos);
        // The text before the first space of a trace line is compared as its frame mark; equal
        // marks mean both steps fired in the same update.
        EXPECT_EQ(steps[0].substr(0, steps[0].find(' ')), steps[1].substr(0, steps[1].find(' '))) << "same frame";
    });
}

TEST(WebPPSandbox, DisablingUnderControlDoesNothingAndAnotherPuzzleCannotSetThePercent) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webppdisable");
        LogicSandbox sb(dir.Path());
        PullRun run;
        PpStart(sb, run, PullTuning{}, {});
        PpTakeHero(run);
        std::vector<uint8_t> action(16, 0);
        // The action's id goes in the second word of the 16-byte message; the other words stay
        // zero.
        const uint32_t id = WebPP::kAction_WebPPDisable;
        std::memcpy(action.data() + 4, &id, 4);
        sb.Send(run.puzzle, kMsg_DoAction, action);
        sb.Step();
        EXPECT_EQ(PpLines(sb, "PullShutter state 4 -> 0"), 0u);
        // Starts from a value that no percentage can equal, so an ignored call is told apart from
        // one that stored 42.
        HUDWebPP::smuiShownPercent = 0xFFFFFFFFu;
        HUDWebPP::SetPercent(42, sb.Handle(run.hero));
        EXPECT_EQ(HUDWebPP::smuiShownPercent, 0xFFFFFFFFu) << "not the current puzzle";
        HUDWebPP::SetPercent(42, sb.Handle(run.puzzle));
        EXPECT_EQ(HUDWebPP::smuiShownPercent, 42u);
    });
}

TEST(WebPPSandbox, WithoutItsTuningThePuzzleRemovesItself) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webppnone");
        LogicSandbox sb(dir.Path());
        // PpStart is not used, so no answer is registered for the tuning's CRC in the object
        // block. The missing state line shows that the puzzle did not even reach Shut.
        const sandbox::Obj puzzle = sb.Spawn("WebPP", PpObjectBlock({}), {.name = "PullShutter"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Step();
        EXPECT_EQ(PpLines(sb, "PullShutter no pull tuning"), 1u);
        EXPECT_EQ(PpLines(sb, "PullShutter state"), 0u);
        (void)puzzle;
    });
}

}  // namespace
