// The hero's web swing in the logic sandbox: which states jump onto the rope first, the refusal
// while rising, the swing side alternating, the release ending the swing at once, the hanging
// rule, the collision prediction of the swing arc (over a scripted anchor world) and the
// external-control ropes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kMsg_SwingTestRun = 0x5EEDC0DEu;

// The stand-in hero with its swing state open to the tests; a test message runs a function
// inside the hero's own logic (where its object resolves).
class SwingHero : public DemoHeroVK {
public:
    static std::vector<SwingHero*> sHeroes;
    explicit SwingHero(void* paramData) : DemoHeroVK(paramData) { sHeroes.push_back(this); }
    ~SwingHero() override { std::erase(sHeroes, this); }
    int32_t HandleMessageImp(uint32_t message, void* data) override {
        if (message == kMsg_SwingTestRun && mRun) {
            mRun(*this);
            return 1;
        }
        return DemoHeroVK::HandleMessageImp(message, data);
    }
    void SetWebReady(bool on) { mbSwingZipReleased = on; }
    void SetHandFlags(uint8_t f) { mucSwingHandFlags = f; }
    void SetNearRest(bool on) { mWebSwing.bNearRest = on ? 1 : 0; }
    void SetSwingPlane(const BXVector3& n) { mvSwingPlaneNormal = n; }
    void SetExternalRope(uint32_t i, GameObjHandle h) { mahExternalRopes[i] = h; }
    void SetAnchorWorld(AnchorWorld* world) { mAnchorHelper.SetWorld(world); }
    void SetAnim(uint32_t slot, uint32_t anim) { mauiAnims[slot] = anim; }
    std::function<void(SwingHero&)> mRun;
};
std::vector<SwingHero*> SwingHero::sHeroes;

GL_LOGIC_FACTORY(SwingHero)

// An anchor world of one scripted arc hit (and no ray hits); the camera at the origin.
class ArcWorld : public EngineAnchorWorld {
public:
    bool TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& distance, BXVector3& hit) override {
        ++muiArcs;
        if (!mbHit) return false;
        distance = mfDistance;
        hit = BXVector3(in.vCentre) + BXVector3(0.0f, -mfDistance, 0.0f);
        return true;
    }
    uint32_t RayIntersect(const PSRayIntersectionIn&, PSRayIntersectionOut&) override { return 0; }
    bool mbHit = true;
    float mfDistance = 6.0f;
    uint32_t muiArcs = 0;
};

std::vector<uint8_t> SwingParams() {
    std::vector<uint8_t> p(0x2C0, 0xFF);
    auto f = [&p](uint32_t offset, float v) { std::memcpy(p.data() + offset - 4, &v, 4); };
    f(0x1C, 7.0f), f(0x38, 1.5f), f(0x9C, 0.25f), f(0xA4, 1.0f), f(0xA0, 3.0f), f(0xD0, 360.0f), f(0xCC, 1.0f);
    f(0x28, 3.0f), f(0x2C, 20.0f), f(0x30, 4.0f), f(0x54, 20.0f);
    f(0x18C, 4.0f), f(0x190, 16.0f), f(0xB8, 20.0f), f(0xBC, 20.0f), f(0xAC, 20.0f), f(0xA8, 20.0f);
    return p;
}

struct SwingRun {
    testsupport::TestTempDir dir{"heroswing"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    SwingHero* h = nullptr;
    SwingRun() {
        EXPECT_TRUE(GLAddLogicClass("SwingHero", &GLInstanciateSwingHero));
        hero = sb.Spawn("SwingHero", SwingParams(), {.package = 10});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        h = SwingHero::sHeroes.empty() ? nullptr : SwingHero::sHeroes.back();
        for (uint32_t r : {25u, 26u}) ChallengeManager::smRewardDesc[r].ucFlags = 1;
    }
    ~SwingRun() { WebRope::smhBaseWebRopeHandle = kInvalidGameObjHandle; }
    void Enter(uint32_t state) {
        uint8_t r[12] = {};
        const float ground = INFINITY;
        std::memcpy(r, &state, 4);
        std::memcpy(r + 8, &ground, 4);
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, std::vector<uint8_t>(r, r + 12));
        sb.Step();
    }
    void Run(std::function<void(SwingHero&)> fn) {
        h->mRun = std::move(fn);
        sb.Send(hero, kMsg_SwingTestRun);
        h->mRun = nullptr;
    }
    void Velocity(float x, float y, float z) { sb.World().SetVelocity(sb.Handle(hero), x, y, z); }
};

}  // namespace

TEST(HeroSwingSandbox, GroundStatesJumpOntoTheRopeAirStatesSwingAtOnceRisingRefuses) {
    test::RunInChildProcess([] {
        struct Case {
            uint32_t state;
            float vy;
            bool taken;
            uint32_t next;
        } cases[] = {
            {kHeroState_Idle, 0.0f, true, kHeroState_JumpToWebSwing},
            {kHeroState_Run, 0.0f, true, kHeroState_JumpToWebSwing},
            {kHeroState_WebZipPerch, 0.0f, true, kHeroState_JumpToWebSwing},
            {kHeroState_LedgeIdle, 0.0f, true, kHeroState_JumpToWebSwing},
            {kHeroState_LedgeRun, 0.0f, true, kHeroState_JumpToWebSwing},
            {kHeroState_Fall, -2.0f, true, kHeroState_WebSwingIn},
            {kHeroState_Jump, 0.0f, true, kHeroState_WebSwingIn},
            {kHeroState_DoubleJump, -1.0f, true, kHeroState_WebSwingIn},
            {kHeroState_Fall, 3.0f, false, kHeroState_None},  // an airborne state refuses while rising
        };
        SwingRun r;
        ASSERT_NE(r.h, nullptr);
        for (const Case& c : cases) {
            r.Enter(kHeroState_Fall);
            r.Enter(c.state);
            ASSERT_EQ(r.h->GetCurrentState(0), c.state);
            r.Velocity(0.0f, c.vy, 0.0f);
            bool taken = false;
            r.Run([&taken](SwingHero& hero) {
                hero.SetWebReady(true);
                taken = hero.TryDoWebSwing();
            });
            EXPECT_EQ(taken, c.taken) << "state " << c.state;
            EXPECT_EQ(r.h->GetPendingState(), c.next) << "state " << c.state;
            if (c.taken) {
                EXPECT_GE(r.h->GetSwingHelper().fRopeLength, BaseHeroVK::skfMinimumRopeLength);
                EXPECT_FALSE(r.h->IsWebReady()) << "the swing takes the web-ready flag";
            }
        }
    });
}

TEST(HeroSwingSandbox, WithoutTheSwingRewardNoSwingStarts) {
    test::RunInChildProcess([] {
        SwingRun r;
        r.Enter(kHeroState_Fall);
        ChallengeManager::smRewardDesc[26].ucFlags = 0;
        bool taken = true;
        r.Run([&taken](SwingHero& hero) {
            hero.SetWebReady(true);
            taken = hero.TryDoWebSwing();
        });
        EXPECT_FALSE(taken);
        ChallengeManager::smRewardDesc[26].ucFlags = 1;
    });
}

TEST(HeroSwingSandbox, SidesAlternateExceptAfterJumpToWebSwing) {
    test::RunInChildProcess([] {
        SwingRun r;
        r.sb.World().SetInput(BaseHeroVK::kInput_Swing, 1.0f);
        // From the air: the side toggles on each swing-in.
        r.Enter(kHeroState_Fall);
        r.Enter(kHeroState_WebSwingIn);
        const bool first = (r.h->GetSwingHandFlags() & BaseHeroVK::kSwingLeftHand) != 0;
        r.Enter(kHeroState_Fall);
        r.Enter(kHeroState_WebSwingIn);
        const bool second = (r.h->GetSwingHandFlags() & BaseHeroVK::kSwingLeftHand) != 0;
        EXPECT_NE(first, second);
        // From JumpToWebSwing: always the right hand (the flag cleared).
        r.Run([](SwingHero& hero) { hero.SetHandFlags(BaseHeroVK::kSwingLeftHand); });
        r.Enter(kHeroState_JumpToWebSwing);
        // (Without their animations the jump and the swing-in go on to the swing at once.)
        r.sb.Step();
        ASSERT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_WebSwing));
        EXPECT_EQ(r.h->GetSwingHandFlags() & BaseHeroVK::kSwingLeftHand, 0);
        EXPECT_TRUE(r.h->IsSwingAttached());
    });
}

TEST(HeroSwingSandbox, ReleasingTheButtonEndsTheSwingTheSameFrame) {
    test::RunInChildProcess([] {
        SwingRun r;
        r.sb.World().SetInput(BaseHeroVK::kInput_Swing, 1.0f);
        r.Enter(kHeroState_WebSwing);
        r.sb.Step();
        ASSERT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_WebSwing));
        r.sb.World().SetInput(BaseHeroVK::kInput_Swing, 0.0f);
        r.sb.Step();
        const uint32_t now = r.h->GetCurrentState(0), pending = r.h->GetPendingState();
        EXPECT_TRUE(now == kHeroState_WebSwingOut || pending == kHeroState_WebSwingOut) << now << " " << pending;
        EXPECT_TRUE(r.h->IsWebReady());
    });
}

TEST(HeroSwingSandbox, HangingAfterNearRestAndLeavingOnlyWhenFast) {
    test::RunInChildProcess([] {
        SwingRun r;
        r.sb.World().SetInput(BaseHeroVK::kInput_Swing, 1.0f);
        r.Enter(kHeroState_WebSwing);
        // Near rest for 0.35 s (11 frames of 1/30 s with margin): hanging.
        for (int i = 0; i < 12; ++i) {
            r.h->SetNearRest(true);
            r.sb.Step();
        }
        EXPECT_TRUE(r.h->IsSmallOscillation());
        // Moving again but slowly: the time runs back to 0 and the hero still hangs.
        for (int i = 0; i < 14; ++i) {
            r.h->SetNearRest(false);
            r.Velocity(5.0f, 0.0f, 0.0f);
            r.sb.Step();
        }
        EXPECT_TRUE(r.h->IsSmallOscillation()) << "slower than 15: still hanging";
        r.h->SetNearRest(false);
        r.Velocity(16.0f, 0.0f, 0.0f);
        r.sb.Step();
        EXPECT_FALSE(r.h->IsSmallOscillation());
    });
}

TEST(HeroSwingSandbox, ArcPredictionEveryTenthOfASecondOnATurnedPlaneNeverBelowTheShortestRope) {
    test::RunInChildProcess([] {
        SwingRun r;
        ArcWorld world;
        r.h->GetSwingHelper().fRopeLength = 10.0f;
        r.h->GetSwingHelper().vAnchor = BXVector3(0.0f, 10.0f, 0.0f);
        r.Velocity(0.0f, 0.0f, 5.0f);
        r.Run([&world](SwingHero& hero) {
            hero.SetAnchorWorld(&world);  // the planner and the prediction share it
            // The plane the velocity gives is turned 90 degrees from the stored one.
            hero.SetSwingPlane(BXVector3(0.0f, 0.0f, 1.0f));
            hero.UpdateWebSwingCollisionPrediction(0.05f);
        });
        EXPECT_EQ(world.muiArcs, 0u) << "not before 0.1 s";
        r.Run([](SwingHero& hero) { hero.UpdateWebSwingCollisionPrediction(0.06f); });
        EXPECT_EQ(world.muiArcs, 1u);
        EXPECT_FLOAT_EQ(r.h->GetSwingHelper().fRopeLength, 4.0f) << "the hit 6 away less the 2 m reach";
        // The plane has not turned since: no new query.
        r.Run([](SwingHero& hero) { hero.UpdateWebSwingCollisionPrediction(0.11f); });
        EXPECT_EQ(world.muiArcs, 1u);
        // A hit nearer than the shortest rope keeps 3.5.
        world.mfDistance = 3.0f;
        r.h->GetSwingHelper().fRopeLength = 10.0f;
        r.Run([](SwingHero& hero) {
            hero.SetSwingPlane(BXVector3(0.0f, 0.0f, 1.0f));
            hero.UpdateWebSwingCollisionPrediction(0.11f);
            hero.SetAnchorWorld(nullptr);
        });
        EXPECT_EQ(world.muiArcs, 2u);
        EXPECT_FLOAT_EQ(r.h->GetSwingHelper().fRopeLength, BaseHeroVK::skfMinimumRopeLength);
    });
}

TEST(HeroSwingSandbox, RopeEventsRefuseShortBlocksAndAFourthExternalRope) {
    test::RunInChildProcess([] {
        SwingRun r;
        r.Enter(kHeroState_ExternalControl);
        std::vector<uint8_t> block(ParamDescBlocks::StartWebRopeArgs::kSize, 0xFF);
        bool shortTaken = true, fourth = true;
        r.Run([&](SwingHero& hero) {
            shortTaken = hero.HandleWebRopeAnimEvent(block.data(), uint32_t(block.size() - 1));
            for (uint32_t i = 0; i < 3; ++i) hero.SetExternalRope(i, 0x00010000u + i);
            fourth = hero.HandleWebRopeAnimEvent(block.data(), uint32_t(block.size()));
        });
        EXPECT_FALSE(shortTaken) << "a block shorter than StartWebRopeArgs is refused";
        EXPECT_FALSE(fourth) << "all three external-control ropes in use";
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r.h->GetExternalRope(i), GameObjHandle(0x00010000u + i));
    });
}

// The jump onto the rope ends on its animation's end; when that never comes (the animation
// replaced, its end lost), the state ends on its own once the clip and half a second have passed,
// and the swing goes on.
TEST(HeroSwingSandbox, JumpToWebSwingWithoutItsAnimationsEndTimesOutIntoTheSwing) {
    test::RunInChildProcess([] {
        SwingRun r;
        ASSERT_NE(r.h, nullptr);
        constexpr uint32_t kJumpToSwingSlot = 40;
        constexpr float kClip = 0.4f;
        r.sb.World().SetInput(BaseHeroVK::kInput_Swing, 1.0f);
        r.sb.AnswerValue("APIAnimation.AnimationGetDuration", sandbox::Value::Float(kClip));
        r.Enter(kHeroState_Fall);
        r.Run([](SwingHero& hero) { hero.SetAnim(kJumpToSwingSlot, 0x00AB0040u); });
        r.Enter(kHeroState_JumpToWebSwing);
        ASSERT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_JumpToWebSwing));
        const float dt = 1.0f / 30.0f;
        int frames = 0;
        while (r.h->GetCurrentState(0) == kHeroState_JumpToWebSwing && frames < 90) {
            r.sb.Step(dt);
            ++frames;
        }
        const float lasted = float(frames) * dt;
        EXPECT_GT(lasted, kClip + BaseHeroVK::kStateTimeoutMargin - 2.0f * dt) << "not before the clip and the margin";
        EXPECT_LT(lasted, kClip + BaseHeroVK::kStateTimeoutMargin + 3.0f * dt) << "soon after them";
        r.sb.Step(dt);
        EXPECT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_WebSwing));
    });
}

// Every state that waits for its animation's end has the same way out: a clip of unknown length
// (none answered here) counts as kStateTimeoutUnknownClip, and the state ends once that and the
// margin have passed, logged, into the state its row names.
TEST(HeroSwingSandbox, StatesThatWaitForTheirAnimationsEndTimeOutWithoutIt) {
    struct Case {
        uint32_t state;
        uint32_t next;
    };
    const Case cases[] = {
        {kHeroState_FailJump, kHeroState_Idle},
        {kHeroState_DoubleJump, kHeroState_Fall},
        {kHeroState_AerialWebThrowOut, kHeroState_Fall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        test::RunInChildProcess([&c] {
            SwingRun r;
            ASSERT_NE(r.h, nullptr);
            r.Enter(c.state);
            ASSERT_EQ(r.h->GetCurrentState(0), c.state);
            const float dt = 1.0f / 30.0f;
            int frames = 1;
            while (r.h->GetCurrentState(0) == c.state && frames < 150) {
                r.sb.Step(dt);
                ++frames;
            }
            const float wait = BaseHeroVK::kStateTimeoutUnknownClip + BaseHeroVK::kStateTimeoutMargin;
            const float lasted = float(frames) * dt;
            EXPECT_GT(lasted, wait - 2.0f * dt) << "not before the clip and the margin";
            EXPECT_LT(lasted, wait + 3.0f * dt) << "soon after them";
            EXPECT_EQ(r.h->GetCurrentState(0), c.next);
            EXPECT_NE(r.sb.TraceText().find("state " + std::to_string(c.state) + " timed out"), std::string::npos);
        });
    }
}
