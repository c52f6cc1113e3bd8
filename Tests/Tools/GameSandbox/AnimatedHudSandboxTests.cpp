// Animated HUD windows on the sandbox's HUD: the timing of an AnimatedHUD with its notices,
// there-and-back with restarts, centred scaling and alpha only; the throw-away animation
// helper moving a window, pulsing it and ending on its step function.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUDAnimHelper.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The name of the animation helper's template: its CRC is the one the helper looks for.
constexpr const char* kAnimTemplateName = "HUDAnimHelperTemplate_cjakojljhf";

// Trace lines holding `part`.
size_t AnimTraceCount(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    // A line counts once, however often it holds the text.
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

TEST(AnimatedHUDTest, DelayThenOneStartAndOneEndNotice) {
    test::RunInChildProcess([] {
        // Declared before the sandbox so that it is removed after the sandbox is gone.
        testsupport::TestTempDir dir("animhud-timing");
        sandbox::LogicSandbox sb(dir.Path());
        // The echo object's received messages appear as "recv" lines, which is how the notices are
        // counted.
        const sandbox::Obj owner = sb.Spawn("SandboxEcho");
        ASSERT_TRUE(sb.Start());
        AnimatedHUD anim;
        anim.Create(kHUDWnd_Plain, 10);
        ASSERT_TRUE(anim.IsValid());
        // A duration of 1 s after a delay of 0.5 s.
        anim.AnimSetTiming(1.0f, 0.5f);
        anim.AnimSetTranslation(BXVector2(0.0f, 0.0f), BXVector2(0.4f, 0.2f));
        anim.AnimSetNotifications(sb.Handle(owner), 7);
        anim.AnimReset();
        // Frame by frame (0.25 s): start and end notices so far, and the window's x.
        struct Frame {
            size_t starts, ends;
            float x;
        };
        // The delay takes up frames 1 and 2. Frame 3 is 0.25 s into the movement, so x is 0.25 x
        // 0.4 = 0.1 and the start notice is there. Frame 6 reaches 0.4, but the end notice comes
        // with frame 7. The later frames show that neither notice repeats and that the window
        // stays put.
        const Frame frames[] = {{0, 0, 0.0f}, {0, 0, 0.0f}, {1, 0, 0.1f}, {1, 0, 0.2f}, {1, 0, 0.3f},
                                {1, 0, 0.4f}, {1, 1, 0.4f}, {1, 1, 0.4f}, {1, 1, 0.4f}};
        for (size_t i = 0; i < sizeof frames / sizeof frames[0]; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            anim.AnimUpdate(0.25f);
            EXPECT_EQ(AnimTraceCount(sb, "recv kMsg_HUDAnimStart"), frames[i].starts);
            EXPECT_EQ(AnimTraceCount(sb, "recv kMsg_HUDAnimEnd"), frames[i].ends);
            EXPECT_NEAR(anim.GetPosX(), frames[i].x, 1e-6f);
        }
        EXPECT_NEAR(anim.GetPosY(), 0.2f, 1e-6f) << "end values";
    });
}

TEST(AnimatedHUDTest, ThereAndBackWithRestartGoesForwardBackAndForwardAgain) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animhud-loop");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        AnimatedHUD anim;
        anim.Create(kHUDWnd_Plain, 10);
        anim.AnimSetTiming(1.0f, 0.0f);
        anim.AnimSetTranslation(BXVector2(0.0f, 0.0f), BXVector2(1.0f, 0.0f));
        anim.SetFlags(AnimatedHUD::kFlag_ThereAndBack | AnimatedHUD::kFlag_Restart);
        anim.AnimReset();
        std::vector<float> shown;
        for (int i = 0; i < 14; ++i) {
            anim.AnimUpdate(0.25f);
            // Rounded to hundredths, because the vectors are compared exactly and float sums may
            // be slightly off.
            shown.push_back(std::round(anim.GetPosX() * 100.0f) / 100.0f);
        }
        // Each turning point shows twice: frame 4 arrives at 1.0, frame 5 turns without moving and
        // frame 6 is at 0.75. Frames 9 and 10 do the same at 0 before the restart goes forward
        // again.
        const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f,
                                             0.25f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        EXPECT_EQ(shown, expected);
    });
}

TEST(AnimatedHUDTest, CentredScalingKeepsTheCentreAndAlphaOnlyKeepsTheColour) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animhud-centre");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        AnimatedHUD anim;
        anim.Create(kHUDWnd_Plain, 10);
        // Position 0.5 plus half of 0.2 puts the centre at 0.6 on both axes. At the final size of
        // 0.4 the corner therefore has to be 0.6 - 0.2 = 0.4.
        anim.SetSizeAndPos(BURect(0.5f, 0.5f, 0.2f, 0.2f));
        anim.AnimSetTiming(1.0f, 0.0f);
        anim.AnimSetCenteredScaling(BXVector2(0.2f, 0.2f), BXVector2(0.4f, 0.4f));
        // The scaling call sets both flags by itself; the mask leaves other flags out of the
        // comparison.
        EXPECT_EQ(anim.GetFlags() & (AnimatedHUD::kFlag_Size | AnimatedHUD::kFlag_Centered),
                  AnimatedHUD::kFlag_Size | AnimatedHUD::kFlag_Centered);
        anim.AnimSetTime(1.0f);
        EXPECT_NEAR(anim.GetPosX(), 0.4f, 1e-6f);
        EXPECT_NEAR(anim.GetPosY(), 0.4f, 1e-6f);
        EXPECT_NEAR(anim.GetWidth(), 0.4f, 1e-6f);
        EXPECT_NEAR(anim.GetHeight(), 0.4f, 1e-6f);

        anim.SetColor(BUVector4(0.2f, 0.4f, 0.6f, 1.0f), false);
        // The last argument limits the animation to alpha. The zero colours given here must not
        // reach the window, which keeps 0.2, 0.4, 0.6.
        anim.AnimSetColor(BXVector4(0, 0, 0, 1.0f), BXVector4(0, 0, 0, 0.0f), AnimatedHUD::kNoCurve, true);
        anim.AnimSetTime(0.75f);
        const BUVector4 c = anim.GetColor();
        EXPECT_NEAR(c.x, 0.2f, 1e-6f);
        EXPECT_NEAR(c.y, 0.4f, 1e-6f);
        EXPECT_NEAR(c.z, 0.6f, 1e-6f);
        // Three quarters of the way from 1 to 0.
        EXPECT_NEAR(c.w, 0.25f, 1e-6f);
        // Extrapolated past the end: the alpha is clamped.
        anim.AnimSetTime(1.5f);
        // Without the clamp the straight line would give 1 - 1.5 = -0.5.
        EXPECT_FLOAT_EQ(anim.GetAlpha(), 0.0f);
    });
}

// A step function for HUDAnimInfo::pStep that asks to end on its first call.
bool EndAtOnce(float, const HUDAnimInfo*) { return true; }

TEST(HUDAnimHelperTest, MovesTheWindowNotifiesTheOwnerAndGoes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animhelper");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        // PlayHUDAnim finds its template through this name, so the object has to be spawned under
        // it before anything is played.
        options.name = kAnimTemplateName;
        const sandbox::Obj templ = sb.Spawn("HUDAnimHelper", {}, options);
        const sandbox::Obj owner = sb.Spawn("SandboxEcho");
        ASSERT_TRUE(sb.Start());
        // (Logic frames are at most 0.1 s.)
        sb.Step(0.1f);
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(templ), nullptr)) << "the template waits";
        HUD wnd;
        wnd.Create(kHUDWnd_Plain, 10);

        HUDAnimInfo info;
        info.hWnd = wnd.GetHandle();
        info.mStart.Set(0.0f, 0.0f, 0.2f, 0.2f);
        info.mEnd.Set(0.5f, 0.25f, 0.4f, 0.2f);
        // Two frames of 0.1 s, so that one step lands exactly halfway.
        info.fDuration = 0.2f;
        info.hOwner = sb.Handle(owner);
        const GameObjHandle copy = HUDAnimHelper::PlayHUDAnim(info);
        ASSERT_NE(copy, kInvalidGameObjHandle);
        // What plays is a copy. The template stays behind for the two later plays in this test.
        ASSERT_NE(copy, sb.Handle(templ));
        sb.Step(0.1f);
        // After 0.1 s of 0.2 s, x is half of 0.5 and the width is 0.2 + 0.5 x 0.2 = 0.3.
        EXPECT_NEAR(wnd.GetPosX(), 0.25f, 1e-6f) << "halfway";
        EXPECT_NEAR(wnd.GetWidth(), 0.3f, 1e-6f);
        EXPECT_EQ(AnimTraceCount(sb, "send kMsg_HUDAnimFinished -> SandboxEcho"), 0u);
        sb.Step(0.1f);
        EXPECT_NEAR(wnd.GetPosX(), 0.5f, 1e-6f) << "at the end";
        EXPECT_NEAR(wnd.GetPosY(), 0.25f, 1e-6f);
        EXPECT_EQ(AnimTraceCount(sb, "send kMsg_HUDAnimFinished -> SandboxEcho"), 1u);
        // One more frame shows that the copy is gone and that the notice was not sent again.
        sb.Step(0.1f);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(copy, nullptr));
        EXPECT_EQ(AnimTraceCount(sb, "send kMsg_HUDAnimFinished -> SandboxEcho"), 1u) << "once";

        // A step function answering true ends the helper after one frame.
        info.pStep = &EndAtOnce;
        const GameObjHandle second = HUDAnimHelper::PlayHUDAnim(info);
        ASSERT_NE(second, kInvalidGameObjHandle);
        sb.Step(0.1f);
        // The count goes from 1 to 2 after 0.1 s although the duration is still 0.2 s, so it was
        // the step function that ended it.
        EXPECT_EQ(AnimTraceCount(sb, "send kMsg_HUDAnimFinished -> SandboxEcho"), 2u);

        // The pulse: alpha (sin(elapsed x pi) + 1) / 2, until stopped at the start rectangle.
        info.pStep = &HUDAnimHelper::AnimSinAlpha;
        info.hOwner = kInvalidGameObjHandle;
        const GameObjHandle pulse = HUDAnimHelper::PlayHUDAnim(info);
        // 2.5 s is far past the 0.2 s duration, so the pulse has to run until it is stopped. It
        // also covers more than one full period of 2 s.
        for (int frame = 1; frame <= 25; ++frame) {
            SCOPED_TRACE("pulse frame " + std::to_string(frame));
            sb.Step(0.1f);
            const float elapsed = 0.1f * float(frame);
            // Frame 5 gives sin(pi / 2) = 1 and alpha 1; frame 15 gives -1 and alpha 0.
            EXPECT_NEAR(wnd.GetAlpha(), (std::sin(elapsed * 3.1415927f) + 1.0f) * 0.5f, 1e-4f);
        }
        HUDAnimHelper::StopHUDAnim(pulse, HUDAnimHelper::kStop_AtStart);
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(pulse, nullptr));
        // kStop_AtStart leaves the window at mStart, whose x is 0, not at mEnd, whose x is 0.5.
        EXPECT_NEAR(wnd.GetPosX(), 0.0f, 1e-6f) << "left at the start rectangle";
    });
}

}  // namespace
