// The state animation sequence: phases played in order, empty ones skipped, the owner's
// callback stopping it, other animations' ends ignored. Animations are answered by the sandbox.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"
#include "Support/ChildProcess.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Every animation CRC is found as the handle 0xA0000000 + its CRC's low byte.
void AnswerSequenceAnims(sandbox::LogicSandbox& sb) {
    sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        if (c.values.size() < 2 || uint32_t(c.values[0].i) != StateAnimTreeHelper::kAnimationType) return std::nullopt;
        return sandbox::Value::Int(0xA0000000u | (uint32_t(c.values[1].i) & 0xFF));
    });
}

AnimCueEnd_MsgData SequenceEnd(uint32_t anim) {
    AnimCueEnd_MsgData m;
    m.hResource = anim;
    return m;
}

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
        args.auiPhaseCRC[0] = 0x10, args.auiPhaseCRC[3] = 0x13;  // phases 0 and 3 only
        StateAnimTreeHelper seq;
        ASSERT_TRUE(seq.PlaySequence(7, args, 0, 0.0f));
        EXPECT_EQ(seq.GetCurrentPhase(), 0u);
        AnimCueEnd_MsgData other = SequenceEnd(0xA0000099u);
        EXPECT_FALSE(seq.OnAnimEnd(&other)) << "another animation's end is ignored";
        AnimCueEnd_MsgData end0 = SequenceEnd(0xA0000010u);
        EXPECT_TRUE(seq.OnAnimEnd(&end0));
        EXPECT_EQ(seq.GetCurrentPhase(), 3u);
        EXPECT_EQ(end0.hReply, 0xA0000013u) << "phase 3 chained through the end message";
        AnimCueEnd_MsgData end3 = SequenceEnd(0xA0000013u);
        EXPECT_TRUE(seq.OnAnimEnd(&end3));
        EXPECT_EQ(seq.GetCurrentPhase(), uint32_t(kStateAnimPhase_None));
        // The owner's false at the end of phase 0 stops before phase 1.
        std::vector<uint32_t> seen;
        args.auiPhaseCRC[1] = 0x11;
        seq.SetCallback(&seen, &StopAtFirstEnd);
        ASSERT_TRUE(seq.PlaySequence(7, args, 0, 0.0f));
        AnimCueEnd_MsgData again = SequenceEnd(0xA0000010u);
        EXPECT_TRUE(seq.OnAnimEnd(&again));
        EXPECT_EQ(seq.GetCurrentPhase(), uint32_t(kStateAnimPhase_None));
        EXPECT_EQ(seen, std::vector<uint32_t>{0});
        // No animation at all: nothing plays.
        EXPECT_FALSE(seq.PlaySequence(7, AnimationSequenceArgs{}, 0, 0.0f));
    });
}

}  // namespace
