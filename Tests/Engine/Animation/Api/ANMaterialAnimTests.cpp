// The material animation player: interpolation of each channel kind, texture matrices, loops,
// the end message and queued plays, backward play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"
#include "Support/MaterialAnimFixture.h"
#include "Support/RecorderLogic.h"

namespace {

using test::MatPlayChannel;
using test::MatPlayF;
using test::MatPlayKey;
using test::MatPlayMake;

// Captures the end messages the players send.
struct MatPlaySink {
    // Copies of the messages, since the player's own message need not outlive the call. The list
    // is static and is therefore emptied in SetUp.
    static std::vector<MaterialAnimEnd_MsgData> sSent;
    // Gives the owner back unchanged, so these tests need no game object behind the handles they
    // pass.
    static GameObjHandle Resolve(GameObjHandle owner, GetObjParams*) { return owner; }
    static bool Send(GameObjHandle, MaterialAnimEnd_MsgData& d) {
        sSent.push_back(d);
        return true;
    }
};
std::vector<MaterialAnimEnd_MsgData> MatPlaySink::sSent;

class ANMaterialAnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        MatPlaySink::sSent.clear();
        // The hooks are shared by all players, so they are replaced before a test makes one and
        // put back in TearDown; the engine hook test further down depends on that.
        ANMaterialAnim::sHooks = {MatPlaySink::Resolve, MatPlaySink::Send};
    }
    void TearDown() override {
        ANMaterialAnim::sHooks = ANMaterialAnim::kEngineHooks;
        for (GRMaterialAnimation* a : mAnims) delete a;
    }
    // Keeps each animation for TearDown to delete, because a player only borrows it. Players are
    // locals of the test bodies and so are gone before their animations.
    GRMaterialAnimation* Make(const std::vector<MatPlayChannel>& c) {
        GRMaterialAnimation* a = MatPlayMake(c);
        if (a) mAnims.push_back(a);
        return a;
    }
    std::vector<GRMaterialAnimation*> mAnims;
};

// A channel is written as kind, index and keys, a key as time, flags and values. All keys lie at 0
// and 1, so one step of 0.5 lands halfway in every channel.
TEST_F(ANMaterialAnimTest, EachKindInterpolatesHalfwayAndSetsItsFlag) {
    GRMaterialAnimation* a = Make({
        {1, 2, {{0.0f, 0, {0x80FF0000u}}, {1.0f, 0, {0x8000FF00u}}}},
        {2, 0, {{0.0f, 0, {10}}, {1.0f, 0, {21}}}},
        {3, 0, {{0.0f, 0, {MatPlayF(1.0f)}}, {1.0f, 0, {MatPlayF(3.0f)}}}},
        {4, 0, {{0.0f, 0, {MatPlayF(-2.0f)}}, {1.0f, 0, {MatPlayF(2.0f)}}}},
        {5, 0, {{0.0f, 1, {MatPlayF(5.0f)}}, {1.0f, 0, {MatPlayF(9.0f)}}}},  // held
        {6, 0, {{0.0f, 0, {MatPlayF(0), MatPlayF(1), MatPlayF(2), MatPlayF(3)}},
                {1.0f, 0, {MatPlayF(2), MatPlayF(3), MatPlayF(4), MatPlayF(5)}}}},
    });
    ASSERT_TRUE(a);
    ANMaterialAnim p;
    p.Play(a, 0, kInvalidGameObjHandle, nullptr, 0x10001);
    EXPECT_EQ(p.GetFlags(), 0x19u) << "playing, first update pending, clear values";
    EXPECT_EQ(p.Update(0.5f, 1, 7), 0);
    const ANMaterialAnimResult& r = p.GetResult();
    // The colour channel has index 2 and so sets bit 2, which is 0x4; the other five kinds set one
    // fixed bit each.
    EXPECT_EQ(r.uiFlags, 0x4u | 0x1000u | 0x2000u | 0x4000u | 0x8000u | 0x10000u);
    EXPECT_NEAR(r.afColours[2][0], 0.5f, 1e-6f);
    EXPECT_NEAR(r.afColours[2][1], 0.5f, 1e-6f);
    EXPECT_NEAR(r.afColours[2][2], 0.0f, 1e-6f);
    // Alpha is 0x80 in both keys, so it stays at 128 / 255, about 0.502, while red falls and green
    // rises through 0.5.
    EXPECT_NEAR(r.afColours[2][3], 0.502f, 1e-3f);
    EXPECT_EQ(r.uiAlphaRef, 15u) << "15.5 truncated";
    EXPECT_NEAR(r.fIntensity, 2.0f, 1e-6f);
    EXPECT_NEAR(r.fValue4000, 0.0f, 1e-6f);
    // The first key has flag 1, so its 5 is held until the next key; interpolation would give 7.
    EXPECT_NEAR(r.fValue8000, 5.0f, 1e-6f) << "hold flag";
    for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(r.afValues4[k], float(k) + 1.0f, 1e-6f);
    EXPECT_NEAR(p.GetTime(), 0.5f, 1e-6f);
}

TEST_F(ANMaterialAnimTest, TextureRotationOfSevenPiIsHalfATurn) {
    using K = MaterialKeyFrameData;
    (void)K::kRotation;
    // Both keys hold the same values, so the matrix does not depend on the time and the test
    // concerns only how it is built.
    const float pi = 3.14159265358979f;
    // Loader file order: flags 0x70 gives rotation, scale u v, translation u v.
    GRMaterialAnimation* a = Make({{0, 1,
                                    {{0.0f, 0x70, {MatPlayF(7.0f * pi), MatPlayF(1), MatPlayF(1), MatPlayF(0.25f), MatPlayF(0)}},
                                     {1.0f, 0x70, {MatPlayF(7.0f * pi), MatPlayF(1), MatPlayF(1), MatPlayF(0.25f), MatPlayF(0)}}}}});
    ASSERT_TRUE(a);
    const MaterialKeyFrameData& k0 = a->GetChannel(0)->pKeys[0];
    // Checks that the loader put the rotation where the player reads it, so that a failure below
    // points to the matrix and not to the order of the values.
    ASSERT_NEAR(k0.GetFloat(K::kRotation), 7.0f * pi, 1e-4f);
    ANMaterialAnim p;
    p.Play(a, 0, kInvalidGameObjHandle, nullptr, 0);
    p.Update(0.25f, 0, 0);
    const ANMaterialAnimResult& r = p.GetResult();
    // The channel has index 1, which moves the flag up by one bit and selects the second matrix.
    EXPECT_EQ(r.uiFlags, ANMaterialAnimResult::kFlag_TexMatrix0 << 1);
    const BUMatrix& m = r.aTexMatrices[1];
    // Seven pi less three full turns leaves pi: the cosine is -1 and the sine 0.
    EXPECT_NEAR(m.m[0][0], -1.0f, 1e-4f);
    EXPECT_NEAR(m.m[1][1], -1.0f, 1e-4f);
    EXPECT_NEAR(m.m[0][1], 0.0f, 1e-4f);
    // Half a turn about (0, 1): (0, 0) goes to (0, 2), then the scroll (0.25, 0).
    EXPECT_NEAR(m.m[3][0], 0.25f, 1e-4f);
    EXPECT_NEAR(m.m[3][1], 2.0f, 1e-4f);
}

TEST_F(ANMaterialAnimTest, LoopingNeverEndsOneShotEndsOnce) {
    GRMaterialAnimation* a = Make({{1, 0, {{0.0f, 0, {0xFF000000u}}, {1.0f, 0, {0xFFFFFFFFu}}}}});
    ASSERT_TRUE(a);
    ANMaterialAnim loop, once;
    loop.Play(a, ANMaterialAnim::kPlay_Loop | ANMaterialAnim::kPlay_NotifyOwner, 5, nullptr, 0x1);
    once.Play(a, ANMaterialAnim::kPlay_NotifyOwner, 6, nullptr, 0x2);
    // Forty steps of 0.3 make 12 seconds for animations of one second. The one-shot passes its end
    // on the fourth step, at 1.2, and the 36 updates after that must not send a second message.
    for (int i = 0; i < 40; ++i) {
        loop.Update(0.3f, 0, 50);
        once.Update(0.3f, 3, 60);
    }
    ASSERT_EQ(MatPlaySink::sSent.size(), 1u);
    EXPECT_EQ(MatPlaySink::sSent[0].hAnim, 0x2u);
    // Material and object come from the Update call that reached the end, not from Play, which was
    // given owner 6.
    EXPECT_EQ(MatPlaySink::sSent[0].uiMaterial, 3u);
    EXPECT_EQ(MatPlaySink::sSent[0].hObject, 60u);
    EXPECT_EQ(MatPlaySink::sSent[0].hQueued, 0xFFFFFFFFu);
    EXPECT_EQ(loop.GetAnimation(), a);
    EXPECT_EQ(once.GetAnimation(), nullptr);
    EXPECT_EQ(once.GetFlags(), 1u) << "Stop(true, true) leaves state 1";
    // Without the notify flag, no message.
    ANMaterialAnim quiet;
    quiet.Play(a, 0, 5, nullptr, 0x3);
    // 2.5 seconds, well past the end, so the count stays at 1 because of the missing flag and not
    // for lack of time.
    for (int i = 0; i < 5; ++i) quiet.Update(0.5f, 0, 0);
    EXPECT_EQ(MatPlaySink::sSent.size(), 1u);
}

TEST_F(ANMaterialAnimTest, QueuedPlayStartsAtTheLastKeyAndTheMessageCarriesIt) {
    GRMaterialAnimation* a = Make({{1, 0, {{0.0f, 0, {0xFF000000u}}, {1.0f, 0, {0xFFFF0000u}}}}});
    GRMaterialAnimation* b = Make({{1, 0, {{0.0f, 0, {0xFF00FF00u}}, {1.0f, 0, {0xFF0000FFu}}}}});
    ASSERT_TRUE(a && b);
    ANMaterialAnim p;
    p.Play(a, ANMaterialAnim::kPlay_Loop | ANMaterialAnim::kPlay_NotifyOwner, 9, nullptr, 0x00010000);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.Update(0.4f, 1, 90), 0);  // loops past 1.0 several times
    // Queuing clears the loop bit of the running animation. Without that it would never reach an
    // end, and the queued one would wait for ever.
    p.Play(b, ANMaterialAnim::kPlay_Queue, 9, nullptr, 0x00010001);
    EXPECT_EQ(p.GetAnimation(), a) << "the old one keeps playing";
    EXPECT_EQ(p.GetFlags() & ANMaterialAnim::kFlag_Loop, 0u) << "its loop bit is cleared";
    EXPECT_EQ(p.GetQueuedHandle(), 0x00010001u);
    int started = 0;
    // Four steps of 0.4 are longer than the whole animation, so the end has to come within them.
    // The loop leaves at the first non-zero result, before b is advanced.
    for (int i = 0; i < 4 && !started; ++i) started = p.Update(0.4f, 1, 90);
    // Update returns -1 when the queued play has taken over, and 0 while nothing changes.
    EXPECT_EQ(started, -1);
    ASSERT_EQ(MatPlaySink::sSent.size(), 1u);
    EXPECT_EQ(MatPlaySink::sSent[0].hAnim, 0x00010000u);
    // The message names both the play that ended and the one that follows, so the receiver can
    // tell a hand-over from a plain end, where hQueued is 0xFFFFFFFF.
    EXPECT_EQ(MatPlaySink::sSent[0].hQueued, 0x00010001u);
    EXPECT_EQ(p.GetAnimation(), b);
    EXPECT_EQ(p.GetHandle(), 0x00010001u);
    EXPECT_EQ(p.GetFlags(), 1u) << "queued state: playing, no first-update hold";
    p.Update(0.5f, 1, 90);
    // Green is 0 throughout a and falls from 1 to 0 in b. A value of 0.5 after a step of 0.5 shows
    // that b runs and that it began at time 0.
    EXPECT_NEAR(p.GetResult().afColours[0][1], 0.5f, 1e-6f) << "the queued animation is running";
}

TEST_F(ANMaterialAnimTest, PlayFromTheEndMessageIsQueuedAndStartedAfterIt) {
    // Static, because the hook is a lambda without captures. sPlayer points to a local, so it is
    // valid only while this test runs.
    static ANMaterialAnim* sPlayer;
    static GRMaterialAnimation* sNext;
    GRMaterialAnimation* a = Make({{3, 0, {{0.0f, 0, {MatPlayF(0)}}, {0.5f, 0, {MatPlayF(1)}}}}});
    sNext = Make({{3, 0, {{0.0f, 0, {MatPlayF(4)}}, {0.5f, 0, {MatPlayF(8)}}}}});
    ASSERT_TRUE(a && sNext);
    ANMaterialAnim p;
    sPlayer = &p;
    ANMaterialAnim::sHooks.pfnSend = [](GameObjHandle, MaterialAnimEnd_MsgData& d) {
        MatPlaySink::sSent.push_back(d);
        // Called from inside Update, while the old animation is still being ended. Starting at
        // once would be undone by that ending, so the play waits until the message has been sent.
        // It has no notify flag, so it sends no message that would start another.
        sPlayer->Play(sNext, 0, kInvalidGameObjHandle, nullptr, 0x77);  // no queue flag: queued anyway
        return true;
    };
    p.Play(a, ANMaterialAnim::kPlay_NotifyOwner, 4, nullptr, 0x11);
    // One step of 1.0 passes the end at 0.5, sends the message and starts the play made there, all
    // within this call.
    EXPECT_EQ(p.Update(1.0f, 0, 0), -1);
    EXPECT_EQ(p.GetAnimation(), sNext);
    EXPECT_EQ(p.GetHandle(), 0x77u);
}

TEST_F(ANMaterialAnimTest, OwnMaterialPlayIsIgnoredWhileAnimationSet) {
    GRMaterialAnimation* a = Make({{3, 0, {{0.0f, 0, {MatPlayF(0)}}, {0.5f, 0, {MatPlayF(1)}}}}});
    GRMaterialAnimation* b = Make({{3, 0, {{0.0f, 0, {MatPlayF(0)}}, {0.5f, 0, {MatPlayF(1)}}}}});
    ANMaterialAnim p;
    p.Play(a, 0, kInvalidGameObjHandle, nullptr, 1);
    // With the own-material flag a play gives way to whatever is already set. The same play
    // without the flag replaces a at once.
    p.Play(b, ANMaterialAnim::kPlay_OwnMaterial, kInvalidGameObjHandle, nullptr, 2);
    EXPECT_EQ(p.GetAnimation(), a);
    p.Play(b, 0, kInvalidGameObjHandle, nullptr, 2);
    EXPECT_EQ(p.GetAnimation(), b);
}

TEST_F(ANMaterialAnimTest, BackwardLoopWrapsFromFirstKeyToLast) {
    GRMaterialAnimation* a = Make({{3, 0, {{0.0f, 0, {MatPlayF(0)}}, {1.0f, 0, {MatPlayF(10)}}, {2.0f, 0, {MatPlayF(30)}}}}});
    ASSERT_TRUE(a);
    ANMaterialAnim p;
    p.Play(a, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr, 0);
    p.SetSpeedScale(-1.0f);
    struct Step {
        // Going back from time 0 wraps to the last key at 2: a step of 0.5 gives time 1.5 and the
        // value 20. Then come 1.0 with 10 and 0.5 with 5, and the step of 1.0 wraps again to 1.5.
        float dt, value;
    } const steps[] = {{0.0f, 0.0f}, {0.5f, 20.0f}, {0.5f, 10.0f}, {0.5f, 5.0f}, {1.0f, 20.0f}};
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        p.Update(s.dt, 0, 0);
        EXPECT_NEAR(p.GetResult().fIntensity, s.value, 1e-5f);
    }
    // Without loop it ends at the first key.
    ANMaterialAnim q;
    q.Play(a, 0, kInvalidGameObjHandle, nullptr, 0);
    q.SetSpeedScale(-1.0f);
    // The play starts at time 0, which is already the end when running backward. One step finishes
    // it, and the result keeps the first key's value.
    q.Update(0.5f, 0, 0);
    EXPECT_EQ(q.GetAnimation(), nullptr);
    EXPECT_NEAR(q.GetResult().fIntensity, 0.0f, 1e-6f);
}

TEST_F(ANMaterialAnimTest, PausedPlayerAppliesTimeOnceThenHolds) {
    GRMaterialAnimation* a = Make({{3, 0, {{0.0f, 0, {MatPlayF(0)}}, {2.0f, 0, {MatPlayF(2)}}}}});
    ANMaterialAnim p;
    p.Play(a, 0, kInvalidGameObjHandle, nullptr, 0);
    // The bit is added to the existing flags so that the pending first update survives; that is
    // what lets the set time reach the result once despite the pause.
    p.SetFlags(p.GetFlags() | ANMaterialAnim::kFlag_Paused);
    // The channel runs from 0 to 2 in two seconds, so its value equals the time.
    p.SetTime(1.5f);
    p.Update(0.25f, 0, 0);
    EXPECT_NEAR(p.GetResult().fIntensity, 1.5f, 1e-6f) << "first update: the set time, no step";
    p.Update(0.25f, 0, 0);
    EXPECT_NEAR(p.GetTime(), 1.5f, 1e-6f);
    p.SetFlags(p.GetFlags() & ~uint32_t(ANMaterialAnim::kFlag_Paused));
    // Goes on from 1.5, so the time spent paused is not made up.
    p.Update(0.25f, 0, 0);
    EXPECT_NEAR(p.GetResult().fIntensity, 1.75f, 1e-6f);
}

}  // namespace

namespace {

// With the engine's own resolution, owner 0x80000001 names the object whose logic is running at
// the play: that logic gets message 35 when the animation ends, later, with no logic running.
TEST(ANMaterialAnimEngineHooks, TheRunningLogicIsTheOwner) {
    // Declared first and so destroyed last, after the player and its animation.
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    GOGameObj* owner = env.MakeObject("Owner", "RecorderLogic");
    ASSERT_NE(owner, nullptr);
    std::unique_ptr<GRMaterialAnimation> a(MatPlayMake({{1, 0, {{0.0f, 0, {0xFF000000u}}, {1.0f, 0, {0xFFFFFFFFu}}}}}));
    ASSERT_NE(a, nullptr);
    ANMaterialAnim player;
    // The logic is on the stack only during Play. The self handle must therefore be turned into
    // the object's real handle there, since no logic is running when the animation ends.
    GLLogicMgrBC::PushLogicInstance(owner->GetLogicInstance());
    player.Play(a.get(), ANMaterialAnim::kPlay_NotifyOwner, kGameObjHandle_Self, nullptr, 0x7);
    GLLogicMgrBC::PopLogicInstance();
    EXPECT_EQ(player.GetOwner(), owner->GetHandle());
    // Two seconds for an animation of one, so the updates after the end would reveal a repeated
    // message.
    for (int i = 0; i < 4; ++i) player.Update(0.5f, 2, 0x55);
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_MaterialAnimEnded), 1);
}

}  // namespace
