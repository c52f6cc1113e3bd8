// The game's input manager chain on the logic sandbox: pad frames in, logic inputs out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/EngineMessages.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Input/InputUpdate_MsgData.h"
#include "GameAssets/GameLogic/Common/Manager/InputManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// The game's manager after its takeover, fed pad frames as the engine's input service does.
struct InputRig {
    // The manager is spawned before Start, and three frames then run before a test looks at the
    // logic input count, the presets or the tags. The rig keeps a reference to the sandbox, so the
    // sandbox must outlive it; the tests declare `sb` first for that reason.
    explicit InputRig(LogicSandbox& s) : sb(s) {
        manager = sb.Spawn("InputManagerVK3380");
        sb.Start();
        for (int i = 0; i < 3; ++i) sb.Step();
    }
    // One update with these pad values under `mask`; the logic inputs it wrote.
    const float* Update(const std::vector<std::pair<uint32_t, float>>& values, uint32_t mask) {
        // Both arrays are cleared before the send, so nothing carries over through the rig's own
        // memory. A value that outlasts its pad press, as input 66 does, must come from the
        // manager's state. The pad indices are not range checked and must stay below kPad_Count.
        std::memset(pad, 0, sizeof pad);
        for (const auto& [index, value] : values) pad[index] = value;
        std::memset(logic, 0, sizeof logic);
        padPointer = pad;
        InputUpdate_MsgData data{};
        data.uiConnectedPads = 1;
        // This count must agree with the length of `logic` and with
        // InputManager::smuiLogicInputCount, because the manager writes through a bare pointer.
        data.uiLogicInputCount = 85;
        // The message holds the address of a pointer, so `padPointer` is a member and not a
        // temporary: it stays valid while the message is handled and through the step.
        data.ppPadValues = &padPointer;
        data.pLogicInputs = logic;
        // The mask is not part of the message. It goes through the sandbox world, so it has to be
        // set before the send.
        sb.World().SetInputMask(mask);
        // The send takes raw bytes. Copying the struct copies its pointers too, so the results
        // still land in this rig's `logic` array.
        std::vector<uint8_t> bytes(sizeof data);
        std::memcpy(bytes.data(), &data, sizeof data);
        sb.BeginFrame();
        sb.Send(manager, EngineMessages_e::kMsg_InputUpdate, bytes);
        sb.Step(dt);
        // The pointer leads into the rig itself, and the next Update overwrites what it shows.
        // Read the values before calling again.
        return logic;
    }
    LogicSandbox& sb;
    sandbox::Obj manager;
    float pad[kPad_Count] = {};
    float* padPointer = nullptr;
    float logic[85] = {};
    float dt = 1.0f / 30.0f;
};

// One table row. `expected` names just the inputs to compare; a logic input missing from it is not
// checked.
struct Case {
    const char* szName;
    std::vector<std::pair<uint32_t, float>> pad;
    uint32_t mask;
    std::vector<std::pair<uint32_t, float>> expected;
};

// All rows run through one rig in table order, so the manager's state carries from row to row. The
// child process keeps the static counts and buffers of InputManager apart from the other tests.
TEST(InputManager, PadFramesGiveTheLogicInputsOfTheTable) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("input");
        LogicSandbox sb(dir.Path());
        InputRig rig(sb);
        ASSERT_EQ(InputManager::smuiLogicInputCount, 85u);
        // The stick rows show how one axis is split. Full left gives -1 on input 30, while full
        // right leaves 30 at 0 and gives 1 on 32. At -0.7 input 30 stays 0 although input 7 still
        // reads -0.7; at -0.8 input 30 gets -0.8 unchanged, so a value past the dead zone is not
        // rescaled.
        const Case cases[] = {
            {"X alone: vertical punch, not grab", {{kPad_X, 1}}, 0x141, {{44, 1}, {79, 0}, {76, 0}}},
            {"X with A held: no vertical punch, grab", {{kPad_X, 1}, {kPad_A, 1}}, 0x141, {{44, 0}, {79, 1}, {45, 0}}},
            {"A alone: no grab", {{kPad_A, 1}}, 0x141, {{79, 0}, {45, 1}, {50, 1}}},
            {"+Control Pad left", {{kPad_DPadX, -1}}, 0x02, {{30, -1}, {32, 0}, {7, -1}}},
            {"Circle Pad full left", {{kPad_StickX, -1}}, 0x02, {{30, -1}, {7, -1}}},
            {"Circle Pad right", {{kPad_StickX, 1}}, 0x02, {{30, 0}, {32, 1}}},
            {"Circle Pad left 0.7: below the dead zone", {{kPad_StickX, -0.7f}}, 0x02, {{30, 0}, {7, -0.7f}}},
            {"Circle Pad left 0.8", {{kPad_StickX, -0.8f}}, 0x02, {{30, -0.8f}}},
            {"Mask 0: nothing passes", {{kPad_StickX, -1}, {kPad_B, 1}, {kPad_Touch, 1}}, 0, {{35, 0}, {56, 0}, {15, 0}, {30, 0}}},
            {"Mask 0x141: the move inputs pass", {{kPad_StickX, 0.5f}, {kPad_StickY, -1}}, 0x141, {{35, 0.5f}, {36, -1}}},
            {"Mask 0x141: menu inputs do not", {{kPad_A, 1}, {kPad_L, 1}}, 0x141, {{9, 0}, {18, 0}, {53, 1}}},
            {"Touch under the gameplay mask", {{kPad_Touch, 1}, {kPad_TouchX, 120}, {kPad_TouchY, 80}}, 0x141,
             {{15, 1}, {16, 120}, {17, 80}, {66, 1}}},
            {"Y with B: special attack only", {{kPad_Y, 1}, {kPad_B, 1}}, 0x141, {{43, 1}, {42, 0}, {56, 1}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.szName);
            const float* out = rig.Update(c.pad, c.mask);
            for (const auto& [input, value] : c.expected) EXPECT_FLOAT_EQ(out[input], value) << "input " << input;
        }
        // Keep last: input 66 (touch, keep last) holds its value under mask 0.
        rig.Update({{kPad_Touch, 1}}, 0x141);
        // With an empty pad and mask 0, the 1.0 on input 66 can come just from the touch of the
        // update before.
        const float* out = rig.Update({}, 0);
        EXPECT_FLOAT_EQ(out[66], 1.0f);
        EXPECT_FLOAT_EQ(out[56], 0.0f);
        // The changed values were logged.
        bool logged = false;
        // Both parts must be in the same line, since && binds before |=. The full left rows above
        // supply the -1.000 on input 30.
        for (const std::string& l : sb.Trace()) logged |= l.find("[gameinput] F") != std::string::npos &&
                                                          l.find(" in 30 = -1.000") != std::string::npos;
        EXPECT_TRUE(logged);
    });
}

// Each update here has an empty pad and mask 0, so any 0.5 read on input 56 comes from the forcing
// and shows that it passes the mask.
TEST(InputManager, TimedForcingHoldsFramesThenTime) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("input");
        LogicSandbox sb(dir.Path());
        InputRig rig(sb);
        ForceInputData force{56, 0, kLogic_Forced | kLogic_Timed, 0.5f, 0.5f, 1, 3};
        std::vector<uint8_t> bytes(sizeof force);
        std::memcpy(bytes.data(), &force, sizeof force);
        sb.Send(rig.manager, kMsg_ForceInput, bytes);
        // 0.3 s a frame: 3 frames whatever the time, then until 0.5 s have gone.
        rig.dt = 0.3f;
        std::vector<float> seen;
        // Four updates read 0.5. Three frames already last 0.9 s, more than the 0.5 s duration, so
        // the fourth shows that the time does not run out alongside the frame count. The fifth
        // update is past both limits and reads 0.
        for (int i = 0; i < 7; ++i) seen.push_back(rig.Update({}, 0)[56]);
        EXPECT_EQ(seen, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0}));
        // Clearing the forced bit ends a forcing at once.
        force.frames = 10;
        // Ten frames and ten seconds cannot run out in the one update that follows, so the later 0
        // is due to the clearing message alone.
        force.duration = 10.0f;
        std::memcpy(bytes.data(), &force, sizeof force);
        sb.Send(rig.manager, kMsg_ForceInput, bytes);
        EXPECT_FLOAT_EQ(rig.Update({}, 0)[56], 0.5f);
        force.set = 0;
        // `bytes` is a separate copy, so it must be refreshed after every change to `force` or the
        // old values would be sent again.
        std::memcpy(bytes.data(), &force, sizeof force);
        sb.Send(rig.manager, kMsg_ForceInput, bytes);
        EXPECT_FLOAT_EQ(rig.Update({}, 0)[56], 0.0f);
    });
}

TEST(InputManager, RepeatedPresetLoadsReuseTheBufferAndTagsAreGlyphs) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("input");
        LogicSandbox sb(dir.Path());
        InputRig rig(sb);
        // Taken after the takeover, so it covers what the game's manager has already put in the
        // buffer. A preset load that appended would raise this index on every repeat and move
        // towards kBufferSize.
        const uint32_t used = InputManager::smuiHWInputDataBufferIndex;
        EXPECT_GT(used, InputManager::smuiGameSpecificLogicInputStartIndex);
        EXPECT_LT(used, InputManager::kBufferSize);
        for (int i = 0; i < 5; ++i) {
            // Four zero bytes and then a 1: after the loads, entry 0 of the current presets reads
            // 1.
            std::vector<uint8_t> bytes = {0, 0, 0, 0, 1};
            sb.Send(rig.manager, kMsg_LoadControlPreset, bytes);
            EXPECT_EQ(InputManager::smuiHWInputDataBufferIndex, used);
        }
        EXPECT_EQ(InputManager::smuiPlayerCurrentControlPreset[0], 1u);
        // The buffer is reused without clearing, so CreateInputTag has to end its text itself. The
        // X+A tag fills three units; if the X tag after it were not ended, the old plus sign would
        // show up in the comparison.
        char16_t tag[33] = {};
        InputManager::CreateInputTag(tag, 56, false, u'+');
        EXPECT_EQ(tag[0], 0x301);
        EXPECT_EQ(tag[1], 0);
        InputManager::CreateInputTag(tag, 79, false, u'+');  // X+A
        EXPECT_EQ(std::u16string(tag), (std::u16string{char16_t(0x302), u'+', char16_t(0x300)}));
        InputManager::CreateInputTag(tag, 44, false, u'+');  // X, A released: X alone
        EXPECT_EQ(std::u16string(tag), std::u16string{char16_t(0x302)});
        // Looks a tag up by its name between backslashes and returns the replacement text. The
        // last argument matches the length of `out`.
        auto published = [](const char16_t* name) {
            char16_t out[64] = {};
            bool used2 = false;
            GetHUDTxtMgr().ReplaceTagInString(out, name, 0, &used2, 64);
            return std::u16string(out);
        };
        EXPECT_EQ(published(u"\\JUMP\\"), std::u16string{char16_t(0x301)});
        EXPECT_EQ(published(u"\\SPACE\\"), std::u16string{char16_t(0x100)});
        EXPECT_EQ(published(u"\\MENUSELECT\\"), std::u16string{char16_t(0x300)});
    });
}

TEST(InputManager, TheMainManagerPublishesTheMenuSetThenTheGameTakesOver) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("input");
        LogicSandbox sb(dir.Path());
        // The engine's memory service, for the main manager's two arrays.
        static uint64_t blocks[2][512];
        // The counter lives in the lambda, so successive allocations answer 1, then 2. These
        // numbers are handles, which the next answer turns into memory.
        sb.Answer("APIUtil.MemoryAlloc", [n = 0](const sandbox::Call&) mutable -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(++n);
        });
        // Handle 1 gives blocks[0] and handle 2 gives blocks[1]; any other handle gives null. Both
        // answers are in place before the spawn and Start, so they hold from the manager's first
        // request.
        sb.Answer("APIUtil.MemoryGetData", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Ptr(c.values[0].i >= 1 && c.values[0].i <= 2 ? blocks[c.values[0].i - 1] : nullptr);
        });
        sb.Spawn("InputManagerMain");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        auto published = [](const char16_t* name) {
            char16_t out[64] = {};
            bool used = false;
            GetHUDTxtMgr().ReplaceTagInString(out, name, 0, &used, 64);
            return std::u16string(out);
        };
        EXPECT_EQ(InputManager::smuiLogicInputCount, 35u);
        // The same tag is read again after the takeover and must then give 0x100, which shows that
        // the game's manager replaces a published tag.
        EXPECT_EQ(published(u"\\SPACE\\"), std::u16string{char16_t(0x7F)});
        EXPECT_EQ(published(u"\\MENUBACK\\"), std::u16string{char16_t(0x301)});
        // This manager joins a sandbox that is already running, so there is no second Start; three
        // frames let it take over, as in InputRig.
        sb.Spawn("InputManagerVK3380", {}, {.package = 3});
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(InputManager::smuiLogicInputCount, 85u);
        EXPECT_EQ(published(u"\\SPACE\\"), std::u16string{char16_t(0x100)});
    });
}

// Two shows are followed by a single hide. If shows were counted, one hide would leave a pause and
// a mask entry behind.
TEST(InputManager, OverlayShownTwiceThenHiddenLeavesNoMaskNorPause) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("input");
        LogicSandbox sb(dir.Path());
        InputRig rig(sb);
        // The pause state is compared with its earlier value, so the test does not depend on how
        // the game starts out.
        const bool pausedBefore = GameStateManager::IsPaused();
        sb.Send(rig.manager, InputManagerVK3380_Imp::kMsg_ConsoleOverlay, {1});
        sb.Send(rig.manager, InputManagerVK3380_Imp::kMsg_ConsoleOverlay, {1});
        EXPECT_TRUE(GameStateManager::IsPaused());
        EXPECT_TRUE(GameStateManager::IsBusy());
        sb.Send(rig.manager, InputManagerVK3380_Imp::kMsg_ConsoleOverlay, {0});
        EXPECT_EQ(GameStateManager::IsPaused(), pausedBefore);
        EXPECT_FALSE(GameStateManager::IsBusy());
        EXPECT_EQ(GameStateManager::smInputMask.GetCount(), 0u);
    });
}

}  // namespace
