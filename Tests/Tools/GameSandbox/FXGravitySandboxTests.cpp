// The gravity control and the animation-message relay in the logic sandbox: the gravity steps'
// times, the first-step spin across activations and resets, a restart after the sequence ended;
// the relay's cue play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/FX/FXGravityControl.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxgravity_tests {

using sandbox::Call;
using sandbox::LogicSandbox;

// A frame is 1/30 s, so a one-second interval lasts about 30 frames and the 120 steps of the first
// test cover four seconds.
constexpr float kDt = 1.0f / 30.0f;

// Steps (0, 4, 0) for 1.0 s with wake, (0, 0, 0) for 1.0 s, (0, -9.8, 0) with interval 0; two
// objects; spin 1 to 3.
std::vector<uint8_t> GravityParams() {
    tools::ParamBlockBuilder b(FXGravityControl::kBlockSize);
    // List hands back the byte offset of each of the three entries, and the writes in the loop are
    // relative to those offsets.
    const std::vector<size_t> steps = b.List(FXGravityControl::kOffSteps, 3, FXGravityControl::kStepBytes);
    const float g[3][3] = {{0, 4, 0}, {0, 0, 0}, {0, -9.8f, 0}};
    const float interval[3] = {1.0f, 1.0f, 0.0f};
    // Within an entry the gravity vector starts at byte 12, the interval is written to both words
    // at 24 and 28, and the selector sits at 32.
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k) b.F32(steps[i] + 12 + 4 * k, g[i][k]);
        b.F32(steps[i] + 24, interval[i]);
        b.F32(steps[i] + 28, interval[i]);
        // Selector 0 on the first step has to arrive at the physics call as state 1, and selector
        // 2 on the later steps as state 0; the first test checks both ends.
        b.U32(steps[i] + 32, i == 0 ? 0 : 2);
    }
    // The list field holds a distance counted from the field itself, cut to 16 bits, so the record
    // has to lie after the field and within 65535 bytes of it. The count of two follows in the
    // next 16 bits.
    const size_t list = b.Record({BUCRCGenerate("CrateA"), BUCRCGenerate("CrateB")});
    b.U16(FXGravityControl::kOffObjects, uint16_t(list - FXGravityControl::kOffObjects));
    b.U16(FXGravityControl::kOffObjects + 2, 2);
    b.F32(FXGravityControl::kOffSpinMin, 1.0f);
    b.F32(FXGravityControl::kOffSpinMax, 3.0f);
    return b.Bytes();
}

// The crates are spawned under the names whose CRCs stand in the parameter block. The constructor
// does not start the sandbox, so a test calls Start before it steps or resolves handles.
struct Rig {
    explicit Rig(const std::string& dir) : sb(dir) {
        sb.SpawnHelper("CrateA");
        sb.SpawnHelper("CrateB");
        sandbox::SpawnOptions o;
        o.name = "ArenaAntiGravity";
        o.active = true;
        gravity = sb.Spawn("FXGravityControl", GravityParams(), o);
    }
    // The frames of the step lines.
    std::vector<uint32_t> StepFrames() const {
        // A trace line begins with one character and then the frame number. substr(1) skips that
        // character and stoul stops at the first non-digit.
        std::vector<uint32_t> out;
        for (const std::string& l : sb.Trace()) {
            if (l.find("[fx]") != std::string::npos && l.find(" step ") != std::string::npos) out.push_back(uint32_t(std::stoul(l.substr(1))));
        }
        return out;
    }
    FXGravityControl* Logic() {
        // Gives null when the handle no longer resolves or the object has no logic instance. The
        // cast is unchecked, which holds because the gravity handle was spawned as an
        // FXGravityControl.
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(gravity));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<FXGravityControl*>(o->GetLogicInstance()->GetLogicObj());
    }
    LogicSandbox sb;
    sandbox::Obj gravity;
};

TEST(FXGravityControlSandbox, ThreeStepsAtTheirIntervalsThenNoState) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gravity");
        Rig rig(dir.Path());
        ASSERT_TRUE(rig.sb.Start());
        for (int i = 0; i < 120; ++i) rig.sb.Step(kDt);
        const std::vector<uint32_t> f = rig.StepFrames();
        ASSERT_EQ(f.size(), 3u) << rig.sb.TraceText();
        // One second is 30 frames; the tolerance of one frame absorbs rounding in the summed frame
        // times.
        EXPECT_NEAR(double(f[1] - f[0]), 30.0, 1.0);
        EXPECT_NEAR(double(f[2] - f[1]), 30.0, 1.0);
        EXPECT_EQ(rig.sb.Calls("APIPhysic.SetAngularVelocity").size(), 2u);  // the first step only
        // Activation states: wake (selector 0 -> 1) on the first step, then 0.
        const std::vector<Call> states = rig.sb.Calls("APIPhysic.SetBodyActivationState");
        // Three steps times two crates make six calls. Index 0 belongs to the first step and index
        // 5 to the last one.
        ASSERT_EQ(states.size(), 6u);
        EXPECT_EQ(states[0].values[2].i, 1);
        EXPECT_EQ(states[5].values[2].i, 0);
        EXPECT_EQ(rig.Logic()->Timer(), FXGravityControl::kNoTimer);
        EXPECT_NE(rig.sb.TraceText().find("state 0 -> none"), std::string::npos);
    });
}

TEST(FXGravityControlSandbox, SpinOnTheFirstStepUntilAResetAndARestartOnALiveTimer) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gravity");
        Rig rig(dir.Path());
        ASSERT_TRUE(rig.sb.Start());
        // 80 frames are about 2.7 s, more than the two one-second intervals, so the sequence is
        // over before the activation is sent.
        for (int i = 0; i < 80; ++i) rig.sb.Step(kDt);
        rig.sb.Send(rig.gravity, kMsg_Activate);  // a restart after the end
        for (int i = 0; i < 80; ++i) rig.sb.Step(kDt);
        EXPECT_EQ(rig.StepFrames().size(), 6u) << rig.sb.TraceText();
        // Still two calls, one for each crate from the very first step: a plain restart does not
        // spin the crates again. The reset below arms the spin once more and raises the count to
        // four.
        EXPECT_EQ(rig.sb.Calls("APIPhysic.SetAngularVelocity").size(), 2u);
        rig.sb.Send(rig.gravity, kMsg_LevelRespawned);  // kMsg_ResetObject
        for (int i = 0; i < 80; ++i) rig.sb.Step(kDt);
        EXPECT_EQ(rig.StepFrames().size(), 9u);
        EXPECT_EQ(rig.sb.Calls("APIPhysic.SetAngularVelocity").size(), 4u);
        // kMsg_SetGravity reaches both crates at every step.
        size_t sets = 0;
        for (const std::string& l : rig.sb.Trace()) sets += l.find("kMsg_SetGravity -> Crate") != std::string::npos;
        // Three runs of three steps, each told to two crates, make 18.
        EXPECT_EQ(sets, 18u);
    });
}

TEST(FXHandleAnimationMessageSandbox, PlaysTheNamedAnimationOnItsCue) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("relay");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions o;
        o.type = 258;
        const sandbox::Obj relay = sb.Spawn("FXHandleAnimationMessage", {}, o);
        std::vector<AnimCuePlayParams> plays;
        std::vector<uint32_t> cues;
        // The handler reads the cue id and copies the play parameters while the call is running,
        // so the checks below do not depend on how long the caller keeps those structures.
        sb.Answer("APIAnimation.AnimCuePlay", [&](const Call& c) -> std::optional<sandbox::Value> {
            cues.push_back(static_cast<const AnimCueGetParams*>(c.values[2].p)->uiId);
            plays.push_back(*static_cast<const AnimCuePlayParams*>(c.values[3].p));
            return sandbox::Value::Int(1);
        });
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        // The payload is the 32-bit word 0x2A with its low byte first, which has to come back as
        // hCueRes 42.
        EXPECT_EQ(sb.Send(relay, kMsg_PlayAnimation, {0x2A, 0, 0, 0}), 1);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(cues[0], 0x8A289DE7u);
        EXPECT_EQ(plays[0].hCueRes, 42u);
        EXPECT_EQ(plays[0].uiFlags, 1u);
        EXPECT_EQ(plays[0].uiTransKind, 3u);
        EXPECT_EQ(plays[0].uiTransFlags, 5u);
        EXPECT_EQ(sb.Send(relay, kMsg_StopAndRemove), 1);
        // The kill is looked at one frame after the message was answered.
        sb.Step(kDt);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(relay), nullptr));
    });
}

}  // namespace fxgravity_tests
