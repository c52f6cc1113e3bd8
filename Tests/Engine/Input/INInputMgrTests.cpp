// The input manager: pad values from the controls, input masks, logic inputs, message 11 and
// the debug pad toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/Input/InputUpdate_MsgData.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Platform/Hid/Hid.h"

namespace {

using platform::HidFrameState;
using test::LogRecorder;

// Drives an input manager one pass at a time with scripted control states and checks the values it
// publishes. A test fills a HidFrameState, Pass files it for the coming frame and runs Update, and
// the results are read through the getters. A requested input mask needs a second pass before it
// applies, so tests that read through a mask run a pass for the request first. Pad values can be
// read without a mask. Later tests add a logic object that receives the input message and writes
// logic inputs back, and a debug pad whose toggle takes effect one pass late.
class INInputMgrTest : public ::testing::Test {
protected:
    // The platform's control state and bDebugHack live outside the fixture, so both are reset
    // before and after each test; otherwise one test's buttons or toggle could reach the next.
    void SetUp() override {
        platform::HidReset();
        bDebugHack = 0;
        ASSERT_TRUE(mInput.Init());
    }
    void TearDown() override {
        platform::HidReset();
        bDebugHack = 0;
    }
    // Sets the controls of the next input pass and runs it.
    void Pass(const HidFrameState& state) {
        // The state is filed under the frame after the current one, so it has to be set before
        // Update runs; set afterwards, it would miss this pass.
        platform::HidSetFrameState(platform::HidFrame() + 1, state);
        mInput.Update(1.0f / 30.0f);
    }
    INInputMgr mInput;
};

HidFrameState Buttons(uint32_t bits) {
    HidFrameState s;
    s.buttons = bits;
    return s;
}

// Raw circle pad units, with positive y meaning up; the pad values use the opposite sign for y.
HidFrameState Stick(int16_t x, int16_t y) {
    HidFrameState s;
    s.stickX = x;
    s.stickY = y;
    return s;
}

TEST_F(INInputMgrTest, PadValuesFromTheControls) {
    using namespace platform;
    struct Value {
        unsigned index;
        float value;
    };
    struct Case {
        const char* name;
        HidFrameState state;
        std::vector<Value> expect;  // every other value is 0
    };
    HidFrameState touch;
    touch.touched = true;
    touch.touchX = 200;
    touch.touchY = 17;
    // The circle pad is scaled by its length, not per axis. (60, -60) has length 84.85; less 40
    // that is 44.85, times 1.5 / 141 gives 0.477, and each axis gets 0.337, positive for Y because
    // it is negated. (28, -28) has length 39.6, under 40, so both axes read 0. (0, 145) would give
    // 1.117 and is held to 1.
    const Case cases[] = {
        {"nothing", HidFrameState{}, {}},
        {"face and shoulder buttons", Buttons(kPad_A | kPad_B | kPad_X | kPad_Y | kPad_R | kPad_L),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"select and start", Buttons(kPad_Select | kPad_Start), {{6, 1}, {7, 1}}},
        {"left", Buttons(kPad_Left), {{8, -1}}},
        {"left and right: right wins", Buttons(kPad_Left | kPad_Right), {{8, 1}}},
        {"up", Buttons(kPad_Up), {{9, -1}}},
        {"up and down: down wins", Buttons(kPad_Up | kPad_Down), {{9, 1}}},
        {"circle pad up: Y negated", Stick(0, 145), {{11, -1}}},
        {"circle pad down-right", Stick(60, -60), {{10, 44.85f * 1.5f / 141 / std::sqrt(2.0f)},
                                                    {11, 44.85f * 1.5f / 141 / std::sqrt(2.0f)}}},
        {"circle pad in the dead zone", Stick(28, -28), {}},
        {"touch", touch, {{15, 200}, {16, 17}, {17, 1}}},
    };
    // All cases share one manager, so each pass also shows that the controls of the case before
    // have dropped back to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass(c.state);
        const float* v = mInput.GetCurrentPadValues();
        ASSERT_NE(v, nullptr);
        for (unsigned i = 0; i < kPadValue_Count; ++i) {
            float want = 0.0f;
            // An index not listed in the case keeps 0, which makes stray values fail as well as
            // missing ones.
            for (const Value& e : c.expect) {
                if (e.index == i) want = e.value;
            }
            EXPECT_NEAR(v[i], want, 0.01f) << "index " << i;
        }
    }
}

// Three passes are needed: the first only requests the mask, the second applies it with A down,
// and the third replaces A by B. A is then 1 in the previous values and 0 in the current ones.
TEST_F(INInputMgrTest, PreviousValuesAndHardwareReader) {
    mInput.AddInputMask(1);
    Pass(Buttons(platform::kPad_A));
    Pass(Buttons(platform::kPad_A));  // the mask applies from this pass
    Pass(Buttons(platform::kPad_B));
    EXPECT_EQ(mInput.GetHWInputGamePad(0, kPadValue_B, 1), 1.0f);
    EXPECT_EQ(mInput.GetHWInputGamePad(0, kPadValue_A, 1), 0.0f);
    EXPECT_EQ(mInput.GetHWInputGamePadPrevious(0, kPadValue_A, 1), 1.0f);
    EXPECT_EQ(mInput.GetHWInputGamePad(0, kPadValue_B, 2), 0.0f) << "mask without a common bit";
    EXPECT_EQ(mInput.GetHWInputGamePad(1, kPadValue_B, 1), 0.0f) << "pad 1 is not connected";
    EXPECT_EQ(mInput.GetHWInputGamePad(0, 35, 1), 0.0f) << "past the value count";
}

TEST_F(INInputMgrTest, MasksApplyFromTheSecondPassAndStopAtOnce) {
    // Masks are bits that add up: with 1 applied, requesting 2 gives 3 one pass later, and
    // removing 1 leaves 2. The last step runs another pass to show that a removed bit is not
    // brought back by an earlier request.
    struct Step {
        const char* name;
        uint32_t add, remove;  // before the pass (remove: after the pass, checked at once)
        uint32_t appliedAfterPass;
        uint32_t appliedAfterRemove;
    };
    const Step steps[] = {
        {"request 1", 1, 0, 0, 0},
        {"second pass: 1 applies", 0, 0, 1, 1},
        {"request 2", 2, 0, 1, 1},
        {"2 applies", 0, 0, 3, 3},
        {"remove 1 at once", 0, 1, 3, 2},
        {"stays removed", 0, 0, 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.add) mInput.AddInputMask(s.add);
        Pass(HidFrameState{});
        EXPECT_EQ(mInput.GetCurrentlyAppliedInputMask(), s.appliedAfterPass);
        if (s.remove) mInput.RemoveInputMask(s.remove);
        EXPECT_EQ(mInput.GetCurrentlyAppliedInputMask(), s.appliedAfterRemove);
    }
}

TEST_F(INInputMgrTest, NoRegisteredManagerMeansNoMessageAndClearedInputs) {
    LogRecorder log({"logic"});
    // Three logic inputs make 0 to 2 the valid indexes, so the read of index 5 below must give 0.
    ASSERT_TRUE(mInput.SetNbLogicInput(3));
    mInput.AddInputMask(1);
    Pass(HidFrameState{});
    Pass(HidFrameState{});
    // Writes straight into the manager's own array, so the value is visible at once, without a
    // pass.
    mInput.GetCurrentLogicInputs()[1] = 1.0f;  // as if the game had set it
    EXPECT_EQ(mInput.GetInput(1, 1), 1.0f);
    EXPECT_TRUE(mInput.IsInputDown(1, 1));
    Pass(HidFrameState{});
    EXPECT_EQ(mInput.GetInput(1, 1), 0.0f);
    EXPECT_TRUE(mInput.IsInputUp(1, 1));
    // The delta is current minus previous: the pass kept the 1 as the previous value and cleared
    // the current one, so 0 - 1 = -1.
    EXPECT_EQ(mInput.GetInputDelta(1, 1), -1.0f);
    EXPECT_EQ(mInput.GetInput(5, 1), 0.0f) << "past the logic input count";
    EXPECT_TRUE(log.Lines("logic").empty());
}

TEST_F(INInputMgrTest, MessageElevenReachesTheRegisteredLogic) {
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    GOGameObj* game = env.MakeObject("InputManager", "RecorderLogic");
    GameObjHandle h = game->GetHandle();
    // An object built directly, with no logic attached, to show that a valid handle alone is not
    // enough to receive the message.
    GOGameObj noLogic(8, kGOType_GameObj);

    ASSERT_TRUE(mInput.SetNbLogicInput(2));
    mInput.AddInputMask(1);
    mInput.SetLogicInputMgr(noLogic.GetHandle());
    Pass(HidFrameState{});
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_InputUpdate), 0) << "an object without logic gets nothing";

    mInput.SetLogicInputMgr(h);
    // The recorder writes this value into the logic input array while it handles the message.
    test::RecorderLogic::InputValue() = 1.0f;
    Pass(Buttons(platform::kPad_A));
    ASSERT_EQ(test::RecorderLogic::Count(kMsg_InputUpdate), 1);
    const test::RecorderLogic::Received& r = test::RecorderLogic::Log().back();
    EXPECT_EQ(r.hTarget, h);
    InputUpdate_MsgData data;
    // The payload is recorded as raw bytes, so its size is checked before it is copied into the
    // struct.
    ASSERT_EQ(r.payload.size(), sizeof(data));
    std::memcpy(&data, r.payload.data(), sizeof(data));
    EXPECT_EQ(data.uiConnectedPads, 1u);
    EXPECT_EQ(data.uiLogicInputCount, 2u);
    EXPECT_EQ(data.pKeyboardValues, nullptr);
    EXPECT_EQ(data.pMouseValues, nullptr);
    // The message carries the address of the manager's live array, not a copy, which is how a
    // handler's writes become this pass's logic inputs.
    EXPECT_EQ(data.pLogicInputs, mInput.GetCurrentLogicInputs());
    ASSERT_NE(data.ppPadValues, nullptr);
    EXPECT_EQ(data.ppPadValues[0], mInput.GetCurrentPadValues());
    // The handler filled logic input 0 during the call; the mask applies from this pass.
    EXPECT_EQ(mInput.GetInput(0, 1), 1.0f);
    EXPECT_TRUE(mInput.IsInputDown(0, 1));

    // The running logic's own object: resolved once and replaced by its real handle.
    GLLogicMgrBC::PushLogicInstance(game->GetLogicInstance());
    // The self handle only has meaning while a logic instance is pushed, so the pass that resolves
    // it must run before the pop. The count of 2 below includes the message from the earlier pass.
    mInput.SetLogicInputMgr(kGameObjHandle_Self);
    Pass(HidFrameState{});
    GLLogicMgrBC::PopLogicInstance();
    EXPECT_EQ(mInput.GetLogicInputMgr(), h);
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_InputUpdate), 2);
    mInput.SetLogicInputMgr(kGameObjHandle_Held);
    Pass(HidFrameState{});
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_InputUpdate), 2) << "0x80000006 names nothing here";
    // The manager belongs to the fixture and outlives the local environment, so the registration
    // is dropped before the receiving object goes away.
    mInput.SetLogicInputMgr(kInvalidGameObjHandle);
}

TEST_F(INInputMgrTest, DebugPadToggleMovesItsControls) {
    platform::HidSetDebugPadConnected(true);
    HidFrameState press;
    // 0x800 is the toggle and 0x10 an ordinary button held throughout, which shows where the debug
    // pad's controls land.
    press.debugButtons = 0x800 | 0x10;
    press.debugSticks[0] = 0.5f;
    HidFrameState hold;
    hold.debugButtons = 0x10;
    hold.debugSticks[0] = 0.5f;
    struct Step {
        const char* name;
        HidFrameState state;
        // On its own values the held button reads at 18, the stick at 31 and the toggle at 28; on
        // the main pad the button reads as A and the stick as StickX, and those three indexes are
        // 0.
        float a, x18, stickX, x31, x28;
    };
    // The toggle acts on the press, not while held: the second pass with 0x800 down does not
    // switch back. Each switch shows one pass after its press, so the steps depend on their order.
    const Step steps[] = {
        {"own values", hold, 0, 1, 0, 0.5f, 0},
        {"toggle pressed (this pass still on its own values)", press, 0, 1, 0, 0.5f, 1},
        {"toggle held: on the main pad", press, 1, 0, 0.5f, 0, 0},
        {"released", hold, 1, 0, 0.5f, 0, 0},
        {"pressed again (this pass still on the main pad)", press, 1, 0, 0.5f, 0, 0},
        {"back on its own values", hold, 0, 1, 0, 0.5f, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Pass(s.state);
        const float* v = mInput.GetCurrentPadValues();
        EXPECT_EQ(v[kPadValue_A], s.a);
        EXPECT_EQ(v[18], s.x18);
        EXPECT_FLOAT_EQ(v[kPadValue_StickX], s.stickX);
        EXPECT_FLOAT_EQ(v[31], s.x31);
        EXPECT_EQ(v[28], s.x28);
    }
}

}  // namespace
