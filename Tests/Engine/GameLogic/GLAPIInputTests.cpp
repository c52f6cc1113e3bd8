// The input table over an input manager of the test: masks, edges with change counters,
// bounded indices, and the vibration slots.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/Input/INInputMgr.h"

namespace {

// The manager with its arrays reachable by the test.
struct TestInput : INInputMgr {
    // The first index picks the frame and the second the pad: [0][0] holds pad 0 now, [1][0] the
    // same pad one frame earlier. Writing both forges an edge without a device.
    float* PadNow() { return mppPadValues[0][0]; }
    float* PadBefore() { return mppPadValues[1][0]; }
    // The manager keeps the bare pointer, so the buffer stays the caller's and has to outlive its
    // use here.
    void SetPadCounters(uint8_t* counters) { mpCounters[1] = counters; }
    void Pass() {
        PreUpdate();
        PostUpdate();
    }
};

// Puts a private manager behind the global pointer for the length of one test, because the table
// functions take no manager and reach it through that pointer. The previous pointer comes back in
// TearDown, so other tests see their own manager again.
class APIInputTable : public ::testing::Test {
protected:
    void SetUp() override {
        mSaved = gpInputMgrPtr;
        gpInputMgrPtr = &mInput;
        // One byte for each control of each pad, all zero, so no control starts with a recorded
        // change. Pad 0 comes first: its control 2 is byte 2.
        mCounters.assign(INInputMgrBase::kMaxPads * mInput.GetPadValueCount(), 0);
        mInput.SetPadCounters(mCounters.data());
        GLAPIInput::AddInputMask(0xFF);
        // An added mask is not in force until input passes have run, so without these two the
        // tests would start with the bits still pending.
        mInput.Pass();
        mInput.Pass();
    }
    void TearDown() override {
        // Members die in reverse order, so mCounters goes before mInput. Without this line the
        // manager would still point at freed bytes when it is destroyed.
        mInput.SetPadCounters(nullptr);
        gpInputMgrPtr = mSaved;
    }
    TestInput mInput;
    std::vector<uint8_t> mCounters;
    INInputMgr* mSaved = nullptr;
};

TEST_F(APIInputTable, MasksEdgesAndCounters) {
    ASSERT_GT(mInput.GetPadValueCount(), 3u);
    ASSERT_EQ(GLAPIInput::GetCurrentlyAppliedInputMask() & 0xFFu, 0xFFu);
    // Control 1 goes from 0 to 1, a plain press: down without up.
    mInput.PadNow()[1] = 1.0f;
    mInput.PadBefore()[1] = 0.0f;
    // Control 2 is at 1 in both frames, so its values alone show no edge. Only the change counter
    // of 2 below makes it answer both down and up.
    mInput.PadNow()[2] = 1.0f;
    mInput.PadBefore()[2] = 1.0f;
    mCounters[2] = 2;  // changed twice within the frame: pressed and released
    struct Case {
        const char* name;
        uint32_t control, mask;
        bool down, up;
        float value;
    };
    // Masks 0x1 and 0x4 both lie inside the applied 0xFF. Mask 0 shares no bit with it, so even
    // the pressed control reads as idle. The control count itself is the first index out of range.
    const Case cases[] = {
        {"pressed", 1, 0x1, true, false, 1.0f},
        {"mask 0", 1, 0x0, false, false, 0.0f},
        {"counter above 1", 2, 0x4, true, true, 1.0f},
        {"control = count", mInput.GetPadValueCount(), 0x1, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLAPIInput::IsHWInputGamePadDown(0, c.control, c.mask), c.down);
        EXPECT_EQ(GLAPIInput::IsHWInputGamePadUp(0, c.control, c.mask), c.up);
        EXPECT_EQ(GLAPIInput::GetHWInputGamePad(0, c.control, c.mask), c.value);
    }
    EXPECT_EQ(GLAPIInput::GetHWInputCounterGamePad(0, 2, 0x1), 2u);
    EXPECT_EQ(GLAPIInput::GetHWInputGamePad(5, 1, 0x1), 0.0f) << "pad not connected";
    EXPECT_EQ(GLAPIInput::GetHWInputKB(0, 0xFF), 0.0f) << "no keyboard here";

    // Remove at once; Add only from a later input pass.
    GLAPIInput::RemoveInputMask(0x4);
    EXPECT_EQ(GLAPIInput::GetHWInputGamePad(0, 1, 0x4), 0.0f);
    GLAPIInput::AddInputMask(0x4);
    // The bit has been added back but no pass has run since, so the control still reads 0.
    EXPECT_EQ(GLAPIInput::GetHWInputGamePad(0, 1, 0x4), 0.0f);
    mInput.Pass();
    mInput.Pass();
    // The 1.0 written at the top of the test is still the current value after the passes; only the
    // mask had been hiding it.
    EXPECT_EQ(GLAPIInput::GetHWInputGamePad(0, 1, 0x4), 1.0f);

    // Logic inputs: indices past the count answer 0.
    GLAPIInput::SetNbLogicInput(4);
    // With four logic inputs the valid indices are 0 to 3, so 4 is the first one past the end and
    // 0xFFFFFFFF the largest an index can be.
    for (uint32_t i : {4u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GLAPIInput::GetInput(i, 0xFF), 0.0f);
        EXPECT_FALSE(GLAPIInput::IsInputDown(i, 0xFF));
        EXPECT_EQ(GLAPIInput::GetInputDelta(i, 0xFF), 0.0f);
    }
    EXPECT_EQ(GLAPIInput::GetInput(0, 0), 0.0f);
}

TEST_F(APIInputTable, VibrationSlots) {
    GLAPIInput::EnableVibration(true);
    VibrationEnveloppe env{{1, 2, 3, 4, 5, 6}};
    // Sixteen hits go to one pad and one frequency, which holds 15. The low frequency keeps its
    // own count and stays at 0.
    for (int i = 0; i < 16; ++i) GLAPIInput::AddVibrationHit(0, kVibrationFreq_High, env);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_High), 15u) << "the 16th hit is dropped";
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_Low), 0u);
    GLAPIInput::EnableVibration(true);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_High), 15u) << "enabling again keeps them";
    // Switching off empties the slots, while switching on when already on leaves them alone.
    GLAPIInput::EnableVibration(false);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_High), 0u);
    // A vibration added while the switch is off is dropped, not kept for later: after the next
    // enable the count is 1, from the new call alone.
    GLAPIInput::AddVibrationContinuous(0, kVibrationFreq_Low, 0.5f);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_Low), 0u) << "vibration off";
    GLAPIInput::EnableVibration(true);
    GLAPIInput::AddVibrationContinuous(0, kVibrationFreq_Low, 0.5f);
    GLAPIInput::AddVibrationContinuous(3, kVibrationFreq_Low, 0.5f);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_Low), 1u);
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(3, kVibrationFreq_Low), 0u) << "pad 3 not connected";
    GLAPIInput::StopAllVibration();
    EXPECT_EQ(GLAPIInput::GetCurrentNbVibrations(0, kVibrationFreq_Low), 0u);
    EXPECT_EQ(GLAPIInput::GetGamePadButtonCount(0), 12u);
    EXPECT_EQ(GLAPIInput::GetGamePadBattery(0), 4u);
    // With no logic input manager given, the answer is the invalid handle.
    EXPECT_EQ(GLAPIInput::SetLogicInputMgr(kInvalidGameObjHandle, nullptr), kInvalidGameObjHandle);
}

}  // namespace
