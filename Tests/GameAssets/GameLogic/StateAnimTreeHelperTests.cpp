// The state animation sequence: phases played in order, empty ones skipped, the owner's
// callback stopping it, other animations' ends ignored. The paired object: a copy killed when
// disposed of, a level object deactivated with its opacity restored. Animations are answered by
// the sandbox.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseHero/Helper/PairedAnimatedObjectHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"
#include "Support/ChildProcess.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Every animation CRC is found as the handle 0xA0000000 + its CRC's low byte.
void AnswerSequenceAnims(sandbox::LogicSandbox& sb) {
    // Two values must be present before either is read: the first is the resource type, the second
    // the CRC. Returning nullopt leaves the call without an answer from here. A CRC of 0x13
    // becomes 0xA0000013, so CRCs used in one test must differ in their low byte to be told apart.
    sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        if (c.values.size() < 2 || uint32_t(c.values[0].i) != StateAnimTreeHelper::kAnimationType) return std::nullopt;
        return sandbox::Value::Int(0xA0000000u | (uint32_t(c.values[1].i) & 0xFF));
    });
}

// The helper recognises its own animation by hResource, so this field alone decides whether an end
// is taken or ignored.
AnimCueEnd_MsgData SequenceEnd(uint32_t anim) {
    AnimCueEnd_MsgData m;
    m.hResource = anim;
    return m;
}

// The owner must be the vector given to SetCallback, since the cast is unchecked. Recording the
// phase before returning false lets the test see which end caused the stop.
bool StopAtFirstEnd(void* owner, AnimCueEnd_MsgData*, uint32_t phase) {
    static_cast<std::vector<uint32_t>*>(owner)->push_back(phase);
    return false;
}

TEST(StateAnimTreeHelper, PhasesPlayInOrderSkippingEmptyOnes) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        sb.Spawn("SandboxEcho");
        ASSERT_TRUE(sb.Start());
        AnswerSequenceAnims(sb);
        AnimationSequenceArgs args;
        // Entries 1 and 2 keep their defaults and count as empty, so the first end must lead
        // straight from phase 0 to phase 3.
        args.auiPhaseCRC[0] = 0x10, args.auiPhaseCRC[3] = 0x13;  // phases 0 and 3 only
        StateAnimTreeHelper seq;
        ASSERT_TRUE(seq.PlaySequence(7, args, 0, 0.0f));
        EXPECT_EQ(seq.GetCurrentPhase(), 0u);
        // No phase here resolves to 0xA0000099. It is sent while phase 0 plays, and the next end
        // is still accepted as phase 0's, so the stray one changed nothing.
        AnimCueEnd_MsgData other = SequenceEnd(0xA0000099u);
        EXPECT_FALSE(seq.OnAnimEnd(&other)) << "another animation's end is ignored";
        AnimCueEnd_MsgData end0 = SequenceEnd(0xA0000010u);
        EXPECT_TRUE(seq.OnAnimEnd(&end0));
        EXPECT_EQ(seq.GetCurrentPhase(), 3u);
        EXPECT_EQ(end0.hReply, 0xA0000013u) << "phase 3 chained through the end message";
        // The last phase's end is still the helper's own, hence true, although nothing follows and
        // the phase becomes None.
        AnimCueEnd_MsgData end3 = SequenceEnd(0xA0000013u);
        EXPECT_TRUE(seq.OnAnimEnd(&end3));
        EXPECT_EQ(seq.GetCurrentPhase(), uint32_t(kStateAnimPhase_None));
        // The owner's false at the end of phase 0 stops before phase 1.
        std::vector<uint32_t> seen;
        // args still holds phases 0 and 3, so the sequence is now 0, 1, 3. With phases left to
        // play, reaching None can come from the callback's refusal but not from running out.
        args.auiPhaseCRC[1] = 0x11;
        seq.SetCallback(&seen, &StopAtFirstEnd);
        ASSERT_TRUE(seq.PlaySequence(7, args, 0, 0.0f));
        AnimCueEnd_MsgData again = SequenceEnd(0xA0000010u);
        // True although the callback said stop: the result tells whose animation ended, not
        // whether the sequence goes on.
        EXPECT_TRUE(seq.OnAnimEnd(&again));
        EXPECT_EQ(seq.GetCurrentPhase(), uint32_t(kStateAnimPhase_None));
        EXPECT_EQ(seen, std::vector<uint32_t>{0});
        // No animation at all: nothing plays.
        EXPECT_FALSE(seq.PlaySequence(7, AnimationSequenceArgs{}, 0, 0.0f));
    });
}

TEST(PairedAnimatedObjectHelper, DisposeKillsACopyAndRestoresALevelObject) {
    struct Case {
        const char* name;
        uint32_t copy;
    };
    for (const Case c : {Case{"a copy of the level's prop", 1}, Case{"the level's prop itself", 0}}) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([c] {
            sandbox::LogicSandbox sb;
            sb.Spawn("SandboxEcho");
            const sandbox::Obj prop = sb.SpawnHelper("PairedProp");
            ASSERT_TRUE(sb.Start());
            AnswerSequenceAnims(sb);
            const uint32_t propHandle = sb.Handle(prop);
            // The CRC looked for is the second value. Just the name PairedProp finds the level's
            // object, and the handle is captured by value after Start.
            sb.Answer("APIGameObj.FindGameObjFromCRC", [propHandle](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.size() < 2 || uint32_t(call.values[1].i) != BUCRCGenerate("PairedProp")) return std::nullopt;
                return sandbox::Value::Int(propHandle);
            });
            // Whatever bone CRC is asked for gets index 2, so the opacity bone named below is
            // found.
            sb.AnswerValue("API3dObj.FindBoneIndexFromCRC", sandbox::Value::Int(2));
            PairedAnimationSequenceArgs args;
            args.sequence.auiPhaseCRC[0] = 0x10;
            args.uiObjectCRC = BUCRCGenerate("PairedProp");
            args.uiCopy = c.copy;
            args.uiPlacement = 1;
            args.uiOpacityBoneCRC = BUCRCGenerate("Fade");
            PairedAnimatedObjectHelper paired;
            ASSERT_TRUE(paired.Activate(args, false));
            // Kept in a local because Dispose resets GetPairedObject to the invalid handle, while
            // the checks below still ask about this object.
            const uint32_t held = paired.GetPairedObject();
            ASSERT_NE(held, kInvalidGameObjHandle);
            EXPECT_EQ(held != propHandle, c.copy != 0) << "a copy is an object of its own";
            EXPECT_TRUE(gpAPIGameObj->IsActive(held, nullptr));
            // Without this, a full-opacity call made during Activate could pass for the restoring
            // one.
            sb.ClearRecord();
            paired.Dispose();
            EXPECT_EQ(paired.GetPairedObject(), kInvalidGameObjHandle);
            bool restored = false;
            // The call counts when value 0 is the held object and value 2 the opacity. Exactly 1.0
            // is representable, so comparing with == is sound.
            for (const sandbox::Call& o : sb.Calls("API3dObj.SetObjectOpacity")) {
                restored = restored || (o.values.size() > 2 && uint32_t(o.values[0].i) == held && o.values[2].f == 1.0);
            }
            EXPECT_EQ(gpAPIGameObj->IsKilled(held, nullptr), c.copy != 0);
            // For a copy this shows that killing it left the original alone; for the level object
            // held and propHandle are the same.
            EXPECT_FALSE(gpAPIGameObj->IsKilled(propHandle, nullptr)) << "the level's prop stays";
            if (c.copy == 0) EXPECT_FALSE(gpAPIGameObj->IsActive(propHandle, nullptr)) << "deactivated";
            EXPECT_EQ(restored, c.copy == 0) << sb.TraceText();
        });
    }
}

}  // namespace
