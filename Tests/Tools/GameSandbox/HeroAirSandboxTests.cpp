// The hero leaves the ground and lands in the logic sandbox: the jump curve, air steering and the
// air-control force, the landing test, the ground probe over a scripted floor, the double jump,
// the web-climb jump, the landing's buffered jump and land-to-run, the long fall, the up-axis
// righting, the animation-matched gravity and the per-hero perch-help set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The stand-in hero with its airborne state open to the tests; every instance is listed.
class AirHero : public DemoHeroVK {
public:
    // Instances in construction order. The destructor takes its own entry out again, so the list
    // holds no dangling pointer after a hero is destroyed.
    static std::vector<AirHero*> sHeroes;
    explicit AirHero(void* paramData) : DemoHeroVK(paramData) { sHeroes.push_back(this); }
    ~AirHero() override { std::erase(sHeroes, this); }
    void Hold(float d) { HoldGroundDistance(d); }
    void Release() { ReleaseGroundDistance(); }
    // The tests write the jump and air clocks directly, so a point on a curve or ramp can be
    // examined without stepping frames up to it.
    void SetJumpTime(float t) { mfJumpTime = t; }
    void SetAirTime(float t) { mfAirTime = t; }
    const BXVector3& AirForce() const { return mvAirControlForce; }
    void SetRestState(uint32_t s) { muiGroundIdleState = s; }
    void SetLandingKind(uint8_t k) { mucLandingKind = k; }
    void SetScripted(bool on) { mbScriptedDoubleJump = on; }
    bool Scripted() const { return mbScriptedDoubleJump; }
    bool Buffered() const { return mbBufferedJump; }
    bool DoubleJumpAvailable() const { return mbDoubleJumpAvailable; }
    float StickFromInputs() { return GetAirStick(nullptr); }
};
std::vector<AirHero*> AirHero::sHeroes;

GL_LOGIC_FACTORY(AirHero)

// Tuning of the tests: every word NaN (the class default) but the ones given. (Offsets count
// from the block's size word, which the sandbox's bytes leave out.)
std::vector<uint8_t> AirParams() {
    // Four 0xFF bytes read as a float are a NaN, so filling the block with 0xFF leaves each word
    // unset until f writes it.
    std::vector<uint8_t> p(0x2C0, 0xFF);
    // Takes 4 off the offset for the omitted size word: 0x1C lands at byte 0x18 and the highest
    // one used, 0x17C, at 0x178, well inside the 0x2C0 bytes. memcpy avoids any alignment or
    // aliasing trouble.
    auto f = [&p](uint32_t offset, float v) { std::memcpy(p.data() + offset - 4, &v, 4); };
    f(0x1C, 7.0f);    // maximum ground speed
    f(0x38, 1.5f);    // minimum ground speed
    f(0x60, 100.0f);  // early air-control force, low and high
    f(0x64, 300.0f);
    f(0x6C, 0.1f);    // landing look-ahead time and distance
    f(0x70, 0.5f);
    f(0x9C, 0.25f);   // grounded and airborne distances
    f(0xA4, 1.0f);
    f(0xA0, 3.0f);    // probe length
    f(0xCC, 1.0f);    // jump speed factor
    f(0xD0, 360.0f);  // air turn speed
    f(0x170, 0.5f);   // air-control ramp: start, length, low and high at its start
    f(0x174, 0.5f);
    f(0x178, 200.0f);
    f(0x17C, 600.0f);
    return p;
}

// One sandbox run with its heroes. dir is declared before sb because sb is built from its path;
// members are also destroyed in reverse order, so the directory is still there while the sandbox
// shuts down. Each test body builds a single AirRun inside its own child process, which keeps the
// class registration, the hero list and the reward table from reaching other cases.
struct AirRun {
    testsupport::TestTempDir dir{"heroair"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    AirHero* h = nullptr;
    // watchPlays: the animation resources answer before the hero looks them up (WatchPlays).
    explicit AirRun(uint32_t count = 1, bool watchPlays = false, const std::vector<uint8_t>& params = AirParams()) {
        EXPECT_TRUE(GLAddLogicClass("AirHero", &GLInstanciateAirHero));
        if (watchPlays) WatchPlays();
        // hero is overwritten on each pass and ends as the last one spawned. Only that one is sent
        // Activate below; with a count of 2 the first hero stays without it.
        for (uint32_t i = 0; i < count; ++i) hero = sb.Spawn("AirHero", params, {.package = 10 + i});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        // The newest instance, meant to be the same hero that the handle refers to. It is null if
        // no hero was built, so a failed spawn shows up as a null h in the tests.
        h = AirHero::sHeroes.empty() ? nullptr : AirHero::sHeroes.back();
        // Both jumps start unlocked (flag value 1). A test that wants one locked must overwrite
        // the entry after constructing AirRun, since this assignment would undo an earlier one.
        ChallengeManager::smRewardDesc[ChallengeManager::kReward_Jump].ucFlags = 1;
        ChallengeManager::smRewardDesc[ChallengeManager::kReward_DoubleJump].ucFlags = 1;
    }
    // Puts the hero in a state with the ground distance held (NaN: measured).
    void Enter(uint32_t state, float ground = INFINITY, sandbox::Obj who = {}) {
        // The message record is 12 bytes: the state at 0, the held ground distance at 8, and the
        // four bytes between them left zero.
        uint8_t r[12] = {};
        std::memcpy(r, &state, 4);
        std::memcpy(r + 8, &ground, 4);
        sb.BeginFrame();
        // An invalid who, the default, means the activated hero.
        sb.Send(who.Valid() ? who : hero, kMsg_DemoHeroVKSetState, std::vector<uint8_t>(r, r + 12));
        sb.Step();
    }
    // Inputs 35 and 36 are the stick's x and y. Forward along +Z is a negative y, which is why the
    // tests pass the magnitude negated.
    void Stick(float x, float y) {
        sb.World().SetInput(35, x);
        sb.World().SetInput(36, y);
    }
    void Velocity(float x, float y, float z) { sb.World().SetVelocity(sb.Handle(hero), x, y, z); }
    // The gravity of each SetPhysicParams call from now on.
    std::vector<BXVector3>* WatchGravity() {
        auto* seen = new std::vector<BXVector3>();
        mGravity.reset(seen);
        sb.Answer("APIPhysic.SetPhysicParams", [seen](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // The argument count and the pointer are checked before use, and the vector is copied
            // out because the parameter block belongs to the caller. The nullopt below means the
            // watcher records without supplying a result.
            if (c.values.size() >= 3 && c.values[2].p != nullptr) {
                seen->push_back(BXVector3(static_cast<const PSPhysicParams*>(c.values[2].p)->vGravity));
            }
            return std::nullopt;
        });
        return seen;
    }
    // Animation resources of the hero's set answer 0x500000 + the CRC's low byte.
    std::vector<uint32_t>* WatchPlays() {
        auto* plays = new std::vector<uint32_t>();
        mPlays.reset(plays);
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Only resource type 23 is answered; other types fall through with nullopt. Since only
            // the low byte is kept, two CRCs that share it would get the same handle. The ones the
            // tests compare end in E0, BE, D6, B0, 1F and 5E, so they stay apart.
            if (c.values.size() >= 2 && c.values[0].i == 23) return sandbox::Value::Int(0x500000 + (c.values[1].i & 0xFF));
            return std::nullopt;
        });
        sb.Answer("APIAnimation.AnimCuePlay", [plays](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Stores the resource handle of each cue played, in call order, so back() is the
            // latest play and std::count tells how often one was started.
            if (c.values.size() >= 4 && c.values[3].p != nullptr) {
                plays->push_back(static_cast<const AnimCuePlayParams*>(c.values[3].p)->hCueRes);
            }
            return sandbox::Value::Int(1);
        });
        return plays;
    }
    std::unique_ptr<std::vector<BXVector3>> mGravity;
    std::unique_ptr<std::vector<uint32_t>> mPlays;
};

// The handle WatchPlays gives the animation of a slot (its CRC's low byte).
uint32_t AirAnim(uint32_t crc) { return 0x500000 + (crc & 0xFF); }

TEST(HeroAirSandbox, JumpCurveReachesItsApexAndTheStickSetsTheSpeed) {
    struct Case {
        const char* name;
        uint32_t state;
        float apex;
    };
    // Both apexes fit a rising speed that falls linearly to zero at 0.41667 s: 6.0 * 0.41667 / 2 =
    // 1.25 for the jump and 9.6 * 0.41667 / 2 = 2.0 for the double jump.
    const Case cases[] = {{"jump", kHeroState_Jump, 1.25f}, {"double jump", kHeroState_DoubleJump, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child process gets its own copy of the global tables, so what one case changes in
        // them cannot influence the next.
        test::RunInChildProcess([&c] {
            AirRun r;
            // The double jump follows the curve only when flagged as scripted, and the flag is set
            // before the state is entered.
            if (c.state == kHeroState_DoubleJump) r.h->SetScripted(true);
            r.Enter(c.state);
            // Midpoint steps of 1 ms: the height and the time of the apex.
            float y = 0.0f, top = 0.0f, topTime = 0.0f;
            const float dt = 0.001f;
            for (int i = 0; i < 1000; ++i) {
                // Sets the clock to the middle of each step. For a speed that changes linearly,
                // the midpoint value times dt is the exact rise of the step, so the sum has no
                // integration error beyond rounding.
                r.h->SetJumpTime((float(i) + 0.5f) * dt);
                y += r.h->UpdateJumpVelocityFromInput(dt, 1.5f, 7.0f).y * dt;
                // The strict comparison keeps the first time at which the greatest height is
                // reached. After the apex y falls and top no longer changes.
                if (y > top) top = y, topTime = float(i + 1) * dt;
            }
            EXPECT_NEAR(top, c.apex, 0.001f);
            // The tolerance is two steps of the 1 ms integration, as the apex at 416.67 ms falls
            // between two samples.
            EXPECT_NEAR(topTime, 0.41667f, 0.002f);
        });
    }
    struct Stick {
        const char* name;
        float magnitude;
        float speed;
    };
    // (The hero reads the stick reshaped to 0.1 + 0.9 m² from 0.1 on: 0.109 at 0.1.)
    const Stick sticks[] = {{"below 0.1: none", 0.09f, 0.0f},
                            {"0.1: the minimum", 0.1f, 1.5f + 5.5f * 0.009f * 1.1111112f},
                            {"1.0: the maximum", 1.0f, 7.0f}};
    for (const Stick& s : sticks) {
        SCOPED_TRACE(s.name);
        test::RunInChildProcess([&s] {
            AirRun r;
            r.Enter(kHeroState_Jump);
            r.Stick(0.0f, -s.magnitude);
            r.h->SetJumpTime(0.0f);
            const BXVector3 v = r.h->UpdateJumpVelocityFromInput(1.0f / 30.0f, 1.5f, 7.0f);
            // Measures the horizontal length, so the check does not depend on the direction the
            // stick is mapped to.
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), s.speed, 1e-4f);
            // At jump time zero the vertical speed is the take-off speed whatever the stick does,
            // including at rest.
            EXPECT_NEAR(v.y, 6.0f, 1e-6f);
            // Not strictly greater, because the case below the dead zone gives exactly no forward
            // speed.
            EXPECT_GE(v.z, 0.0f);
        });
    }
}

TEST(HeroAirSandbox, AirSteeringBrakesAcceleratesAndCaps) {
    struct Case {
        const char* name;
        float speed;      // along +Z
        float stickZ;     // stick along Z (1 forward, -1 backward, 0 none)
        float expectVz;   // after 0.1 s
    };
    // Over 0.1 s braking takes off 12 * 0.1 = 1.2, so 6 becomes 4.8. At 4 the stick back applies
    // 56 * 0.1 = 5.6 and the hero is already moving backward at -1.6. Forward from 12.5 the same
    // step would give 18.1, which the limit of 13 cuts off.
    const Case cases[] = {
        {"H 6, stick back: brakes at 12 m/s2", 6.0f, -1.0f, 6.0f - 1.2f},
        {"H 4, stick back: accelerates backward", 4.0f, -1.0f, 4.0f - 5.6f},
        {"H 13, stick forward: stays 13", 13.0f, 1.0f, 13.0f},
        {"H 12.5, stick forward: capped at 13", 12.5f, 1.0f, 13.0f},
        {"H 6, no stick: slows as when braking", 6.0f, 0.0f, 6.0f - 1.2f},
    };
    test::RunInChildProcess([&cases] {
        AirRun r;
        // Holding the ground 5 away keeps the hero in the air, out of reach of the 0.5 landing
        // look-ahead.
        r.Enter(kHeroState_Fall, 5.0f);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.Stick(0.0f, -c.stickZ);
            // The velocity is built afresh for each case and passed by pointer, so the cases can
            // share one run. The fall speed of -3 must come back untouched, as steering acts on
            // the horizontal part only.
            BXVector3 v(0.0f, -3.0f, c.speed);
            r.h->AdjustInAirVelocity(0.1f, &v);
            EXPECT_NEAR(v.z, c.expectVz, 1e-4f);
            EXPECT_NEAR(v.x, 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(v.y, -3.0f);
        }
    });
}

// Infinite air speeds and forces in the tuning are taken as the class defaults, told once per
// field in the logic channel.
TEST(HeroAirSandbox, InfiniteTuningIsReplacedAndToldOnce) {
    test::RunInChildProcess([] {
        std::vector<uint8_t> params = AirParams();
        const float inf = INFINITY, minusInf = -INFINITY;
        // Uses the block offsets with the size word taken off, as AirParams does. One field is
        // plus and the other minus infinity, so both signs are covered.
        std::memcpy(params.data() + 0x64 - 4, &inf, 4);        // early air-control force, high
        std::memcpy(params.data() + 0x60 - 4, &minusInf, 4);   // and low
        AirRun r(1, false, params);
        // The logic channel's lines from here on (the run's set-up read the block untold).
        static std::vector<std::string> sLogic;
        platform::LogSetEnabled("logic", true);
        // The sink captures nothing and can reach sLogic only because that vector is static.
        platform::LogSetSink([](const char* channel, const char* line, void*) {
            if (std::string(channel) == "logic") sLogic.push_back(line);
        }, nullptr);
        // Drops the record of fields already reported, so the counts of one below start from here
        // and not from the set-up.
        ParamCheck::ForgetTold();
        r.Enter(kHeroState_Fall, 5.0f);
        r.Stick(0.0f, -1.0f);
        // Air time zero lies before the ramp's start at 0.5 s, where the early force pair at 0x60
        // and 0x64 is the one in use.
        r.h->SetAirTime(0.0f);
        r.h->UpdateAirControlFromInput(0.0f);
        EXPECT_NEAR(r.h->AirForce().z, 0.0f, 1e-6f);  // the class defaults: no force
        // The same fields are read a second time; a report on each read would make the counts
        // below 2.
        r.h->UpdateAirControlFromInput(0.0f);
        // Recording stops before the lines are joined and counted.
        platform::LogSetSink(nullptr, nullptr);
        std::string all;
        for (const std::string& l : sLogic) all += l + "\n";
        for (const char* field : {"class DemoHeroVK: parameter block field 0x64 is inf, not a finite number",
                                  "class DemoHeroVK: parameter block field 0x60 is -inf, not a finite number"}) {
            size_t told = 0;
            // Looks for the text inside the line, so anything else the line carries before or
            // after it does not matter.
            for (const std::string& l : sLogic) told += l.find(field) != std::string::npos ? 1 : 0;
            EXPECT_EQ(told, 1u) << field << "\n" << all;
        }
    });
}

TEST(HeroAirSandbox, AirControlForceFollowsItsRamp) {
    struct Case {
        const char* name;
        float airTime;
        float force;
    };
    // u is how far into the 0.5 s ramp one frame reaches: 0.0333 / 0.5 = 0.0667. The force is then
    // 300 * 0.0667 + 600 * 0.9333 = 580.
    const float frame = 1.0f / 30.0f, u = frame / 0.5f;
    // Exactly at 0.5 s the early value 300 still applies. Past it the force starts near 600 and
    // blends towards 300, and beyond 1.0 s it is zero. Full stick picks the high values
    // throughout.
    const Case cases[] = {
        {"at the ramp's start: the early high value", 0.5f, 300.0f},
        {"one frame later: from the start-of-ramp high value", 0.5f + frame, 300.0f * u + 600.0f * (1.0f - u)},
        {"after the ramp: none", 1.0f + frame, 0.0f},
    };
    test::RunInChildProcess([&cases] {
        AirRun r;
        r.Enter(kHeroState_Fall, 5.0f);
        r.Stick(0.0f, -1.0f);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.h->SetAirTime(c.airTime);
            r.h->UpdateAirControlFromInput(0.0f);
            EXPECT_NEAR(r.h->AirForce().z, c.force, 0.01f);
        }
    });
}

TEST(HeroAirSandbox, LandingLooksAheadByTheFallSpeed) {
    struct Case {
        const char* name;
        float vy;
        float ground;
        bool lands;
    };
    // The look-ahead is the fall speed times 0.1 s, limited to 0.5 at the top and to the 0.04
    // passed to CheckLand at the bottom. Speed 10 would give 1.0 and is cut to 0.5; 3 gives 0.3;
    // 0.1 would give 0.01 and is raised to 0.04. The pairs on either side of a limit pin it to
    // within 0.01.
    const Case cases[] = {
        {"vy -10: capped at 0.5, ground 0.49", -10.0f, 0.49f, true},
        {"vy -10: ground 0.51", -10.0f, 0.51f, false},
        {"vy -3: 0.3 ahead, ground 0.29", -3.0f, 0.29f, true},
        {"vy -3: ground 0.31", -3.0f, 0.31f, false},
        {"vy -0.1: the minimum 0.04, ground 0.03", -0.1f, 0.03f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            r.Enter(kHeroState_Fall, 5.0f);
            r.Velocity(0.0f, c.vy, 0.0f);
            // Replaces the distance of 5 set on entering Fall, so CheckLand compares the
            // look-ahead with exactly this value.
            r.h->Hold(c.ground);
            EXPECT_EQ(r.h->CheckLand(0.04f), c.lands);
            // CheckLand only requests the change: the new state appears as the pending one, and
            // 0xFFFF stands for no request.
            EXPECT_EQ(r.h->GetPendingState(), c.lands ? uint32_t(kHeroState_Land) : uint32_t(0xFFFF));
        });
    }
}

TEST(HeroAirSandbox, GroundProbeMeasuresTheScriptedFloor) {
    struct Case {
        const char* name;
        float floorTop;  // -1000: no floor
        bool slope70;
        float distance;
        bool onFloor;
    };
    const Case cases[] = {
        {"empty space: the probe length and up", -1000.0f, false, 3.0f, false},
        {"floor 0.5 below", -0.5f, false, 0.5f, true},
        {"floor 2.0 below", -2.0f, false, 2.0f, true},
        {"floor beyond the probe", -4.0f, false, 3.0f, false},
        {"70-degree slope: not a floor", 0.0f, true, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            // Filters out the -1000 that marks a case without a floor. The slope case builds no
            // box either, as its hit is scripted below.
            if (c.floorTop > -100.0f && !c.slope70) {
                // The floor is a box 1 thick whose top face is at floorTop. With the hero at
                // height 0, the expected distance is simply -floorTop.
                const float lo[3] = {-5.0f, c.floorTop - 1.0f, -5.0f}, hi[3] = {5.0f, c.floorTop, 5.0f};
                r.sb.World().AddWall(lo, hi);
            }
            if (c.slope70) {
                r.sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                    // The second argument is the caller's result record. The sandbox hands it over
                    // as a const pointer, so the cast is needed to write the hit into it.
                    auto* out = static_cast<PSRayIntersectionOut*>(const_cast<void*>(call.values[1].p));
                    out->vPoint = BUVector3(0.0f, 0.0f, 0.0f);
                    // 1.2217305 rad is 70 degrees, giving the unit normal (0.940, 0.342, 0). Every
                    // ray hits at the origin, so the distance is 0 while the surface is too steep
                    // to stand on.
                    out->vNormal = BUVector3(std::sin(1.2217305f), std::cos(1.2217305f), 0.0f);
                    out->iResult = 1;
                    return sandbox::Value::Int(1);
                });
            }
            r.Enter(kHeroState_Fall, NAN);
            r.sb.BeginFrame();
            // Lets go of any held distance, so the next call measures with the probe.
            r.h->Release();
            EXPECT_NEAR(r.h->UpdateGroundDetection(), c.distance, 1e-4f);
            EXPECT_EQ(r.h->IsOnFloor(), c.onFloor);
            const BXVector3 n = r.h->GetFloorNormal();
            // The normal is straight up in all cases: without a hit and on the steep slope the
            // hero falls back to the up axis rather than reporting the slope's normal.
            EXPECT_FLOAT_EQ(n.y, 1.0f);
            r.sb.Step();
        });
    }
}

TEST(HeroAirSandbox, DoubleJumpGravityAndAvailability) {
    // From a jump: the press in the air starts it, without gravity, on the scripted curve; a
    // second press in the same airborne phase does nothing.
    test::RunInChildProcess([] {
        AirRun r;
        r.Enter(kHeroState_Jump, 5.0f);
        std::vector<BXVector3>* gravity = r.WatchGravity();
        // A moment after take-off, still well before the apex at 0.417 s.
        r.h->SetJumpTime(0.1f);
        r.h->UpdateJumpVelocityFromInput(1.0f / 30.0f, 1.5f, 7.0f);  // airborne: the take-off flag
        r.sb.BeginFrame();
        r.sb.World().SetInput(56, 1.0f);
        // Two steps follow a press, as the change is first requested and then carried out, and
        // only the current state is checked.
        r.sb.Step();
        r.sb.Step();
        ASSERT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_DoubleJump));
        ASSERT_FALSE(gravity->empty());
        EXPECT_FLOAT_EQ(gravity->back().y, 0.0f);
        EXPECT_FALSE(r.h->DoubleJumpAvailable());
        r.h->SetJumpTime(0.0f);
        // Time zero of the scripted curve gives its full take-off speed, 9.6 against 6.0 for the
        // plain jump.
        EXPECT_FLOAT_EQ(r.h->UpdateJumpVelocityFromInput(1.0f / 30.0f, 1.5f, 7.0f).y, 9.6f);
        r.Enter(kHeroState_Fall, 5.0f);
        // The button is let go for a whole step, so the press that follows counts as a new one.
        // The hero never touched the ground, so the spent double jump stays spent.
        r.sb.World().SetInput(56, 0.0f);
        r.sb.Step();
        r.sb.BeginFrame();
        r.sb.World().SetInput(56, 1.0f);
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_Fall));
    });
    // From WebSwingOut: not scripted, gravity (0, -50, 0) and the launch kept.
    test::RunInChildProcess([] {
        AirRun r;
        r.Enter(kHeroState_Fall, 5.0f);  // leaving the ground makes the double jump available
        r.Enter(kHeroState_WebSwingOut, 5.0f);
        // The double jump test in WebSwingOut leaves the curve off.
        r.h->SetScripted(true);
        r.sb.BeginFrame();
        r.sb.World().SetInput(56, 1.0f);
        // The flag was switched on just before, so finding it off afterwards shows that this check
        // cleared it and that it was not merely off from the start.
        EXPECT_TRUE(r.h->CheckDoubleJump());
        EXPECT_FALSE(r.h->Scripted());
        r.sb.Step();
        // Sets up the same route again, so that the double jump is entered straight from
        // WebSwingOut, the previous state that selects the stronger gravity.
        r.Enter(kHeroState_Fall, 5.0f);
        r.Enter(kHeroState_WebSwingOut, 5.0f);
        std::vector<BXVector3>* gravity = r.WatchGravity();
        r.Enter(kHeroState_DoubleJump, 5.0f);
        ASSERT_FALSE(gravity->empty());
        EXPECT_FLOAT_EQ(gravity->back().y, -50.0f);
        // Any other double jump that is not scripted: (0, -40, 0).
        r.Enter(kHeroState_Fall, 5.0f);
        // Now the previous state is Fall and the flag is off, which leaves the general unscripted
        // value of -40.
        r.h->SetScripted(false);
        r.Enter(kHeroState_DoubleJump, 5.0f);
        EXPECT_FLOAT_EQ(gravity->back().y, -40.0f);
    });
}

TEST(HeroAirSandbox, DoubleJumpNeedsItsReward) {
    struct Case {
        const char* name;
        uint32_t reward;
        uint32_t after;
    };
    const Case cases[] = {{"unlocked", 1, kHeroState_DoubleJump}, {"locked", 2, kHeroState_Jump}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            // Has to come after the AirRun constructor, which unlocks the double jump. The value 2
            // counts as locked; only 1 opens it.
            ChallengeManager::smRewardDesc[ChallengeManager::kReward_DoubleJump].ucFlags = c.reward;
            r.Enter(kHeroState_Jump, 5.0f);
            // Sets the take-off flag in both cases. Without it the locked case could stay in Jump
            // for a reason that has nothing to do with the reward.
            r.h->UpdateJumpVelocityFromInput(1.0f / 30.0f, 1.5f, 7.0f);
            r.sb.BeginFrame();
            r.sb.World().SetInput(56, 1.0f);
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(r.h->GetCurrentState(0), c.after);
        });
    }
}

TEST(HeroAirSandbox, HoldingJumpUnderASwingPointStartsTheWebClimb) {
    struct Case {
        const char* name;
        uint32_t frames;
        bool rewarded;
        bool climbs;
        bool noSwingZone;  // the point above lies in a no-swing zone
    };
    // A frame is 1/30 s, so 16 frames are 0.533 s and 12 are 0.4 s; the required hold lies between
    // them. The last two cases hold long enough and fail on one other condition each.
    const Case cases[] = {
        {"held 0.53 s", 16, true, true, false},
        {"held 0.4 s", 12, true, false, false},
        {"held 0.53 s, reward 66 locked", 16, false, false, false},
        {"held 0.53 s, no swing point above", 16, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            ChallengeManager::smRewardDesc[ChallengeManager::kReward_WebClimbJump].ucFlags = c.rewarded ? 1 : 0;
            if (c.noSwingZone) {
                // Registers a no-swing zone and then has each zone query answer that the point is
                // inside, so no swing point above remains usable.
                WebSwingHelper::AddWebSwingZoneHandle(0x1234, WebSwingHelper::kNoSwingList);
                r.sb.AnswerValue("APIZone.IsPointInZone", sandbox::Value::Int(1));
            }
            r.Enter(kHeroState_Jump, 5.0f);
            r.sb.World().SetInput(56, 1.0f);
            for (uint32_t i = 0; i < c.frames; ++i) r.sb.Step();
            r.sb.World().SetInput(56, 0.0f);
            r.sb.Step();
            // A hold that does not qualify leaves the hero in Jump; the ground held at 5 prevents
            // a landing from ending it.
            EXPECT_EQ(r.h->GetCurrentState(0), c.climbs ? uint32_t(kHeroState_WebClimb) : uint32_t(kHeroState_Jump));
        });
    }
}

TEST(HeroAirSandbox, LandBuffersAJumpPressedAboveTheGround) {
    struct Case {
        const char* name;
        bool rewarded;
        uint32_t after;
    };
    const Case cases[] = {{"jump unlocked: 16 -> 8", true, kHeroState_Jump},
                          {"jump locked: stays in Land", false, kHeroState_Land}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            ChallengeManager::smRewardDesc[ChallengeManager::kReward_Jump].ucFlags = c.rewarded ? 1 : 0;
            r.Enter(kHeroState_Fall, 0.5f);
            r.Velocity(0.0f, -3.0f, 0.0f);
            // At a fall speed of 3 the look-ahead is 0.3, so a ground distance of 0.2 triggers the
            // landing.
            r.h->Hold(0.2f);
            r.sb.Step();
            r.sb.Step();
            ASSERT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_Land));
            // Pressed at 0.1 above the ground: remembered.
            r.h->Hold(0.1f);
            r.sb.BeginFrame();
            r.sb.World().SetInput(56, 1.0f);
            r.sb.Step();
            // Expected in both cases: the press is remembered whether or not the jump is unlocked,
            // and the reward decides only when the buffered jump is used.
            EXPECT_TRUE(r.h->Buffered());
            EXPECT_EQ(r.h->GetCurrentState(0), uint32_t(kHeroState_Land));
            // Released, then on the ground: the jump.
            r.sb.BeginFrame();
            r.sb.World().SetInput(56, 0.0f);
            // Close enough to count as on the ground. The button is already up, so a jump from
            // here can only come from the buffered press.
            r.h->Hold(0.02f);
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(r.h->GetCurrentState(0), c.after);
        });
    }
}

TEST(HeroAirSandbox, LandTurnsIntoRunAfterAFifthOfItsAnimation) {
    struct Case {
        const char* name;
        float duration;
        float time;
        uint32_t rest;
        bool runs;
    };
    // The fraction is time / duration, and Run is allowed from 0.2 on. With a duration of 0 there
    // is no fraction to compute (0 / 0 is NaN), so an empty clip has to be treated as finished or
    // the hero would hang in Land.
    const Case cases[] = {
        {"0.1 of the animation: not yet", 1.0f, 0.1f, kHeroState_Idle, false},
        {"0.3 of the animation: Run", 1.0f, 0.3f, kHeroState_Idle, true},
        {"forced walk: never", 1.0f, 0.9f, kHeroState_ForceWalkIdle, false},
        {"an empty landing clip counts as played", 0.0f, 0.0f, kHeroState_Idle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            // These four answers together describe one playing clip: its handle, its resource
            // type, its length and the current time in it.
            r.sb.AnswerValue("APIAnimation.AnimCueGetPlayingAnim", sandbox::Value::Int(0x700));
            r.sb.AnswerValue("APIResource.GetResourceType", sandbox::Value::Int(5));
            r.sb.AnswerValue("APIAnimation.AnimationGetDuration", sandbox::Value::Float(c.duration));
            r.sb.AnswerValue("APIAnimation.AnimCueGetTime", sandbox::Value::Float(c.time));
            r.Enter(kHeroState_Land, 0.1f);
            r.h->SetRestState(c.rest);
            // The stick is fully forward in each case, so only the clip and the rest state decide
            // the outcome.
            r.Stick(0.0f, -1.0f);
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(r.h->GetCurrentState(0), c.runs ? uint32_t(kHeroState_Run) : uint32_t(kHeroState_Land));
        });
    }
}

TEST(HeroAirSandbox, LongFallPlaysItsEndOnceBelowTen) {
    test::RunInChildProcess([] {
        AirRun r(1, true);
        std::vector<uint32_t>* plays = r.mPlays.get();
        r.Enter(kHeroState_Fall, 50.0f);
        // A fall begun 50 above the ground is classed as landing kind 4.
        EXPECT_EQ(r.h->GetLandingKind(), 4u);
        const uint32_t end = AirAnim(0x2F0A39E0);
        r.sb.Step();
        EXPECT_EQ(std::count(plays->begin(), plays->end(), end), 0);
        // Crosses below 10 and stays there for several steps, so a clip restarted on each frame
        // would be counted more than once.
        r.h->Hold(9.0f);
        for (int i = 0; i < 5; ++i) r.sb.Step();
        EXPECT_EQ(std::count(plays->begin(), plays->end(), end), 1);
    });
}

TEST(HeroAirSandbox, LandingKindsChooseTheirAnimation) {
    struct Case {
        const char* name;
        uint8_t kind;
        float stick;
        uint32_t crc;
        uint32_t logged;
    };
    const Case cases[] = {
        {"kind 2, stick at rest: 63", 2, 0.0f, 0x71F16ABE, 63},
        {"kind 1: 62", 1, 0.0f, 0x924F1FD6, 62},
        {"kind 3 with the stick: 69", 3, 1.0f, 0x16B42DB0, 69},
        {"kind 4 with the stick becomes 3: 69", 4, 1.0f, 0x16B42DB0, 69},
        {"kind 4: 67", 4, 0.0f, 0xA43DEC1F, 67},
        {"kind 6: 109", 6, 0.0f, 0x5C07025E, 109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r(1, true);
            std::vector<uint32_t>* plays = r.mPlays.get();
            r.Enter(kHeroState_Fall, 5.0f);
            // Overrides the kind the hero picked on entering Fall; it must be set before Land is
            // entered, where the animation is chosen.
            r.h->SetLandingKind(c.kind);
            r.Stick(0.0f, -c.stick);
            r.h->Hold(0.5f);  // not near enough to land-to-run
            r.Enter(kHeroState_Land, 0.5f);
            ASSERT_FALSE(plays->empty());
            EXPECT_EQ(plays->back(), AirAnim(c.crc));
            // Kind 4 with the stick pushed is turned into 3 before it is logged, so that case
            // expects "land kind 3 anim 69".
            const std::string line = "land kind " + std::to_string(c.kind == 4 && c.stick > 0.1f ? 3 : c.kind) +
                                     " anim " + std::to_string(c.logged);
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, line), 1u) << r.sb.TraceText();
        });
    }
}

TEST(HeroAirSandbox, UpByVelTurnsAboutTheRightAxisWhenOpposite) {
    test::RunInChildProcess([] {
        // Declared before the AirRun because the answer below writes into it by reference; locals
        // are destroyed in reverse order, so w outlives the sandbox.
        BXVector3 w;
        AirRun r;
        r.Enter(kHeroState_Fall, 5.0f);
        r.sb.Answer("APIPhysic.SetAngularVelocity", [&w](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 3 && c.values[2].p != nullptr) w = *static_cast<const BUVector3*>(c.values[2].p);
            return sandbox::Value::Int(0);
        });
        // Up and its exact opposite have a zero cross product and so give no axis to turn about.
        // The hero must then take its right axis, which is x here. False means the turn is not
        // finished.
        EXPECT_FALSE(r.h->UpdateUpByVel(1.0f / 30.0f, BXVector3(0.0f, -1.0f, 0.0f)));
        // The tuned air turn speed of 360 degrees per second in radians, 6.283. The expected rate
        // is four times that, about 25.13.
        const float rate = 360.0f * 0.017453292f;
        EXPECT_NEAR(w.x, rate * 4.0f, 1e-3f);
        EXPECT_NEAR(w.y, 0.0f, 1e-6f);
        // Already upright: done, no turning.
        EXPECT_TRUE(r.h->UpdateUpByVel(1.0f / 30.0f, BXVector3(0.0f, 1.0f, 0.0f)));
        // w still held about 25 from the call before, so this also shows that a zero is really
        // sent once the hero is upright.
        EXPECT_NEAR(w.Length(), 0.0f, 1e-6f);
    });
}

TEST(HeroAirSandbox, AnimationMatchedGravityIsComputedOnce) {
    test::RunInChildProcess([] {
        float length = 0.5f;  // (outlives the sandbox that answers with it)
        AirRun r;
        r.sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Gives each type 5 resource a non-zero handle, so the jump animations are found and
            // their length comes from the answer below.
            if (c.values.size() >= 2 && c.values[0].i == 5) return sandbox::Value::Int(0x600000 + (c.values[1].i & 0xFF));
            return std::nullopt;
        });
        r.sb.Answer("APIAnimation.AnimationGetDuration",
                    [&length](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(length); });
        r.Enter(kHeroState_Jump, 5.0f);
        // The divisor is the length squared, 0.5 * 0.5 = 0.25, which makes the result -115.2.
        EXPECT_NEAR(r.h->GetApproximatedMoveByAnimGravity().y, -28.8f / 0.25f, 1e-3f);
        length = 1.0f;
        // With the new length of 1.0 a fresh computation would give -28.8; the unchanged result
        // shows that the first one is kept.
        EXPECT_NEAR(r.h->GetApproximatedMoveByAnimGravity().y, -28.8f / 0.25f, 1e-3f);
        r.h->SetScripted(true);
        r.Enter(kHeroState_DoubleJump, 5.0f);
        // Still divided by 0.25 although the length is now 1.0, so the double jump's value was
        // computed along with the jump's on the first call.
        EXPECT_NEAR(r.h->GetApproximatedMoveByAnimGravity().y, -51.2f / 0.25f, 1e-3f);
    });
}

TEST(HeroAirSandbox, MissingJumpAnimationGivesTheStateGravity) {
    test::RunInChildProcess([] {
        AirRun r;
        r.Enter(kHeroState_Jump, 5.0f);
        const BXVector3 g = r.h->GetApproximatedMoveByAnimGravity();
        // With no animation length to divide by, the result is the gravity of the Jump state, a
        // finite value.
        EXPECT_FLOAT_EQ(g.y, -20.0f);
        EXPECT_TRUE(std::isfinite(g.y));
        // Called again so that a message on each call would be counted twice below.
        r.h->GetApproximatedMoveByAnimGravity();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "jump animations without length"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroAirSandbox, EachHeroKeepsItsOwnPerchHelpSet) {
    test::RunInChildProcess([] {
        AirRun r(2);
        ASSERT_EQ(AirHero::sHeroes.size(), 2u);
        AirHero* a = AirHero::sHeroes[0];
        AirHero* b = AirHero::sHeroes[1];
        // The second hero (activated) jumps: Jump leaves its set until 0.3 s have passed.
        r.Enter(kHeroState_Jump, 5.0f);
        EXPECT_FALSE(b->GetPerchHelpStates().TestBit(kHeroState_Jump));
        EXPECT_TRUE(a->GetPerchHelpStates().TestBit(kHeroState_Jump));
        // The shared default set must keep its bit: a hero changes its own copy, otherwise one
        // hero's jump would affect all of them.
        EXPECT_TRUE(herostates::kPerchHelpStates.TestBit(kHeroState_Jump));
        // Ten steps of 1/30 s are 0.333 s, just past the 0.3 s after which Jump returns to the
        // set.
        for (int i = 0; i < 10; ++i) r.sb.Step();
        EXPECT_TRUE(b->GetPerchHelpStates().TestBit(kHeroState_Jump));
    });
}

TEST(HeroAirSandbox, JumpNeedsItsRewardAndTheInput) {
    struct Case {
        const char* name;
        uint32_t reward;
        float input;
        bool jumps;
    };
    const Case cases[] = {
        {"unlocked, pressed", 1, 1.0f, true},
        {"unlocked, not pressed", 1, 0.0f, false},
        {"state 2, pressed", 2, 1.0f, false},
        {"state 0, pressed", 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AirRun r;
            ChallengeManager::smRewardDesc[ChallengeManager::kReward_Jump].ucFlags = c.reward;
            r.Enter(kHeroState_Idle, 0.0f);
            r.sb.BeginFrame();
            r.sb.World().SetInput(56, c.input);
            // Called directly between BeginFrame and Step, so the request can be read before a
            // step carries it out.
            EXPECT_EQ(r.h->CheckJump(), c.jumps);
            EXPECT_EQ(r.h->GetPendingState(), c.jumps ? uint32_t(kHeroState_Jump) : uint32_t(0xFFFF));
            r.sb.Step();
        });
    }
}

TEST(HeroAirSandbox, NonFiniteVelocityReachesThePhysicsAsZero) {
    test::RunInChildProcess([] {
        // Declared before the AirRun, so it outlives the sandbox whose answer appends to it.
        std::vector<std::string> seen;
        AirRun r;
        r.Enter(kHeroState_Land, 0.1f);
        r.Velocity(NAN, INFINITY, 2.0f);
        r.sb.Answer("APIPhysic.SetLinearVelocity", [&seen](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            seen.push_back(c.args);
            return sandbox::Value::Int(0);
        });
        r.sb.Step();
        // Without at least one recorded call the loop below would pass without checking anything.
        ASSERT_FALSE(seen.empty());
        for (const std::string& s : seen) {
            // Searches the printed arguments; "inf" also matches "-inf".
            EXPECT_EQ(s.find("nan"), std::string::npos) << s;
            EXPECT_EQ(s.find("inf"), std::string::npos) << s;
        }
    });
}

}  // namespace
