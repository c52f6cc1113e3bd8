// The hero on a ledge in the logic sandbox, over a straight 10 m ledge path along +Z: the stick
// below 0.1 or more than 60 degrees off the ledge moves nothing, the stick along it moves the
// hero at the ledge speed, the ends of an open ledge hold 0.01 short, reversing flips the facing
// and plays the turn once, blocking the run until it ends; and the hook probe's rays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::Call;
using sandbox::Value;

// Carries no payload: the handler runs whatever callback mRun holds when the message arrives.
constexpr uint32_t kMsg_LedgeTestRun = 0x5EEDC0DFu;
// No object stands behind this handle. The scripted spline answers do not look at which path is
// asked for, so it only has to differ from the crossing ledge's handle in the junction test.
constexpr GameObjHandle kLedgePathHandle = 0x00ABCDEFu;
constexpr float kLedgePathLength = 10.0f;

// Opens the hero's inherited ledge state and update methods to the tests and runs their callbacks
// from inside its message handler, so the code under test is reached the way a game message
// reaches it.
class LedgeHero : public DemoHeroVK {
public:
    // The sandbox creates the hero by class name and hands back only its own object, so the
    // constructor records the C++ pointer here and the destructor removes it again.
    static std::vector<LedgeHero*> sHeroes;
    // The path's direction: the world direction the stick pushed up gives.
    static BXVector3 sAlong;
    explicit LedgeHero(void* paramData) : DemoHeroVK(paramData) { sHeroes.push_back(this); }
    ~LedgeHero() override { std::erase(sHeroes, this); }
    int32_t HandleMessageImp(uint32_t message, void* data) override {
        if (message == kMsg_LedgeTestRun && mRun) {
            mRun(*this);
            return 1;
        }
        return DemoHeroVK::HandleMessageImp(message, data);
    }
    // On the ledge at `distance`, facing along the path (toward its end) or against it.
    void PutOnLedge(float distance, bool towardEnd) {
        // The facing has to agree with mbLedgeDirection set below: toward the end it is sAlong,
        // against the path its negative. sAlong must therefore already hold the measured stick
        // direction.
        const BUVector3 up(0.0f, 1.0f, 0.0f), at = towardEnd ? sAlong : sAlong * -1.0f;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, nullptr);
        mhLedgePath = kLedgePathHandle;
        mfLedgeDistance = distance;
        mbLedgeDirection = towardEnd;
        // Cleared so that a test can put the hero back on the ledge without carrying over what an
        // earlier update left.
        mbLedgeFlag = false;
    }
    bool Direction() const { return mbLedgeDirection; }
    void SetTurnAnim(uint32_t anim) { mauiAnims[159] = anim; }
    void RunUpdate(float dt) { UpdateLedgeRun(dt); }
    void Enter() { EnterLedgeRun(kHeroState_WebZipPerch); }
    // Gives the module slot a known id, by which a test can pick this module's calls out of all
    // ModuleSetParams calls.
    void SetFollowModule(uint32_t module) { maPhysicModules[3] = module; }
    std::function<void(LedgeHero&)> mRun;
};
std::vector<LedgeHero*> LedgeHero::sHeroes;
BXVector3 LedgeHero::sAlong(0.0f, 0.0f, 1.0f);

// Supplies GLInstanciateLedgeHero, which the fixture registers under the class name it spawns.
GL_LOGIC_FACTORY(LedgeHero)

std::vector<uint8_t> LedgeParams() {
    // Whatever is not set below stays all ones, which reads as -1 for a signed integer and as NaN
    // for a float, so any float the ledge code needs must be written here.
    std::vector<uint8_t> p(0x2C0, 0xFF);
    // The offsets passed in run 4 ahead of the block's bytes: 0x1C is written at byte 0x18. A new
    // parameter has to follow the same shift.
    auto f = [&p](uint32_t offset, float v) { std::memcpy(p.data() + offset - 4, &v, 4); };
    // A speed of 7.0 is what the movement test counts on: 7.0 over a 0.1 s step gives its 0.7 m.
    f(0x1C, 7.0f), f(0x38, 1.5f), f(0x34, 7.0f), f(0x9C, 0.25f), f(0xA4, 1.0f), f(0xA0, 3.0f), f(0xD0, 360.0f);
    return p;
}

// Member order matters: the sandbox is built from the directory's path, so dir is declared first,
// which also makes it outlive sb.
struct LedgeRun {
    testsupport::TestTempDir dir{"heroledge"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    LedgeHero* h = nullptr;
    // The input answer reads this array at each query, so a test steers the hero by writing here
    // before the next Run.
    float stick[2] = {0.0f, 0.0f};  // x (input 35), y (input 36)
    LedgeRun() {
        // Registration comes before Spawn, which looks the class up by name. EXPECT is used
        // because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(GLAddLogicClass("LedgeHero", &GLInstanciateLedgeHero));
        hero = sb.Spawn("LedgeHero", LedgeParams(), {.package = 10});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        // Stays null when no hero was created; the tests check h before using the fixture.
        h = LedgeHero::sHeroes.empty() ? nullptr : LedgeHero::sHeroes.back();
        sb.AnswerValue("APIBSpline.GetLength", Value::Float(kLedgePathLength));
        sb.AnswerValue("APIBSpline.GetNodeCount", Value::Int(2));
        // Zero makes the ledge open, so it has ends to stop at instead of wrapping from 10 m back
        // to 0.
        sb.AnswerValue("APIBSpline.GetCircular", Value::Int(0));
        // Places distance d at (0, 4, 0) + sAlong * d, so 3 m lies 3 m along at height 4. Both
        // outputs are optional and written only when the caller passes a pointer. sAlong is read
        // at call time, so the path follows the direction measured further down.
        sb.Answer("APIBSpline.GetPosAtDistance", [](const Call& c) -> std::optional<Value> {
            const float d = float(c.values[2].f);
            const BXVector3 at = BXVector3(0.0f, 4.0f, 0.0f) + LedgeHero::sAlong * d;
            if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = at;
            if (c.values[4].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[4].p)) = LedgeHero::sAlong;
            return Value::Int(0);
        });
        sb.Answer("APIInput.GetInput", [this](const Call& c) -> std::optional<Value> {
            const uint32_t input = uint32_t(c.values[0].i);
            return Value::Float(input == 35 ? stick[0] : input == 36 ? stick[1] : 0.0f);
        });
        // Run would dereference the null hero; the test's own check reports the failure.
        if (h == nullptr) return;
        // Measures which world direction a fully raised stick gives and lays the ledge along it.
        // From then on stick (0, 1) is exactly along the ledge, and the angles in the test cases
        // hold whatever the camera's heading.
        stick[1] = 1.0f;
        Run([](LedgeHero& hero) {
            float m = 0.0f;
            LedgeHero::sAlong = hero.GetInputDirectionRelativeToCam(&m);
        });
        stick[1] = 0.0f;
    }
    // Relies on Send handling the message before it returns: the callback is dropped right after,
    // and callers read the locals it captured by reference on the next line.
    void Run(std::function<void(LedgeHero&)> fn) {
        h->mRun = std::move(fn);
        sb.Send(hero, kMsg_LedgeTestRun);
        h->mRun = nullptr;
    }
};

}  // namespace

TEST(HeroLedgeSandbox, TheStickMovesAlongTheLedgeOnlyWhenPushedAlongIt) {
    // The registered class, sHeroes and sAlong are process-wide, so each test body gets a process
    // of its own and starts from their initial values.
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        struct Case {
            const char* name;
            float x, y;
            float moved;  // metres in one 0.1 s step
        } cases[] = {
            {"at rest", 0.0f, 0.0f, 0.0f},
            {"below 0.1", 0.0f, 0.09f, 0.0f},
            {"61 degrees off", 0.875f, 0.485f, 0.0f},
            {"straight along: run", 0.0f, 1.0f, 0.7f},
            {"45 degrees off: run", 0.7071f, 0.7071f, 0.7f},
        };
        // Each case isolates one rule. The 0.09 push points straight along, so only its strength
        // rejects it. (0.875, 0.485) has length about 1 and lies 61 degrees off, so only its angle
        // does. At 45 degrees the hero still covers the full 0.7 m, not 0.7 * cos 45 = 0.49: the
        // speed is not scaled by the angle.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.stick[0] = c.x, r.stick[1] = c.y;
            // The starting values contradict the expectations, so a callback that never ran fails
            // the test.
            bool turned = true;
            float distance = -1.0f;
            r.Run([&](LedgeHero& hero) {
                hero.PutOnLedge(5.0f, true);
                turned = hero.UpdateLedgeMove(0.1f);
                distance = hero.GetLedgeDistance();
            });
            EXPECT_FALSE(turned) << "the facing is kept";
            EXPECT_NEAR(distance - 5.0f, c.moved, 1e-3f);
        }
    });
}

TEST(HeroLedgeSandbox, AnOpenLedgesEndsHoldTheHeroShortOfThem) {
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        r.stick[1] = 1.0f;
        float distance = -1.0f;
        r.Run([&](LedgeHero& hero) {
            // An unchecked step would end at 9.8 + 0.7 = 10.5, past the 10 m path; the hero is
            // held at 9.99.
            hero.PutOnLedge(9.8f, true);
            hero.UpdateLedgeMove(0.1f);
            distance = hero.GetLedgeDistance();
        });
        EXPECT_FLOAT_EQ(distance, kLedgePathLength - 0.01f);
        r.stick[1] = -1.0f;
        r.Run([&](LedgeHero& hero) {
            // Facing against the path makes the pulled-back stick a run and not a reversal. The
            // step would reach 0.2 - 0.7 = -0.5 and is held at 0.01.
            hero.PutOnLedge(0.2f, false);
            hero.UpdateLedgeMove(0.1f);
            distance = hero.GetLedgeDistance();
        });
        EXPECT_FLOAT_EQ(distance, 0.01f);
    });
}

TEST(HeroLedgeSandbox, ReversingPlaysTheTurnOnceAndBlocksUntilItEnds) {
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        r.stick[1] = -1.0f;  // against the hero's running direction
        bool turned = false, flag = false, direction = true;
        r.Run([&](LedgeHero& hero) {
            hero.SetTurnAnim(0x1234u);
            hero.PutOnLedge(5.0f, true);
            // Calls the move step alone first: it reports the reversal through its return value
            // and has already flipped the facing.
            turned = hero.UpdateLedgeMove(0.1f);
            direction = hero.Direction();
        });
        EXPECT_TRUE(turned);
        EXPECT_FALSE(direction);
        // In LedgeRun: the reversal starts the turn and the update stops there; while the turn
        // runs, further frames neither move the hero nor play it again.
        r.Run([&](LedgeHero& hero) {
            // Restores the facing the direct call flipped, so the same stick is a reversal again
            // for the full update.
            hero.PutOnLedge(5.0f, true);
            hero.RunUpdate(0.1f);
            flag = hero.IsLedgeTurning();
        });
        EXPECT_TRUE(flag);
        // Counted after the turn has started, so any later increase means a second play.
        const size_t plays = r.sb.Calls("APIAnimation.AnimCuePlay").size();
        // The facing was flipped by the first update, so pushing forward now would be another
        // reversal. Only the running turn keeps it from starting a second one.
        r.stick[1] = 1.0f;
        r.Run([&](LedgeHero& hero) {
            hero.RunUpdate(0.1f);
            flag = hero.IsLedgeTurning();
        });
        EXPECT_TRUE(flag) << "blocked until the turn ends";
        EXPECT_EQ(r.sb.Calls("APIAnimation.AnimCuePlay").size(), plays) << "played once";
    });
}

TEST(HeroLedgeSandbox, AJunctionSwitchesOnlyForAStrictlyBetterMatch) {
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        // A second ledge crossing at the hero's point: its moving node (the level object's copy)
        // sits at the origin, where the hero's ledge point is at distance 0.
        constexpr GameObjHandle kCross = 0x00ABCDF0u;
        // Offsets into this block are plain byte positions, without the shift LedgeParams applies;
        // the first word is the block's own size.
        std::vector<uint8_t> block(0x64, 0);
        const uint32_t size = 0x64, none = 0xFFFFFFFFu, one = 1;
        std::memcpy(block.data(), &size, 4);
        for (const uint32_t at : {0x14u, 0x18u, 0x20u, 0x28u, 0x48u}) std::memcpy(block.data() + at, &none, 4);
        std::memcpy(block.data() + 0x2C, &one, 4);
        const sandbox::Obj cross = r.sb.Spawn("LedgeRunSpline", block, {.package = 10, .name = "CrossLedge"});
        r.sb.Step();
        std::vector<uint8_t> word(4);
        std::memcpy(word.data(), &kCross, 4);
        // The payload is the four raw bytes of the path handle, which ties the spawned object to
        // the crossing ledge.
        r.sb.Send(cross, kMsg_SetSpline, word);
        r.sb.Step();
        BXVector3 crossTangent;
        // Holds crossTangent by reference, so each case changes the tangent by assigning it before
        // Run. The 0.5 is a fraction of the path's length, not metres: on the 10 m path it means
        // distance 5.
        r.sb.Answer("APIBSpline.GetNearestPoint", [&crossTangent](const Call& c) -> std::optional<Value> {
            if (c.values[5].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[5].p)) = crossTangent;
            return Value::Float(0.5);
        });
        // Replaces the fixture's answer to drop its 4 m height, so distance 0 falls on the origin,
        // where the crossing ledge's node sits.
        r.sb.Answer("APIBSpline.GetPosAtDistance", [](const Call& c) -> std::optional<Value> {
            const float d = float(c.values[2].f);
            if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = LedgeHero::sAlong * d;
            if (c.values[4].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[4].p)) = LedgeHero::sAlong;
            return Value::Int(0);
        });
        // Perpendicular to the ledge and level: with sAlong (0, 0, 1) it is (-1, 0, 0).
        const BXVector3 side = LedgeHero::sAlong.Cross(BXVector3(0.0f, 1.0f, 0.0f));
        struct Case {
            const char* name;
            BXVector3 dir, crossTangent;
            bool switched;
        } cases[] = {
            {"along the own ledge", LedgeHero::sAlong, side, false},
            {"across toward the other", side, side, true},
            {"an equal match keeps the own", LedgeHero::sAlong, LedgeHero::sAlong, false},
        };
        // Compare the direction's match with each tangent: along the own ledge it is 1 against 0,
        // sideways 0 against 1, and in the last case 1 against 1, where the tie must leave the
        // hero on its own path.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            crossTangent = c.crossTangent;
            GameObjHandle path = kInvalidGameObjHandle;
            float distance = -1.0f;
            r.Run([&](LedgeHero& hero) {
                // Puts the hero back on its own path for every case, since the one before may have
                // switched it.
                hero.PutOnLedge(0.0f, true);
                hero.CheckLedgeNodeSwap(c.dir);
                path = hero.GetLedgePath();
                distance = hero.GetLedgeDistance();
            });
            EXPECT_EQ(path, c.switched ? kCross : kLedgePathHandle);
            if (c.switched) EXPECT_NEAR(distance, 0.5f * kLedgePathLength, 1e-4f);
        }
    });
}

TEST(HeroLedgeSandbox, TheHookProbesFourthRayStartsBelowTheFirstSegmentsEnd) {
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        std::vector<std::pair<BUVector3, BUVector3>> rays;
        // Logs each ray and lets the first three miss. The size is tested after the push, so the
        // fourth call is the one that reports a hit.
        r.sb.Answer("APIPhysic.RayIntersect", [&rays](const Call& c) -> std::optional<Value> {
            const auto* in = static_cast<const PSRayIntersectionIn*>(c.values[0].p);
            rays.push_back({in->vOrigin, in->vDelta});
            return Value::Int(rays.size() == 4 ? 1 : 0);
        });
        uint32_t segment = 0;
        // The first segment ends at (1, 2, 4.5). Adding d2 gives the fourth ray's origin (1, 0.5,
        // 4.5), from which d3 runs 3 m back along z.
        const BXVector3 start(1.0f, 2.0f, 3.0f), d1(0.0f, 0.0f, 1.5f), d2(0.0f, -1.5f, 0.0f), d3(0.0f, 0.0f, -3.0f);
        r.Run([&](LedgeHero& hero) {
            PSRayIntersectionOut out;
            segment = hero.CheckHookRayCollision(out, 0x22000101u, 0u, start, d1, &d2, &d3);
        });
        EXPECT_EQ(segment, 3u);
        ASSERT_EQ(rays.size(), 4u);
        EXPECT_FLOAT_EQ(rays[3].first.x, 1.0f);
        EXPECT_FLOAT_EQ(rays[3].first.y, 0.5f) << "1.5 below the end of the first segment";
        EXPECT_FLOAT_EQ(rays[3].first.z, 4.5f);
        EXPECT_FLOAT_EQ(rays[3].second.z, -3.0f);
        // Without a second vector only the first ray is cast.
        rays.clear();
        r.Run([&](LedgeHero& hero) {
            PSRayIntersectionOut out;
            segment = hero.CheckHookRayCollision(out, 0x22000101u, 0u, start, d1, nullptr, nullptr);
        });
        // With the log cleared the single ray counts as the first and misses, so the result is 0.
        EXPECT_EQ(segment, 0u);
        EXPECT_EQ(rays.size(), 1u);
    });
}

// The physics follows the ledge point from the frame the hero takes the ledge: a jump on that
// frame, before any move along the ledge, must not find the follow target an earlier ledge (or
// none) left, which pulled the hero to the world's origin.
TEST(HeroLedgeSandbox, TakingTheLedgePointsThePhysicsAtItsPointAtOnce) {
    test::RunInChildProcess([] {
        LedgeRun r;
        ASSERT_NE(r.h, nullptr);
        constexpr uint32_t kFollowModule = 7;
        r.sb.AnswerValue("APIBSpline.GetNearestPoint", Value::Float(0.3));
        std::vector<BXVector3> targets;
        // Only listens: it returns no value of its own. The module id is checked before the cast
        // because other modules' parameters need not be PSFollowPositionParams.
        r.sb.Answer("APIPhysic.ModuleSetParams", [&targets](const Call& c) -> std::optional<Value> {
            if (c.values[0].i == kFollowModule && c.values[1].p != nullptr) {
                targets.push_back(BXVector3(static_cast<const PSFollowPositionParams*>(c.values[1].p)->vTarget));
            }
            return std::nullopt;
        });
        r.Run([&](LedgeHero& hero) {
            hero.SetFollowModule(kFollowModule);
            // Starts at distance 0 while the nearest point is at 0.3 of the path, so a target at 3
            // m shows that entering the ledge worked out the distance itself. No update runs
            // afterwards that could supply the target instead.
            hero.PutOnLedge(0.0f, true);
            hero.Enter();
        });
        ASSERT_EQ(targets.size(), 1u);
        // 0.3 * 10 = 3 m along the path at height 4. The height keeps the expected point well away
        // from the origin, so a target left at zero cannot pass.
        const BXVector3 expected = BXVector3(0.0f, 4.0f, 0.0f) + LedgeHero::sAlong * (0.3f * kLedgePathLength);
        EXPECT_NEAR(targets[0].x, expected.x, 1e-3f);
        EXPECT_NEAR(targets[0].y, expected.y, 1e-3f);
        EXPECT_NEAR(targets[0].z, expected.z, 1e-3f);
    });
}
