// The hero's web shot in the logic sandbox: the module's shot timing (a renewed shot repeats
// and restarts its time, context 3 ends only by time), the air time's speed limits, the
// in-step animation swap, the soft lock by state, and the throw: a pooled stand-in bullet
// placed at the bone and launched with the web-shot node's blow, flying to a dummy 12 m ahead
// and hitting it; an empty pool fires nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseHero/Module/VKWebshotModule.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoCombatDummy.h"
#include "GameAssets/GameLogic/Main/Misc/DemoWebBullet.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The module's pure rules.

TEST(HeroWebshot, AnimationBySituation) {
    // The context is looked at before the state: context 0 and context 1 pick by the hero's state
    // (Run gives 4 in both), while the rows for 2 and 3 give animations of their own, 10 and 11.
    // The side flag is set for the swing-in and swing-out rows alone. The index is a slot number
    // of the module; in the sandbox tests slot i holds the cue kAnimBase + i.
    struct Case {
        uint8_t context;
        uint32_t state;
        bool side;
        uint32_t index;
    } cases[] = {
        {0, kHeroState_Idle, false, 1},      {0, kHeroState_Run, false, 4},       {0, kHeroState_WebSwing, false, 7},
        {0, kHeroState_WebSwingIn, true, 8}, {0, kHeroState_WebSwingOut, true, 9}, {0, kHeroState_CrawlIdle, false, 5},
        {0, kHeroState_CrawlMove, false, 6}, {0, kHeroState_Jump, false, 3},      {2, kHeroState_Idle, false, 10},
        {3, kHeroState_Run, false, 11},      {1, kHeroState_Run, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(VKWebshotModule::AnimIndexFor(c.context, c.state, c.side), c.index);
    }
    // The air time applies to airborne states such as a fall or the end of an aerial attack; a
    // hero on the ground must not get it.
    EXPECT_TRUE(VKWebshotModule::IsAirBoostState(kHeroState_Fall));
    EXPECT_TRUE(VKWebshotModule::IsAirBoostState(kHeroState_AerialAttackOutro));
    EXPECT_FALSE(VKWebshotModule::IsAirBoostState(kHeroState_Run));
}

// The horizontal part is scaled as a whole, so its direction is kept: (6, 8) has length 10, is cut
// to 4 and so becomes 0.4 x (6, 8) = (2.4, 3.2). The vertical part is limited apart from it, and
// downward only.
TEST(HeroWebshot, AirTimeCapsTheHorizontalSpeedAndSlowsAFallOnly) {
    struct Case {
        BXVector3 in, out;
    } cases[] = {
        {{0.0f, -3.0f, 0.0f}, {0.0f, -0.5f, 0.0f}},   // a fall slowed to 0.5
        {{0.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}},     // rising is not limited
        {{6.0f, 0.0f, 8.0f}, {2.4f, 0.0f, 3.2f}},     // 10 m/s across: 4
        {{3.0f, -0.2f, 0.0f}, {3.0f, -0.2f, 0.0f}},   // under both limits
    };
    for (const Case& c : cases) {
        // The sum of the components is just a label; it differs in each row (-3, 5, 14, 2.8), so a
        // failure names its case.
        SCOPED_TRACE(c.in.x + c.in.y + c.in.z);
        const BXVector3 v = VKWebshotModule::AirTimeVelocity(c.in);
        EXPECT_NEAR(v.x, c.out.x, 1e-5f);
        EXPECT_NEAR(v.y, c.out.y, 1e-5f);
        EXPECT_NEAR(v.z, c.out.z, 1e-5f);
    }
}

// What counts is the time left in the shortest animation of the new cue, shortest - current. With
// 1.0 and 0.3 there is 0.7 left, enough for the full 0.25 blend; with 0.8 the 0.2 left becomes the
// blend; with 0.9 the 0.1 left is under 0.125, so the new animation starts at 0 with a full blend.
TEST(HeroWebshot, TheSwapKeepsTheTimeUnlessTheNewAnimationEndsTooSoon) {
    struct Case {
        float current, shortest, start, blend;
    } cases[] = {
        {0.3f, 1.0f, 0.3f, 0.25f},   // in step, full blend
        {0.8f, 1.0f, 0.8f, 0.2f},    // in step, the blend shortened to what is left
        {0.9f, 1.0f, 0.0f, 0.25f},   // under 0.125 s left: from the start
        {0.4f, -1.0f, 0.0f, 0.25f},  // a cue of no animations: from the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        // Every expected blend is positive, so a call that left this value unwritten would fail
        // the check below.
        float blend = -1.0f;
        EXPECT_NEAR(VKWebshotModule::SwapStartTime(c.current, c.shortest, &blend), c.start, 1e-6f);
        EXPECT_NEAR(blend, c.blend, 1e-6f);
    }
}

// The dummy is an upright shape around its feet point, and the bullet's step is tested as a
// segment. In the first row both ends lie a metre from the dummy's middle, before and behind it,
// so testing just the end points would let a fast bullet pass through. Sideways the limit lies
// between 0.4 and 0.6 m; in height the shape reaches below the feet, to somewhere between 0.9 and
// 1.1 m under them.
TEST(HeroWebshot, TheStandInBulletTouchesAlongItsWholeStep) {
    const BXVector3 feet(0.0f, 0.0f, 12.0f);
    EXPECT_TRUE(DemoWebBullet::Touches({0.0f, 1.2f, 11.0f}, {0.0f, 1.2f, 13.0f}, feet));   // passes through
    EXPECT_TRUE(DemoWebBullet::Touches({0.4f, 1.0f, 12.0f}, {0.4f, 1.0f, 12.0f}, feet));   // at the edge
    EXPECT_FALSE(DemoWebBullet::Touches({0.6f, 1.0f, 11.0f}, {0.6f, 1.0f, 13.0f}, feet));  // beside
    EXPECT_FALSE(DemoWebBullet::Touches({0.0f, 2.0f, 11.0f}, {0.0f, 2.0f, 13.0f}, feet));  // over its head
    EXPECT_TRUE(DemoWebBullet::Touches({0.0f, -0.9f, 11.0f}, {0.0f, -0.9f, 13.0f}, feet));  // low, its legs
    EXPECT_FALSE(DemoWebBullet::Touches({0.0f, -1.1f, 11.0f}, {0.0f, -1.1f, 13.0f}, feet));  // under them
}

// The distance is taken from the aim point to the nearest point of the step, not of the endless
// line through it: the step ending at z 10.9 points straight at the aim but stops 1.1 m short, so
// it misses. With a == b the step has no direction, and the distance to that single point decides.
TEST(HeroWebshot, TheStandInBulletTouchesTheAimPointWithinAMetreAlongItsStep) {
    const BXVector3 aim(0.0f, 10.0f, 12.0f);
    struct Case {
        BXVector3 a, b;
        bool touches;
        const char* what;
    };
    const Case cases[] = {
        {{0.0f, 10.9f, 11.0f}, {0.0f, 10.9f, 13.0f}, true, "over it, within the metre"},
        {{0.0f, 11.1f, 11.0f}, {0.0f, 11.1f, 13.0f}, false, "over it, beyond the metre"},
        {{0.0f, 10.0f, 8.0f}, {0.0f, 10.0f, 10.9f}, false, "short of it"},
        {{0.0f, 10.0f, 13.1f}, {0.0f, 10.0f, 16.0f}, false, "past it"},
        {{0.0f, 10.5f, 12.0f}, {0.0f, 10.5f, 12.0f}, true, "a zero step on it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DemoWebBullet::TouchesPoint(c.a, c.b, aim), c.touches);
    }
}

// The stand-in hero with its web-shot parts open to the tests.
class WebshotHeroForTest : public DemoHeroVK {
public:
    // The engine builds the hero through its factory, so the tests have no pointer from a
    // constructor call and reach it here. The destructor clears the pointer just when it still
    // names this object, so a later hero's pointer would survive an earlier one's end.
    static WebshotHeroForTest* spHero;
    explicit WebshotHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    ~WebshotHeroForTest() override {
        if (spHero == this) spHero = nullptr;
    }
    // The tests drive the hero by messages of their own, so the web-shot calls run while the hero
    // handles a message, as they do in play. The values must not meet a real message id, since the
    // switch below takes them before the base class sees them.
    static constexpr uint32_t kTestMsg_Trigger = 0x7E571001u;
    static constexpr uint32_t kTestMsg_LoadMoves = 0x7E571002u;
    static constexpr uint32_t kTestMsg_SetUp = 0x7E571003u;
    static constexpr uint32_t kTestMsg_Throw = 0x7E571004u;
    // {u32 camera}: the shot's camera.
    static constexpr uint32_t kTestMsg_Camera = 0x7E571005u;
    // Slot i of the module gets the made-up cue kAnimBase + i, so a test can read the chosen slot
    // from the current animation: 0x5001 is Idle's, 0x500B is context 3's.
    static constexpr uint32_t kAnimBase = 0x5000;
    // {u32 context, f32 duration, u32 bullet type}
    struct SetUp {
        uint32_t uiContext;
        float fDuration;
        uint32_t uiBulletType;
    };
    // {u32 projectile, f32 target x y z}
    struct Throw {
        uint32_t uiProjectile;
        float afTarget[3];
    };
    int32_t HandleMessage(uint32_t message, void* data) override {
        switch (message) {
            case kTestMsg_Trigger: {
                uint32_t node = 0;
                std::memcpy(&node, data, 4);
                TryTriggerWebshot(node);
                return 1;
            }
            case kTestMsg_LoadMoves: {
                // The payload is the address of the moveset, not its bytes. The hero goes on
                // reading the block at that address, so the buffer has to stay alive and unmoved.
                const uint8_t* block = nullptr;
                std::memcpy(&block, data, sizeof block);
                mComboHelper.SetComboDataBlock(block, kComboLayer_Default);
                return 1;
            }
            case kTestMsg_SetUp: {
                SetUp s{};
                std::memcpy(&s, data, sizeof s);
                // All slots are filled, so whichever index the situation picks leads to a valid
                // and distinct cue.
                for (uint32_t i = 0; i < VKWebshotModule::kAnimCount; ++i) mWebshotModule.SetAnim(i, kAnimBase + i);
                mWebshotModule.SetContext(uint8_t(s.uiContext));
                mWebshotModule.SetDuration(s.fDuration);
                SetWebShotBulletType(s.uiBulletType);
                return 1;
            }
            case kTestMsg_Camera:
                std::memcpy(&mWebshotCamera.hCamera, data, 4);
                mWebshotCamera.uiPriority = 7;
                return 1;
            case kTestMsg_Throw: {
                Throw t{};
                std::memcpy(&t, data, sizeof t);
                // The throw is called directly with a bullet the test chose, which leaves out the
                // pool and the target search. The aim point is thus exactly the one in the
                // message.
                AimAndThrowWebShot(t.uiProjectile, mhSelf, 0, BXVector3(t.afTarget[0], t.afTarget[1], t.afTarget[2]), true);
                return 1;
            }
            default:
                return DemoHeroVK::HandleMessage(message, data);
        }
    }
    // The base fills the parameters first and just the spreads are zeroed after it, so range and
    // cone stay real. Without a spread the bullet's direction can be compared to 1e-4.
    void GetWebshotSoftLockParams(WebshotSoftLockParams& params) override {
        DemoHeroVK::GetWebshotSoftLockParams(params);
        if (mbNoSpread) params.fVerticalSpreadMax = params.fVerticalSpreadMin = params.fHorizontalSpread = 0.0f;
    }
    // The extra flags are added to those of the real state, so the swinging and crawling rules can
    // be tested while the hero stands in Idle.
    uint32_t GetPlayerStateFlags(uint32_t state) override {
        return DemoHeroVK::GetPlayerStateFlags(state) | muiExtraFlags;
    }
    bool mbNoSpread = false;
    uint32_t muiExtraFlags = 0;
};
WebshotHeroForTest* WebshotHeroForTest::spHero = nullptr;

GL_LOGIC_FACTORY(WebshotHeroForTest)

std::vector<uint8_t> WsBytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// The record of the set-state message is 12 bytes: the state at 0, four bytes left zero, and a
// float at 8, here a ground height of 0.
std::vector<uint8_t> WsSetState(uint32_t state) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    const float ground = 0.0f;
    std::memcpy(r + 8, &ground, 4);
    return std::vector<uint8_t>(r, r + sizeof r);
}

// A floor, the bullet manager with the stand-in bullet's template, the target manager, DummyW
// (health 200) 12 m ahead and the test hero in Idle at the origin facing +Z.
struct WebshotRun {
    // The folder stands before the sandbox, which is given its path: members are built in this
    // order and destroyed in reverse, so the folder outlasts the sandbox.
    testsupport::TestTempDir dir{"herowebshot"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, dummy, manager;
    // The bullet type is the CRC of the template's name, so this string must match the name given
    // to the DemoWebBullet spawned in the constructor.
    uint32_t bulletType = BUCRCGenerate("WebBullet");
    // Node 75's blow: type 2, force 1, damage 10 (outlives the run: the hero reads it).
    std::vector<uint8_t> moves;
    // Builds the scene in order: class and floor, managers and template, dummy and hero, then the
    // activation and state, the pool, the moveset and the shot's settings. With pool false the
    // template is there but no bullets are asked for.
    explicit WebshotRun(bool pool = true) {
        // A function static, so the class is registered once in a process however many runs are
        // built; it has to happen before the hero is spawned by that name.
        static const bool sAdded = GLAddLogicClass("WebshotHeroForTest", &GLInstanciateWebshotHeroForTest);
        EXPECT_TRUE(sAdded);
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 30.0f};
        sb.World().AddWall(floorLo, floorHi);
        sb.Spawn("TargetManager");
        manager = sb.Spawn("BulletManager", {}, {.package = 2});
        sb.Spawn("DemoWebBullet", {}, {.package = 2, .name = "WebBullet", .type = 258});
        tools::ParamBlockBuilder d(20);
        // Offset 12 of the dummy's block is its health, which the hit test later reads as 200 - 10
        // = 190.
        d.U32(12, 200);
        d.U32(16, 4);
        dummy = sb.Spawn("DemoCombatDummy", d.Bytes(), {.package = 3, .name = "DummyW"});
        hero = sb.Spawn("WebshotHeroForTest", {}, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // The dummy faces -Z, toward the hero at the origin, and its position is its feet on the
        // floor's top at y 0.
        const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f), at(0.0f, 0.0f, 12.0f);
        gpAPIGameObj->SetPos(sb.Handle(dummy), nullptr, &up, &back, &at);
        sb.BeginFrame();
        // Activation and the state change go out in separate frames, so the hero is already active
        // when Idle is asked for. The tests count on Idle: it makes slot 1 the expected animation.
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, WsSetState(kHeroState_Idle));
        sb.Step();
        if (pool) {
            const uint32_t request[2] = {bulletType, 4};
            sb.Send(manager, kMsg_RegisterBulletType, WsBytes(request, sizeof request));
        }
        // Move 0 stays at its defaults; move 1 is the web-shot node 75 that the tests trigger and
        // whose damage of 10 the dummy must report.
        std::vector<tools::ComboMoveDesc> m(2);
        m[1].uiNode = 75;
        m[1].bHit = true;
        m[1].uiHitDamage = 10;
        moves = tools::WithSizeWord(tools::ComboMovesetBlock(m));
        // From here on the hero holds a pointer into moves, so the vector must not be resized or
        // assigned again.
        const uint8_t* block = moves.data();
        sb.Send(hero, WebshotHeroForTest::kTestMsg_LoadMoves, WsBytes(&block, sizeof block));
        // A plain shot of 0.8 s is the default for the tests; a test that needs other values calls
        // SetUp again before its trigger.
        SetUp(0, 0.8f);
        Steps(3);
    }
    WebshotHeroForTest& H() { return *WebshotHeroForTest::spHero; }
    VKWebshotModule& M() { return H().GetWebshotModule(); }
    void SetUp(uint32_t context, float duration) {
        const WebshotHeroForTest::SetUp s{context, duration, bulletType};
        sb.Send(hero, WebshotHeroForTest::kTestMsg_SetUp, WsBytes(&s, sizeof s));
    }
    // Sends the request without stepping the sandbox, so a test can look at the module before any
    // time has passed. Callers add Steps when they want the shot to run.
    void Trigger(uint32_t node) {
        sb.BeginFrame();
        sb.Send(hero, WebshotHeroForTest::kTestMsg_Trigger, WsBytes(&node, 4));
    }
    // Plays the engine's part and reports the end of a cue, so the test decides at which frame an
    // animation ends.
    void AnimEnd(uint32_t anim) {
        AnimCueEnd_MsgData end;
        end.hResource = anim;
        sb.BeginFrame();
        sb.Send(hero, kMsg_AnimCueEnd, WsBytes(&end, sizeof end));
    }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
    // Counts the trace lines that contain the text since the run began, so the expected counts
    // cover the set-up as well.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(HeroWebshotSandbox, ARenewedShotRepeatsAndRestartsItsTimeAndTheShotEndsByTime) {
    test::RunInChildProcess([] {
        WebshotRun r;
        ASSERT_NE(WebshotHeroForTest::spHero, nullptr);
        r.Trigger(75);
        r.Steps(1);
        EXPECT_EQ(r.Lines("webshot request node 75 state 0"), 1u) << r.sb.TraceText();
        ASSERT_TRUE(r.M().IsRunning());
        EXPECT_TRUE(r.M().IsShotActive());
        EXPECT_EQ(r.M().GetCurrentAnim(), WebshotHeroForTest::kAnimBase + 1);  // Idle's
        EXPECT_FALSE(r.M().IsRepeat());
        // At 1/30 s a frame these five steps add about 0.17 s, past the 0.1 checked next and far
        // from the 0.8 s end.
        r.Steps(5);
        EXPECT_GT(r.M().GetElapsed(), 0.1f);
        // Again while it plays: the animation is not restarted, it repeats at its end.
        r.Trigger(75);
        EXPECT_TRUE(r.M().IsRepeat());
        // Exactly zero can be asked for because Trigger does not step: the renewal itself set the
        // time back.
        EXPECT_EQ(r.M().GetElapsed(), 0.0f);
        // Its end plays it again; after the duration the shot is over.
        r.AnimEnd(WebshotHeroForTest::kAnimBase + 1);
        r.Steps(1);
        EXPECT_TRUE(r.M().IsShotActive());
        // Thirty frames are a full second, longer than the 0.8 s that began again with the second
        // request, so the repeat cannot keep the shot alive.
        r.Steps(30);
        EXPECT_FALSE(r.M().IsRunning());
        EXPECT_FALSE(r.M().IsShotActive());
        EXPECT_EQ(r.M().GetContext(), 0u);
    });
}

TEST(HeroWebshotSandbox, AnAnimationEndStopsAPlainShotButNotAContextThreeShot) {
    struct Case {
        uint32_t context;
        bool runsAfterEnd;
    } cases[] = {{0, false}, {3, true}};
    // One engine per process: each case in a child of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        test::RunInChildProcess([&c] {
            WebshotRun r;
            // A paid shot lasts its cost x 0.5 ms: 1 s here, as long as the plain one.
            SpecialAbilityManager::smuiMainAbilityCost[VKWebshotModule::kAbilityCostEntry] = 2000;
            r.SetUp(c.context, 1.0f);
            r.Trigger(75);
            r.Steps(2);
            ASSERT_TRUE(r.M().IsRunning());
            // Context 3 has its own animation (11).
            const uint32_t anim = WebshotHeroForTest::kAnimBase + (c.context == 3 ? 11 : 1);
            EXPECT_EQ(r.M().GetCurrentAnim(), anim);
            // Only about four frames of the 1 s have passed when the result is read, so a shot
            // that is over by then was stopped by its animation's end and not by its time.
            r.AnimEnd(anim);
            r.Steps(2);
            EXPECT_EQ(r.M().IsShotActive(), c.runsAfterEnd);
            // The time ends every shot.
            r.Steps(30);
            EXPECT_FALSE(r.M().IsShotActive());
        });
    }
}

TEST(HeroWebshotSandbox, TheSoftLockByState) {
    test::RunInChildProcess([] {
        WebshotRun r;
        struct Case {
            uint32_t flags;
            float range, verticalMin;
        } cases[] = {
            {0, 35.0f, -0.25f},
            {kPlayerStateFlag_Swinging, 45.0f, -0.25f},
            {kPlayerStateFlag_Swinging | kPlayerStateFlag_Crawling, 25.0f, 0.0f},  // crawling wins
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flags);
            // The flags are changed on the same hero between the rows, and each query fills a
            // fresh parameter struct, so nothing carries over from the row before.
            r.H().muiExtraFlags = c.flags;
            BaseHeroVK::WebshotSoftLockParams p;
            r.H().GetWebshotSoftLockParams(p);
            EXPECT_FLOAT_EQ(p.fLockDistance, c.range);
            EXPECT_FLOAT_EQ(p.fVerticalSpreadMin, c.verticalMin);
            EXPECT_GE(p.fVerticalSpreadMax, 0.0f);
            // 0.785398 is a quarter of pi, a cone angle of 45 degrees, the same in every state.
            EXPECT_FLOAT_EQ(p.fLockConeAngle, 0.785398f);
            EXPECT_FLOAT_EQ(p.fLockAngleWeight, 5000.0f);
        }
    });
}

TEST(HeroWebshotSandbox, AShotFromTwelveMetresHitsTheDummyWithTheNodesBlow) {
    test::RunInChildProcess([] {
        WebshotRun r;
        r.Trigger(75);
        r.Steps(1);
        ASSERT_TRUE(r.M().IsRunning());
        r.sb.BeginFrame();
        const uint32_t bone = 0;
        // In play the throw is a separate message that comes while the shot's animation runs, so
        // the request alone fires nothing. The payload is the index of the bone the bullet starts
        // from.
        r.sb.Send(r.hero, kMsg_ShootWebShot, WsBytes(&bone, 4));
        r.Steps(20);
        EXPECT_EQ(r.Lines(" fired"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("kMsg_LaunchProjectile"), 1u);
        EXPECT_GE(r.Lines("bullet "), 3u);
        EXPECT_EQ(r.Lines("hit DummyW"), 1u) << r.sb.TraceText();
        // One line for the whole flight also shows that the bullet strikes once and is not counted
        // again on later frames.
        EXPECT_EQ(r.Lines("dummy DummyW hit node 75 damage 10 health 190"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroWebshotSandbox, TheShotsCameraIsUnregisteredAtOnceOrPostedOutOfTheSingleThreadedState) {
    struct Case {
        // The text for the first row begins with "send", an immediate delivery. The second row's
        // text matches a message in either form, so its count of one proves that the camera is
        // released a single time, and the last check of the test proves that it was posted.
        bool single;
        const char* kind;
    } cases[] = {{true, "send kMsg_UnregisterCamera -> CamMgr"}, {false, "kMsg_UnregisterCamera -> CamMgr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single);
        test::RunInChildProcess([&c] {
            WebshotRun r;
            // Two echo objects stand in for the camera manager and the camera; their names are
            // what the trace lines show.
            const sandbox::Obj manager = r.sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "CamMgr"});
            const sandbox::Obj camera = r.sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "ShotCam"});
            r.Steps(1);
            PlayerData::Hero(0)->hCameraManager = r.sb.Handle(manager);
            const uint32_t cam = r.sb.Handle(camera);
            r.sb.Send(r.hero, WebshotHeroForTest::kTestMsg_Camera, WsBytes(&cam, 4));
            // The sandbox otherwise counts as single-threaded. Answering 0 makes the hero take the
            // posted way.
            if (!c.single) {
                r.sb.Answer("APIEngine.IsInSingleThreadedState",
                            [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(0); });
            }
            r.Trigger(75);
            // Forty frames are about 1.3 s, so the 0.8 s shot has ended by its time and let go of
            // its camera.
            r.Steps(40);
            EXPECT_FALSE(r.M().IsShotActive());
            EXPECT_EQ(r.Lines(c.kind), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("post q-1 kMsg_UnregisterCamera -> CamMgr"), c.single ? 0u : 1u);
        });
    }
}

TEST(HeroWebshotSandbox, AnEmptyPoolFiresNothing) {
    test::RunInChildProcess([] {
        WebshotRun r(false);
        r.Trigger(75);
        r.Steps(1);
        r.sb.BeginFrame();
        const uint32_t bone = 0;
        r.sb.Send(r.hero, kMsg_ShootWebShot, WsBytes(&bone, 4));
        r.Steps(2);
        // The failed request for a bullet is logged once, and neither a launch nor the hero's
        // count of shots follows from it.
        EXPECT_EQ(r.Lines("bullet none type"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("kMsg_LaunchProjectile"), 0u);
        EXPECT_EQ(r.H().GetWebShotsFired(), 0u);
    });
}

// With the aim point on the bone the vector between them has no length and cannot be normalised,
// so the shot's own direction has to take its place.
TEST(HeroWebshotSandbox, AnAimPointOnTheBoneFliesAlongTheShotsDirection) {
    test::RunInChildProcess([] {
        WebshotRun r;
        r.Steps(4);  // the pool is built
        const GameObjHandle bullet = BulletManager::GetNewBullet(r.bulletType);
        ASSERT_NE(bullet, kInvalidGameObjHandle);
        r.H().mbNoSpread = true;
        // Sets the direction used when the aim gives none; the hero faces +Z, hence the first
        // row's expected place.
        r.H().SetWebShotInitialOrientation();
        BUVector3 bone(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(r.sb.Handle(r.hero), nullptr, 0, nullptr, nullptr, nullptr, &bone);
        struct Case {
            // The expected place is 0.5 m from the bone along the flight direction, read in the
            // frame of the throw before the bullet has moved: a target 10 m along X gives bone.x +
            // 0.5.
            BXVector3 target;
            BXVector3 expected;  // the bullet's place
        } cases[] = {
            {{bone.x, bone.y, bone.z}, {bone.x, bone.y, bone.z + 0.5f}},                // along +Z, the hero's way
            {{bone.x + 10.0f, bone.y, bone.z}, {bone.x + 0.5f, bone.y, bone.z}},        // toward the target
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.target.x);
            WebshotHeroForTest::Throw t{uint32_t(bullet), {c.target.x, c.target.y, c.target.z}};
            r.sb.BeginFrame();
            r.sb.Send(r.hero, WebshotHeroForTest::kTestMsg_Throw, WsBytes(&t, sizeof t));
            BUVector3 p;
            gpAPIGameObj->GetPos(bullet, nullptr, nullptr, nullptr, nullptr, &p);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
            EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
            EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
            // The next throw of the same bullet then begins in a new frame.
            r.sb.Step();
        }
    });
}

}  // namespace
