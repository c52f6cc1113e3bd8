// The Dravex boss's grabs, melee attacks, charge and final-phase states on the logic sandbox
// (grab range and angle, the missed grab, the smash's back-off, the late grab left to the
// controller, the lethal smash, the alignment's zero durations, the ram's busy flag, the anti-air
// counter, the charge's dizzy / grab / stop / steering, the final states' 2.5 m, the leap's
// ground ray), the rules as tables, and the hero's side of the bosses' messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace dravexgrab {

// ---------------------------------------------------------------------------------------------
// Rules as tables

TEST(DravexGrabRules, HomingSpeedStopsShortAndNeverDividesByZero) {
    // In each row the length, less the stop distance, is spread over the time left. Row two gives
    // (10 - 2) / 0.25 = 32; row three would give 18 / 0.1 = 180 and is held to the cap of 35. The
    // last row tells the two distances apart: 4.5 - 2.5 over 1 s is 2, where the target's own 10 m
    // would have given 7.5.
    struct Case {
        const char* name;
        float distance, length, stop, remaining, cap, speed;
    } cases[] = {
        {"nearer than the stop distance: 0, not negative", 1.5f, 1.0f, 2.0f, 0.5f, 35.0f, 0.0f},
        {"the rest over the time left", 10.0f, 10.0f, 2.0f, 0.25f, 35.0f, 32.0f},
        {"capped", 20.0f, 20.0f, 2.0f, 0.1f, 35.0f, 35.0f},
        {"no time left", 10.0f, 10.0f, 2.0f, 0.0f, 35.0f, 0.0f},
        {"time past", 10.0f, 10.0f, 2.5f, -0.1f, 75.0f, 0.0f},
        {"the aim nearer than the target", 10.0f, 4.5f, 2.5f, 1.0f, 75.0f, 2.0f},
    };
    // The row's name goes into the trace, so a failure inside the loop says which rule broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(BaseDravex::HomingSpeed(c.distance, c.length, c.stop, c.remaining, c.cap), c.speed);
    }
}

// Two spots give a direction only if they differ on the ground plane. The return value tells the
// caller whether the output may be used.
TEST(DravexGrabRules, ThrowDirectionOnlyFromDistinctFlatSpots) {
    // The output starts at 9, a value no unit vector can hold, so a refused call that still wrote
    // to it would show.
    BXVector3 d(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(BaseDravex::FlatDirection(BXVector3(1.0f, 0.0f, 1.0f), BXVector3(1.0f, 0.0f, 1.0f), &d));
    // The spots differ by 5 m in height alone, which is no difference on the flat, so this is
    // refused like two equal spots.
    EXPECT_FALSE(BaseDravex::FlatDirection(BXVector3(1.0f, 0.0f, 1.0f), BXVector3(1.0f, 5.0f, 1.0f), &d));
    EXPECT_EQ(d.x, 9.0f);
    // The height difference of 1 is dropped before normalising: (3, 4) has length 5, which gives
    // 0.6 and 0.8 with y at 0. Were the height kept, the length would be about 5.1 and both values
    // smaller.
    ASSERT_TRUE(BaseDravex::FlatDirection(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(3.0f, 1.0f, 4.0f), &d));
    EXPECT_FLOAT_EQ(d.x, 0.6f);
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 0.8f);
}

// ---------------------------------------------------------------------------------------------
// The boss on the sandbox

// The hero as the boss asks it: protected, lethal and its state flags as the test sets them.
class GrabHeroForTest : public BaseLogic {
public:
    // These are static because the engine creates the hero's instance through the factory and the
    // tests hold no pointer to it. GrabRun's constructor clears them, so a test sets its values
    // after building its GrabRun.
    static inline uint8_t sProtected = 0, sLethal = 0;
    static inline uint32_t sFlags = 0;
    explicit GrabHeroForTest(void* params) : BaseLogic(0, params) {}
    // Each query is answered by writing into the sender's buffer and returning 1. A message
    // without a buffer, or one not listed here, goes on to BaseLogic.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (data != nullptr) {
            switch (message) {
                case kMsg_QueryDamperBlock:
                    // One byte is copied, the size the real hero's queries are sent with in the
                    // last test. Copying more would write past the sender's buffer.
                    std::memcpy(data, &sProtected, 1);
                    return 1;
                // The boss takes this answer as whether the smash is lethal:
                // SmashKindByTheHerosAnswer sets sLethal and expects mbLethalGrab to match it.
                case kMsg_IsDecoy:
                    std::memcpy(data, &sLethal, 1);
                    return 1;
                case kMsg_GetPlayerStateFlags:
                    // The state flags are a four-byte mask, unlike the two one-byte answers above.
                    std::memcpy(data, &sFlags, 4);
                    return 1;
                default:
                    break;
            }
        }
        return BaseLogic::HandleMessage(message, data);
    }
};
GL_LOGIC_FACTORY(GrabHeroForTest)

std::vector<uint8_t> U32(uint32_t v) {
    // Builds the four-byte payload of a message that carries a single handle or number, in the
    // machine's own byte order.
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The boss's object block is filled with 0xFFFFFFFF from offset 16 to its end, and the exceptions
// are written over that. The order matters: filling last would wipe the cleared word at 16 and the
// empty action list.
std::vector<uint8_t> GrabObjectBlock() {
    tools::ParamBlockBuilder b(0x58);
    for (uint32_t off = 16; off < 0x58; off += 4) b.U32(off, 0xFFFFFFFFu);
    b.U32(16, 0);
    b.Actions(BaseDravex::kObjOffActions, {});
    return b.Bytes();
}

// The clip a set plays: animation resources answer their CRC's low bits.
uint32_t ClipOf(uint32_t crc) { return 0x100000u + (crc & 0xFFFFFu); }

// The demo boss (fight kind `kind`), the test's hero, the controller and a floor.
struct GrabRun {
    // Members are built in the order they are declared, so the directory must stay above the
    // sandbox, which takes its path. On destruction the sandbox goes first, while the directory
    // object still exists.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl;
    // 0xFFFFFFFF means that nothing plays. The cue answer set up in the constructor reads this on
    // each call, so changing it takes effect at once.
    uint32_t playing = 0xFFFFFFFFu;  // the clip the boss's main node plays
    // Sets the whole scene up in a fixed order: tuning, objects, engine answers, start, floor,
    // hero registration, then activation. With the default hero class the tests script the hero's
    // answers; another class name brings in a real hero, which needs its own package and
    // activation.
    explicit GrabRun(const char* name, uint32_t kind = 2, const char* heroClass = "GrabHeroForTest") : dir(name), sb(dir.Path()) {
        // The scripted answers are static, so they are cleared before the hero can be asked
        // anything.
        GrabHeroForTest::sProtected = GrabHeroForTest::sLethal = 0;
        GrabHeroForTest::sFlags = 0;
        EXPECT_TRUE(GLAddLogicClass("GrabHeroForTest", &GLInstanciateGrabHeroForTest));
        tools::DravexTuning t;
        t.uiFightKind = kind;
        // The anti-air test builds on this 6 m: a hero 7 m away draws the web shot, one at 5 m
        // only sets the flag.
        t.fAntiAirDist = 6.0f;
        // Each of the three phases gets four lists with the same single entry, so wherever the
        // boss picks from them there is one choice and no chance involved.
        for (uint32_t p = 0; p < 3; ++p) {
            t.lists[p][0] = {{0, 1.0f}};
            t.lists[p][1] = t.lists[p][2] = t.lists[p][3] = {{0, 1.0f}};
        }
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        const std::vector<tools::PakParamEntry> entries = {
            tools::OneBlockParamEntry("DravexTuning", DemoDravex::kTuningCRC, tools::DravexTuningBlock(t))};
        // The entries are captured by value because the writer callback is kept in the options and
        // may run after the braces that built them.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        boss = sb.Spawn("DemoDravex", GrabObjectBlock(), o);
        // Any class but the scripted one counts as real. It is spawned from package 10 and,
        // further down, is activated as well.
        const bool real = std::string(heroClass) != "GrabHeroForTest";
        hero = sb.Spawn(heroClass, {}, {.package = real ? 10u : 2u, .name = "Hero"});
        ctrl = sb.Spawn("DemoDravexController", {}, {.package = 2, .name = "DravexCtrl"});
        // Arguments arrive as one comma-separated text: the first must be 23 for this answer to
        // apply, and the last is the CRC. Other lookups return nullopt, which leaves them
        // unanswered here.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.args.substr(0, c.args.find(',')) != "23") return std::nullopt;
            // The clip is derived from the CRC, so one CRC resolves to the same clip each time and
            // a test can compare what plays with what a set resolves to.
            return sandbox::Value::Int(ClipOf(uint32_t(std::stoul(c.args.substr(c.args.rfind(',') + 1)))));
        });
        // As the engine does: a tree handle of 0 is the object's own tree; another handle that
        // names no tree finds no cue.
        sb.Answer("APIAnimation.AnimCueGetPlayingAnim", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // The selector is the third argument. A call without it, or with a tree handle other
            // than 0, is told that nothing plays.
            const auto* sel = c.values.size() > 2 ? static_cast<const AnimCueGetParams*>(c.values[2].p) : nullptr;
            const bool ownTree = sel != nullptr && sel->hTree == 0;
            return sandbox::Value::Int(ownTree ? playing : 0xFFFFFFFFu);
        });
        // Each clip lasts 1.2 s, whatever is asked, so timings taken from a clip's length are the
        // same in each run.
        sb.Answer("APIAnimation.AnimationGetDuration",
                  [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(1.2); });
        // The answers are in place before the start, so lookups made while the objects start up
        // already get them.
        EXPECT_TRUE(sb.Start());
        // A slab 200 m square whose top lies at y = 0. The leap test relies on that height: a boss
        // at y = 10 must measure exactly 10 m to the ground.
        const float lo[3] = {-100.0f, -1.0f, -100.0f}, hi[3] = {100.0f, 0.0f, 100.0f};
        sb.World().AddWall(lo, hi);
        // The hero is registered by handle before the first step, so code that asks PlayerData for
        // the hero during that step can find it.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        // The real hero is activated inside a frame and given two steps to settle, before the boss
        // is activated and can send it anything.
        if (real) {
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            sb.Step();
            sb.Step();
        }
        // The activation carries the controller's handle. The messages the tests later look for on
        // DravexCtrl go to that object.
        sb.Send(boss, kMsg_Activate, U32(sb.Handle(ctrl)));
        sb.Step();
        // Aim measures from the origin along +z, so the boss is put there after its activation
        // step, which might have moved it.
        Place(boss, BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    }
    template <class F>
    void Do(F fn) {
        // Runs a test's code on the live boss. The target is written again before each call,
        // because a frame in between may have cleared or changed it.
        const uint32_t target = sb.Handle(hero);
        // ASSERT_TRUE leaves only this function when the boss's logic cannot be reached. The
        // calling test goes on, but the failure is recorded.
        ASSERT_TRUE(sb.WithLogic<BaseDravex>(boss, [&](BaseDravex& d) {
            // The hero is the boss's target.
            d.mDefaultTarget.hTarget = target;
            d.mKnowledgeBank.mpTarget = &d.mDefaultTarget;
            fn(d);
        }));
    }
    // Places an object upright from its position and front alone. The front should be a flat unit
    // vector, since it is passed on as it stands.
    void Place(sandbox::Obj o, const BXVector3& pos, const BXVector3& front) {
        const BUVector3 p = pos, f = front, u(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &u, &f, &p);
    }
    // The hero `flat` metres away, `angle` radians off the boss's front (boss at the origin
    // facing +z), and the bank as the sensor would write it.
    void Aim(BaseDravex& d, float flat, float angle, float height = 0.0f) {
        // Angle 0 lies on +z and a positive angle turns towards +x: 3 m at 0.5 rad gives x = 1.44
        // and z = 2.63.
        const BXVector3 at(flat * std::sin(angle), height, flat * std::cos(angle));
        Place(hero, at, BXVector3(0.0f, 0.0f, -1.0f));
        AIKnowledgeBank& bank = d.mKnowledgeBank;
        bank.mvTargetPos = at;
        // The flat distance leaves the height out, while the next line's distance includes it.
        // With the default height of 0 the two agree.
        bank.mfTargetFlatDistance = flat;
        bank.mfTargetDistance = at.Length();
        // A hero standing on the boss has no direction. The guard writes a zero vector there
        // instead of dividing by 0.
        bank.mvTargetDir = at.Length() > 0.0f ? at * (1.0f / at.Length()) : BXVector3(0.0f, 0.0f, 0.0f);
        bank.mbTargetReachable = 1;
    }
    // The state is only requested here; the step that follows carries out the change and runs its
    // entry code. A test that checks entry effects can do so as soon as this returns.
    void Enter(uint32_t state) {
        Do([&](BaseDravex& d) { d.SetNextState(state); });
        sb.Step();
    }
    // The state the boss is in now. It trails Next by a step: a change asked for by an Update call
    // shows here only once the sandbox has stepped.
    uint32_t State() {
        uint32_t s = 0;
        Do([&](BaseDravex& d) { s = d.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // The state that has been asked for, which can be read straight after an Update call without a
    // step.
    uint32_t Next() {
        uint32_t s = 0;
        Do([&](BaseDravex& d) { s = d.GetNextState(BaseAI::kMainLayer); });
        return s;
    }
    // Marks set `set` as ended on the main node.
    void Ended(BaseDravex& d, uint32_t set) { d.mKnowledgeBank.mhLastEndedAnim[0] = d.ResolveAnimSet(set); }
    // Changes only what the engine answers when asked for the playing clip. The set is not started
    // on the boss, so a set started by the boss itself does not show up here.
    void Playing(BaseDravex& d, uint32_t set) { playing = d.ResolveAnimSet(set); }
    // Builds the 20-byte animation event record by hand: the id at offset 4, 0xFFFFFFFF at offset
    // 12 and zeros elsewhere. It is sent at once, so its effects can be checked without a step.
    void AnimEvent(uint32_t id) {
        std::vector<uint8_t> ev(20, 0);
        std::memcpy(ev.data() + 4, &id, 4);
        const uint32_t none = 0xFFFFFFFFu;
        std::memcpy(ev.data() + 12, &none, 4);
        sb.Send(boss, 6, ev);
    }
    // Counts the trace lines that contain the text, not the occurrences: a line holding it twice
    // counts once. A short text also matches longer lines, which is why many checks name sender
    // and receiver.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// A quarter of pi, 45 degrees to one side of the boss's front. It is the widest angle at which a
// grab still takes hold.
constexpr float kQuarter = 0.78539816f;

TEST(DravexGrabTests, TheTargetsOwnBodyIsNoWall) {
    // The charge's and the ram's wall ray: a first hit on the target itself is cast again
    // against the environment alone, which decides.
    struct Case {
        const char* name;
        bool firstOnTarget, envHit, wall;
    } cases[] = {{"target, open ground", true, false, false},
                 {"target, wall behind", true, true, true},
                 {"something else", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a process of its own, so the statics that GrabRun and the managers change
        // cannot leak into the next case.
        test::RunInChildProcess([c] {
            GrabRun run("dravex_grab_wall");
            const uint32_t hero = run.sb.Handle(run.hero);
            uint32_t envOnly = 0;
            // Stands in for the engine's ray cast. It tells the two casts apart by their object
            // mask and counts the environment-only ones.
            run.sb.Answer("APIPhysic.RayIntersect", [&](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.size() < 2 || call.values[0].p == nullptr || call.values[1].p == nullptr) return sandbox::Value::Int(0);
                const auto* in = static_cast<const PSRayIntersectionIn*>(call.values[0].p);
                auto* out = static_cast<PSRayIntersectionOut*>(const_cast<void*>(call.values[1].p));
                // An object mask of 0 means that no objects are tested, so this is the second
                // cast, against the environment alone.
                if (in->uiObjMask == 0) {
                    ++envOnly;
                    if (!c.envHit) return sandbox::Value::Int(0);
                    out->vPoint = BUVector3(0.0f, 1.0f, 1.0f);  // nearer than the target
                    return sandbox::Value::Int(1);
                }
                // The first cast hits in each case; what differs is whether the hit object is the
                // hero or nothing known.
                out->hObject = c.firstOnTarget ? hero : 0xFFFFFFFFu;
                out->vPoint = BUVector3(0.0f, 1.0f, 1.0f);
                return sandbox::Value::Int(1);
            });
            run.Place(run.boss, BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
            run.Do([&](BaseDravex& d) {
                // The target is 5 m ahead while each hit lies at z = 1, so a hit that counts
                // stands between the boss and its target.
                d.mKnowledgeBank.mvTargetPos = BXVector3(0.0f, 0.0f, 5.0f);
                EXPECT_EQ(d.CheckWallCollision(), c.wall);
            });
            // The second cast is made only after a first hit on the target. A hit on something
            // else already decides and must not cost another ray.
            EXPECT_EQ(envOnly, c.firstOnTarget ? 1u : 0u);
        });
    }
}

TEST(DravexGrabTests, GrabRangeAndAngleLimits) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_range");
        // The distance limit is exclusive and the angle limit inclusive: 2.5 m fails and 2.49 m
        // passes, while exactly 0.785 rad passes and 0.80 fails. A dirY of -1 means that the
        // direction Aim wrote is kept.
        struct Case {
            const char* name;
            float flat, angle, dirY;
            bool protectedHero, regen, grabbed;
        } cases[] = {
            {"2.5 m ahead is out of range", 2.5f, 0.0f, -1.0f, false, false, false},
            {"2.49 m a quarter turn off is in range", 2.49f, kQuarter, -1.0f, false, false, true},
            {"2.49 m past a quarter turn is out", 2.49f, 0.80f, -1.0f, false, false, false},
            {"the direction 0.75 up is out", 2.0f, 0.0f, 0.75f, false, false, false},
            {"a protected hero is never seized", 1.0f, 0.0f, -1.0f, true, false, false},
            {"regenerating: any distance and angle", 20.0f, 3.0f, 0.9f, true, true, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            GrabHeroForTest::sProtected = c.protectedHero ? 1 : 0;
            run.Do([&](BaseDravex& d) {
                run.Aim(d, c.flat, c.angle);
                // This has to follow Aim, which writes the whole direction. Only y is replaced, so
                // the vector is no longer of unit length.
                if (c.dirY >= 0.0f) d.mKnowledgeBank.mvTargetDir.y = c.dirY;
                d.mbRegenPending = c.regen;
                // All the cases share one boss, so the handle seized by an earlier case is cleared
                // before the next check.
                d.mhGrabbedTarget = kInvalidGameObjHandle;
                EXPECT_EQ(d.CheckVKIsInRangeForGrab(), c.grabbed);
                // The handle is compared only without regeneration; for the regenerating case the
                // test settles for the return value.
                if (!c.regen) EXPECT_EQ(d.mhGrabbedTarget, c.grabbed ? run.sb.Handle(run.hero) : kInvalidGameObjHandle);
                d.mbRegenPending = 0;
            });
        }
    });
}

// Follows a grab that fails on the connect event: the miss is logged, its set 65 plays out, and
// the boss picks another state without having touched the hero's control.
TEST(DravexGrabTests, MissedGrabPlaysTheMissAndDecidesWithoutControl) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_miss");
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 6.0f, 0.0f);
            // A charge that ends in a grab leaves 8 here, as the charge test below checks. Any
            // other value keeps this intro from being taken for a charge grab.
            d.muiLastDecision = 9;
        });
        run.Enter(BaseDravex::kState_GrabIntro);
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_GrabIntro));
        // Enter has run a frame, so the bank is written again just before the event whose range
        // check reads it. At 6 m the hero is far outside the 2.5 m reach.
        run.Do([&](BaseDravex& d) { run.Aim(d, 6.0f, 0.0f); });
        run.AnimEvent(BaseDravex::kAnimEvent_GrabConnect);
        EXPECT_EQ(run.Count("grab connect miss"), 1u) << run.sb.TraceText();
        run.Do([&](BaseDravex& d) {
            // Set 65 is the miss animation. It is made both the playing and the last ended one, so
            // the next update finds the miss finished.
            run.Playing(d, 65);
            run.Ended(d, 65);
            d.UpdateGrabIntro(1.0f / 30.0f);
            EXPECT_NE(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_GrabIntro));
        });
        run.sb.Step();
        // The step gives posted messages time to go out, so a count of 0 here shows that control
        // was not even asked for late.
        EXPECT_EQ(run.Count("kMsg_ExternalControl"), 0u) << run.sb.TraceText();
    });
}

TEST(DravexGrabTests, IntroEndingWithoutAConnectOrCutByAFlinchDecidesAgain) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_noconnect");
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 2.0f, 0.0f);
            d.muiLastDecision = 9;
        });
        // No connect event is sent in this test. The intro has to end through the flinch alone,
        // and without a victim it must not lead to the smash.
        run.Enter(BaseDravex::kState_GrabIntro);
        // A light hit's flinch replaced the intro; its end ends the intro, nobody seized.
        run.Do([&](BaseDravex& d) { run.Playing(d, 58); });
        HitData h;
        h.uiType = 2;
        h.uiEffect = 1;
        h.iDamage = 10;
        h.hAttacker = run.sb.Handle(run.hero);
        // The message carries the first kWireSize bytes of the hit, so the buffer is sized by that
        // constant and not by sizeof.
        std::vector<uint8_t> hit(HitData::kWireSize);
        std::memcpy(hit.data(), &h, HitData::kWireSize);
        run.sb.Send(run.boss, kMsg_HitData, hit);
        // Checks the setup: without a light reaction there is no flinch, and the rest would prove
        // nothing.
        EXPECT_EQ(run.Count("react light"), 1u) << run.sb.TraceText();
        run.Do([&](BaseDravex& d) {
            // Set 9 is the flinch. Its end is what the intro's update has to accept as the end of
            // set 58, which it replaced.
            run.Playing(d, 9);
            run.Ended(d, 9);
            d.UpdateGrabIntro(1.0f / 30.0f);
            EXPECT_NE(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_GrabIntro));
            EXPECT_NE(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_GrabSmash));
        });
        EXPECT_EQ(run.Count("grab connect miss (no connect)"), 1u) << run.sb.TraceText();
    });
}

TEST(DravexGrabTests, AFlinchCuttingOneOfTheCuesAnimationsEndsTheState) {
    // The main node answers the animation the intro's cue plays, not the cue: the flinch that
    // cut it ends the intro all the same; a flinch cutting another set's animation does not.
    struct Case {
        const char* name;
        bool ofTheCue;
    } cases[] = {{"the cue's animation cut", true}, {"another animation cut", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_grab_cut_cue");
            // An animation id that differs from the cue's own, so the boss can link the two only
            // by asking the cue for its animations.
            constexpr uint32_t kClip = 0x7777u;
            uint32_t cue = 0;
            run.Do([&](BaseDravex& d) {
                run.Aim(d, 2.0f, 0.0f);
                d.muiLastDecision = 9;
                cue = d.ResolveAnimSet(58);
            });
            // The intro's cue is said to hold one animation, written through the third argument
            // with a count of 1. Any other cue holds none.
            run.sb.Answer("APIAnimation.AnimCueResourceGetAnims", [cue](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.size() >= 3 && call.values[2].p != nullptr && uint32_t(call.values[0].i) == cue) {
                    *static_cast<uint32_t*>(const_cast<void*>(call.values[2].p)) = kClip;
                    return sandbox::Value::Int(1);
                }
                return sandbox::Value::Int(0);
            });
            run.Enter(BaseDravex::kState_GrabIntro);
            // In the second case the neighbouring id plays, which the cue does not list, so the
            // flinch must not be taken as having cut the intro.
            run.playing = c.ofTheCue ? kClip : kClip + 1;
            HitData h;
            h.uiType = 2;
            h.uiEffect = 1;
            h.iDamage = 10;
            h.hAttacker = run.sb.Handle(run.hero);
            std::vector<uint8_t> hit(HitData::kWireSize);
            std::memcpy(hit.data(), &h, HitData::kWireSize);
            run.sb.Send(run.boss, kMsg_HitData, hit);
            ASSERT_EQ(run.Count("react light"), 1u) << run.sb.TraceText();
            run.Do([&](BaseDravex& d) {
                run.Playing(d, 9);
                run.Ended(d, 9);
                d.UpdateGrabIntro(1.0f / 30.0f);
                // One comparison serves both cases: the next state differs from the intro exactly
                // when the cut animation belonged to the cue.
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer) != uint32_t(BaseDravex::kState_GrabIntro), c.ofTheCue);
            });
        });
    }
}

// Walks the full path of a successful grab: the connect event takes control, the end of set 58
// leads to the smash, and the end of set 62 leads to Screaming and gives the hero back.
TEST(DravexGrabTests, ConnectedGrabTakesControlAndTheSmashCarriesTheHero) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_connect");
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 2.0f, 0.0f);
            d.muiLastDecision = 9;
        });
        run.Enter(BaseDravex::kState_GrabIntro);
        run.Do([&](BaseDravex& d) { run.Aim(d, 2.0f, 0.0f); });
        // At 2 m straight ahead the range check passes. The hero is seized inside this call, so
        // the log lines are there before any step.
        run.AnimEvent(BaseDravex::kAnimEvent_GrabConnect);
        EXPECT_EQ(run.Count("grab connect Hero"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("control Hero on"), 1u);
        EXPECT_EQ(run.Count("control anim 0x4FA2D510 flags 0x21"), 1u);
        // The control record is posted, not sent, so its line is looked for after a step has run
        // the queue.
        run.sb.Step();
        EXPECT_EQ(run.Count("post q-1 kMsg_ExternalControl -> Hero"), 1u) << run.sb.TraceText();
        // Set 58 ends: fight kind 2 smashes (not a charge grab).
        run.Do([&](BaseDravex& d) {
            run.Ended(d, 58);
            d.UpdateGrabIntro(1.0f / 30.0f);
        });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_GrabSmash));
        EXPECT_EQ(run.Count("control anim 0x0A043AFE"), 1u);
        EXPECT_GE(run.Count("carry "), 1u);
        // The carry and the alignment run after the physics step (posted queue 2).
        EXPECT_GE(run.Count("post q2 kMsg_PostUpdateCall -> 0x80000001"), 2u) << run.sb.TraceText();
        // The smash ends in Screaming and lets go of the hero.
        run.Do([&](BaseDravex& d) {
            run.Ended(d, 62);
            // This only requests Screaming. The hero is released once the following step has made
            // the change.
            d.UpdateGrabSmash(1.0f / 30.0f);
        });
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseDravex::kState_Screaming));
        EXPECT_EQ(run.Count("control Hero off"), 1u);
    });
}

TEST(DravexGrabTests, SmashBacksOffFromAnObstacleForAtMostSixSeconds) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_backoff");
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 2.0f, 0.0f);
            d.muiLastDecision = 9;
        });
        run.Enter(BaseDravex::kState_GrabSmash);
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_GrabSmash));
        // Nothing along the grab line: the boss stays.
        run.Do([&](BaseDravex& d) {
            // The line along which the boss looks for an obstacle. It is set by hand because the
            // test enters the smash without an intro that would have recorded it.
            d.mvGrabStartVector = BXVector3(0.0f, 0.0f, 1.0f);
            d.HandleGrabConnect();
            EXPECT_FALSE(d.mbAlignSelf);
            EXPECT_EQ(d.mfStateTimer, 0.0f);
        });
        // A wall 5 m along it: back off at 10.582011 m/s, for 6 s at most.
        const float lo[3] = {-5.0f, 0.0f, 5.0f}, hi[3] = {5.0f, 4.0f, 6.0f};
        run.sb.World().AddWall(lo, hi);
        run.Do([&](BaseDravex& d) {
            d.HandleGrabConnect();
            EXPECT_TRUE(d.mbAlignSelf);
            EXPECT_FLOAT_EQ(d.mfSelfAlignSpeed, 10.582011f);
            EXPECT_FLOAT_EQ(d.mfStateTimer, 6.0f);
            // The wall lies towards +z, so the boss moves towards -z, straight back along the grab
            // line.
            EXPECT_FLOAT_EQ(d.mvSelfAlignDir.z, -1.0f);
            // 59 updates of 0.1 s make 5.9 s, which is within the 6 s limit. The update of 0.2 s
            // brings it to 6.1 s and ends the move. Going past 6 instead of landing on it keeps
            // rounding out of the result.
            for (int i = 0; i < 59; ++i) d.UpdateGrabSmash(0.1f);
            EXPECT_TRUE(d.mbAlignSelf);
            d.UpdateGrabSmash(0.2f);
            EXPECT_FALSE(d.mbAlignSelf);
        });
    });
}

TEST(DravexGrabTests, SmashKindByTheHerosAnswer) {
    struct Case {
        const char* name;
        uint8_t lethal;
        const char* clip;
        uint32_t set;
    } cases[] = {{"lethal", 1, "control anim 0xD4879044", 63}, {"plain", 0, "control anim 0x0A043AFE", 62}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_grab_lethal");
            // Set after GrabRun is built, since its constructor clears the answer, and before the
            // state is entered, since the kind of smash is chosen on entry.
            GrabHeroForTest::sLethal = c.lethal;
            run.Do([&](BaseDravex& d) {
                run.Aim(d, 2.0f, 0.0f);
                // The victim is set directly, so the test goes into the smash without playing the
                // intro and its connect event first.
                d.mhGrabbedTarget = run.sb.Handle(run.hero);
            });
            run.Enter(BaseDravex::kState_GrabSmash);
            EXPECT_EQ(run.Count(c.clip), 1u) << run.sb.TraceText();
            EXPECT_EQ(run.Count("send kMsg_StopStunnedMode -> Hero"), 1u);
            run.Do([&](BaseDravex& d) {
                EXPECT_EQ(d.mbLethalGrab, c.lethal);
                // The two smashes play different sets, 63 when lethal and 62 otherwise. Marking
                // the wrong one as ended would leave the boss in the smash.
                run.Ended(d, c.set);
                d.UpdateGrabSmash(1.0f / 30.0f);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Screaming));
            });
        });
    }
}

// In fight kind 0 from phase 3 on, the boss does not go from the intro to the smash by itself. It
// reports to the controller and stays where it is until told otherwise.
TEST(DravexGrabTests, LateGrabOfFightKindZeroWaitsForTheController) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_late", 0);
        run.Do([&](BaseDravex& d) {
            d.muiPhase = 3;
            d.muiLastDecision = 9;
            run.Aim(d, 2.0f, 0.0f);
        });
        run.Enter(BaseDravex::kState_GrabIntro);
        EXPECT_EQ(run.Count("send kMsg_DravexGrabSmashCue -> DravexCtrl"), 1u) << run.sb.TraceText();
        run.Do([&](BaseDravex& d) { run.Aim(d, 2.0f, 0.0f); });
        run.AnimEvent(BaseDravex::kAnimEvent_GrabConnect);
        run.Do([&](BaseDravex& d) {
            run.Ended(d, 58);
            // A full second of updates after the end of the set: the boss must stay in the intro
            // throughout and still report its end only once.
            for (int i = 0; i < 30; ++i) d.UpdateGrabIntro(1.0f / 30.0f);
        });
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseDravex::kState_GrabIntro));
        EXPECT_EQ(run.Count("send kMsg_DravexGrabIntroDone -> DravexCtrl"), 1u);
    });
}

TEST(DravexGrabTests, AlignmentWithZeroDurationsAndZeroMove) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_align");
        run.Do([&](BaseDravex& d) { d.muiLastDecision = 9; });
        run.Enter(BaseDravex::kState_GrabIntro);
        run.Do([&](BaseDravex& d) {
            // 3 m covered in 1.5 s gives the 2 m/s checked below, and a turn rate that multiplied
            // by 1.5 s gives back the 0.5 rad.
            run.Aim(d, 3.0f, 0.5f);
            // No target duration: the self duration serves both.
            d.CalcDudeAlignSettings(1.5f, 0.0f);
            EXPECT_NEAR(d.mfSelfAlignSpeed, 2.0f, 1e-4f);
            EXPECT_NEAR(d.mfSelfAlignTurnRate * 1.5f, 0.5f, 1e-3f);
            // The target's duration was passed as 0. A division by it would give an infinite or
            // undefined rate, which this check catches.
            EXPECT_TRUE(std::isfinite(d.mfTargetAlignTurnRate));
            EXPECT_EQ(d.mfTargetAlignSpeed, 0.0f);
            // The hero where the boss stands, and no time at all: speed 0, nothing divided.
            run.Aim(d, 0.0f, 0.0f);
            // Distance and time are both 0 here. An unguarded 0 / 0 would give a NaN, which would
            // then spread into the boss's position.
            d.CalcDudeAlignSettings(0.0f, 0.0f);
            EXPECT_EQ(d.mfSelfAlignSpeed, 0.0f);
            EXPECT_EQ(d.mfSelfAlignTurnRate, 0.0f);
            EXPECT_TRUE(std::isfinite(d.mvSelfAlignDir.x));
        });
    });
}

// The ram holds a cinematic busy flag for as long as it lasts. It must be freed on each way out,
// or whatever waits for the count to reach 0 stays blocked.
TEST(DravexGrabTests, RamTakesOneBusyFlagAndFreesItWhenLeftEarly) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_grab_ram");
        run.Do([&](BaseDravex& d) {
            d.muiPhase = 2;
            d.mhGrabbedTarget = run.sb.Handle(run.hero);
        });
        run.Enter(BaseDravex::kState_GrabRam);
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_GrabRam));
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic), 1u);
        EXPECT_EQ(run.Count("control anim 0x1BB804FF"), 1u);
        // Idle is forced before the ram's animation has ended, so the clean-up has to come from
        // leaving the state and not from its normal end.
        run.Enter(BaseDravex::kState_Idle);
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic), 0u);
        // The handle is reset as well. If the old value were kept, a later exit could free the
        // same flag twice.
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.mhBusyFlag, 0xFFFFFFFFu); });
        EXPECT_EQ(run.Count("send kMsg_DravexGrabRamDone -> DravexCtrl"), 1u);
    });
}

TEST(DravexGrabTests, AntiAirCounterBeyondThreeMetresAndItsOwnDistance) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_antiair");
        // Two limits apply in turn: beyond 3 m the counter flag may be set, and beyond the tuned 6
        // m the web shot follows as well. Both 0x04 and 0x10 count as airborne, and 0x804 is 0x04
        // with the cancelling 0x800 added.
        struct Case {
            const char* name;
            float flat;
            uint32_t flags;
            bool counter, web;
        } cases[] = {
            {"exactly 3.0 never", 3.0f, 0x04, false, false},
            {"airborne beyond 6 m", 7.0f, 0x04, true, true},
            {"airborne within 6 m: flag only", 5.0f, 0x10, true, false},
            {"0x800 cancels it", 7.0f, 0x804, false, false},
            {"on the ground", 7.0f, 0x01, false, false},
        };
        run.Enter(BaseDravex::kState_Idle);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            GrabHeroForTest::sFlags = c.flags;
            run.Do([&](BaseDravex& d) {
                // The flag and the next state are reset for each case. Otherwise the web shot of
                // the second case would still be pending in the third and make it fail.
                d.mbAntiAirCounter = 0;
                run.Aim(d, c.flat, 0.0f);
                d.SetNextState(BaseDravex::kState_Idle);
                EXPECT_EQ(d.CheckAntiAirCounter(), c.web);
                EXPECT_EQ(d.mbAntiAirCounter, c.counter);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer) == BaseDravex::kState_WebShot, c.web);
            });
        }
    });
}

TEST(DravexGrabTests, ChargeEndsInDizzyGrabOrStopAndStopsSteeringAt7_5) {
    // The next states are plain numbers: 23 after the dizzy line, 27 for the grab intro and 9
    // where the charge asks for no other state. The row in which nothing happens expects 9 as
    // well, so there the log line tells the outcomes apart.
    struct Case {
        const char* name;
        float dist, angle;
        uint8_t protectedHero;
        uint32_t kind, phase;
        const char* line;
        uint32_t next;
    } cases[] = {
        {"protected within the dizzy distance: dizzy before any grab", 2.0f, 0.0f, 1, 2, 0, "charge dizzy", 23},
        {"2.8 m facing the hero: grab", 2.8f, 0.2f, 0, 2, 0, "charge grab dist 2.800 facing", 27},
        {"2.8 m, the hero aside: stop", 2.8f, 1.4f, 0, 2, 0, "charge stop dist 2.800 facing", 9},
        {"fight kind 0 from phase 3 grabs without facing", 2.8f, 1.4f, 0, 0, 3, "charge grab", 27},
        {"7.4 m: steering off", 7.4f, 0.0f, 0, 2, 0, "charge steer off dist 7.400", 9},
        {"7.5 m: still steering", 7.5f, 0.0f, 0, 2, 0, "", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_charge");
            // Entered from 20 m, so that no distance limit is met before the case sets its own.
            run.Do([&](BaseDravex& d) { run.Aim(d, 20.0f, 0.0f); });
            run.Enter(BaseDravex::kState_Charge);
            ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_Charge));
            GrabHeroForTest::sProtected = c.protectedHero;
            run.Do([&](BaseDravex& d) {
                d.mParams.uiFightKind = c.kind;
                d.muiPhase = c.phase;
                run.Aim(d, c.dist, c.angle);
                // The charge runs towards its own stored aim, so this is moved along with the
                // hero. Otherwise the two distances would disagree.
                d.mvRunAim = d.mKnowledgeBank.mvTargetPos;
                // Within 7.5 m the steering is off already.
                d.mbChargeStop = c.dist < 7.5f && c.line[0] != '\0' && std::string(c.line).find("steer") == std::string::npos;
                // Time is left on the timer and no set has ended, so only the distance and the
                // facing can end the charge in this update.
                d.mfStateTimer = 2.0f;
                run.Playing(d, 29);
                d.mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
                d.UpdateCharge(1.0f / 30.0f);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.next) << run.sb.TraceText();
                // The 8 marks the grab as coming out of a charge, which the grab intro later
                // reads.
                if (c.next == BaseDravex::kState_GrabIntro) EXPECT_EQ(d.muiLastDecision, 8u);
            });
            if (c.line[0] != '\0') {
                EXPECT_EQ(run.Count(c.line), 1u) << run.sb.TraceText();
            } else {
                EXPECT_EQ(run.Count("charge steer off"), 0u);
            }
        });
    }
}

TEST(DravexGrabTests, OnlyAChargeArmedByItsEventReportsItsApproachOnce) {
    // The charge reports its approach below 12.5 m, and only after its event has come during that
    // same charge. 12.4 m reports, exactly 12.5 m does not.
    struct Case {
        const char* name;
        bool event;        // the charge's event came
        uint32_t eventIn;  // the state the event came in
        float dist;
        size_t reports;
    } cases[] = {
        {"armed, 12.4 m: reported", true, BaseDravex::kState_Charge, 12.4f, 1},
        {"armed, 12.5 m: not yet", true, BaseDravex::kState_Charge, 12.5f, 0},
        {"not armed, 5 m: never", false, BaseDravex::kState_Charge, 5.0f, 0},
        {"the event in another state does not arm the next charge", true, BaseDravex::kState_Idle, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_charge_armed", 0);
            run.Do([&](BaseDravex& d) {
                d.muiPhase = 1;
                run.Aim(d, 20.0f, 0.0f);
            });
            // Here the event comes in Idle, before the charge. Entering the charge has to start
            // unarmed, or an old event would make it report.
            if (c.eventIn != BaseDravex::kState_Charge) {
                run.Enter(c.eventIn);
                run.AnimEvent(BaseDravex::kAnimEvent_PhaseCueB);
            }
            run.Enter(BaseDravex::kState_Charge);
            ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_Charge));
            if (c.event && c.eventIn == BaseDravex::kState_Charge) run.AnimEvent(BaseDravex::kAnimEvent_PhaseCueB);
            // Three frames at the same distance: a report without a once-only guard would be
            // counted three times.
            for (int frame = 0; frame < 3; ++frame) {
                run.Do([&](BaseDravex& d) {
                    run.Aim(d, c.dist, 0.0f);
                    d.mvRunAim = d.mKnowledgeBank.mvTargetPos;
                    d.mfStateTimer = 2.0f;
                    run.Playing(d, 29);
                    d.UpdateCharge(1.0f / 30.0f);
                });
            }
            EXPECT_EQ(run.Count("kMsg_DravexChargeApproach -> DravexCtrl"), c.reports) << run.sb.TraceText();
        });
    }
}

TEST(DravexGrabTests, ChargeExitStopsTheTimeScaleUnlessDizzy) {
    struct Case {
        uint32_t next;
        size_t stops;
    } cases[] = {{BaseDravex::kState_Idle, 1}, {BaseDravex::kState_Dizzy, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_charge_exit");
            // The manager is an ordinary helper object. It only has to exist under a valid handle
            // so that the stop message gets a receiver and leaves a line in the trace.
            const sandbox::Obj manager = run.sb.SpawnHelper("TimeScales", 2);
            run.sb.Step();
            TimeScaleManager::smhTimeScaleManager = run.sb.Handle(manager);
            run.Enter(BaseDravex::kState_Charge);
            // The exit is called directly with the state that follows, since that argument alone
            // decides whether the time scale is stopped. The controller is told of the end in both
            // cases.
            run.Do([&](BaseDravex& d) { d.ExitCharge(c.next); });
            EXPECT_EQ(run.Count("kMsg_TimeScaleStop -> TimeScales"), c.stops) << run.sb.TraceText();
            EXPECT_EQ(run.Count("send kMsg_DravexChargeEnd -> DravexCtrl"), 1u);
        });
    }
}

// Idle and move share the 2.5 m limit with no gap between them: at 2.5 m exactly the boss moves,
// at 2.49 m it idles. Changing one side without the other could leave it flipping between the two
// states.
TEST(DravexGrabTests, FinalStatesTurnAtTwoAndAHalfMetres) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_final");
        run.Enter(BaseDravex::kState_FinalIdle);
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 2.49f, 0.0f);
            // Set 114 is marked as ended on both passes, so the distance is the only thing that
            // differs between staying and moving.
            run.Ended(d, 114);
            d.UpdateFinalIdle(1.0f / 30.0f);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_FinalIdle));
            run.Aim(d, 2.5f, 0.0f);
            run.Ended(d, 114);
            d.UpdateFinalIdle(1.0f / 30.0f);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_FinalMove));
        });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_FinalMove));
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 2.5f, 0.0f);
            d.UpdateFinalMove(1.0f / 30.0f);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_FinalMove));
            run.Aim(d, 2.49f, 0.0f);
            d.UpdateFinalMove(1.0f / 30.0f);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_FinalIdle));
        });
    });
}

TEST(DravexGrabTests, LeapMeasuresTheGroundWithinSixtyMetres) {
    // The floor's top is at y = 0, so the boss's height is the distance to be measured. From 100 m
    // up the ray of 60 m finds nothing, and the result is 0.
    struct Case {
        float height;
        const char* line;
    } cases[] = {{10.0f, "leap ground 10.000"}, {100.0f, "leap ground 0.000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::RunInChildProcess([&c] {
            GrabRun run("dravex_leap");
            run.Enter(BaseDravex::kState_LeapAttack);
            // The boss is moved after the state is entered and before set 106 ends, which is the
            // point at which the update measures the ground.
            run.Place(run.boss, BXVector3(0.0f, c.height, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
            run.Do([&](BaseDravex& d) {
                run.Ended(d, 106);
                d.UpdateLeapAttack(1.0f / 30.0f);
                // No root move down in this clip: the landing is not scaled by a division by 0.
                EXPECT_TRUE(std::isfinite(d.mfLeapScaleY));
            });
            EXPECT_EQ(run.Count(c.line), 1u) << run.sb.TraceText();
        });
    }
}

TEST(DravexGrabTests, AttackBeyondItsListHasNoHitsAndThrowSpotsThatMeetKeepTheAxes) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_faults");
        // An index past the end of the list gives a null definition and a log line. Callers
        // therefore have to cope with null, which the fist combo below shows.
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.GetAttackDefinition(40), nullptr); });
        EXPECT_EQ(run.Count("attack 40 beyond its list: no hits"), 1u);
        // The fist combo runs without hits, logging its attack.
        run.Enter(BaseDravex::kState_FistCombo);
        EXPECT_EQ(run.Count("attack 0 beyond its list: no hits"), 1u);
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.mHitHelper.mpCurrentDef, nullptr); });
        // Nobody answers the spots: both are the origin; the boss keeps its facing.
        run.Place(run.boss, BXVector3(5.0f, 0.0f, 5.0f), BXVector3(1.0f, 0.0f, 0.0f));
        run.Enter(BaseDravex::kState_Thrown);
        EXPECT_EQ(run.Count("throw spots meet: axes kept"), 1u) << run.sb.TraceText();
        BUVector3 s, u, f(0.0f, 0.0f, 0.0f), p;
        gpAPIGameObj->GetPos(run.sb.Handle(run.boss), nullptr, &s, &u, &f, &p);
        EXPECT_NEAR(f.x, 1.0f, 1e-5f);
        EXPECT_TRUE(std::isfinite(p.x));
        // The throw is left early as well, and the cinematic flag count must be back at 0
        // afterwards.
        run.Enter(BaseDravex::kState_Idle);
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic), 0u);
    });
}

TEST(DravexGrabTests, BladesOfFurySpawnsEightCopiesAtTheHero) {
    test::RunInChildProcess([] {
        GrabRun run("dravex_blades");
        // The object the blades are copied from, spawned under the name the boss looks for. The
        // handle is not needed again; the object only has to exist.
        const sandbox::Obj blade = run.sb.SpawnHelper("0x43FBC63B", 2);
        run.sb.Step();
        (void)blade;
        run.Enter(BaseDravex::kState_BladesOfFury);
        run.Do([&](BaseDravex& d) {
            run.Aim(d, 4.0f, 0.0f);
            d.SpawnBladesOfFury();
        });
        EXPECT_EQ(run.Count("blades 8"), 1u) << run.sb.TraceText();
        // Each copy is given its target by its own message, so eight copies mean eight sends.
        EXPECT_EQ(run.Count("send kMsg_SetRedirectionTarget"), 8u);
    });
}

// ---------------------------------------------------------------------------------------------
// The hero's side of the bosses' messages

uint32_t HeroState(GrabRun& run) {
    // Reads the hero's state from its logic object. 0xFFFFFFFF means that the object or its logic
    // is gone, and as no state has that number, a comparison with a real state simply fails.
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(run.sb.Handle(run.hero));
    if (g == nullptr || g->GetLogicInstance() == nullptr) return 0xFFFFFFFFu;
    return static_cast<BaseObject*>(g->GetLogicInstance()->GetLogicObj())->GetCurrentState(0);
}

TEST(BossServicesTests, HeroFollowsTheBossesControlAndAnswersTheirQueries) {
    test::RunInChildProcess([] {
        // Uses the real hero class, so the messages run through the hero's own handling and not
        // through the scripted answers above.
        GrabRun run("dravex_hero_rows", 2, "DemoHeroVK");
        ASSERT_NE(HeroState(run), uint32_t(kHeroState_ExternalControl));
        // The start record: the hero is controlled within two frames and answered the cue query
        // with its main layer.
        run.Do([](BaseDravex& d) { d.SwitchTargetExternalControl(true); });
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.mTargetCueParams.uiId, 0xE754006Au); });
        // Two steps are needed: the record is posted, and the change of state it asks for takes
        // effect in a later frame.
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(HeroState(run), uint32_t(kHeroState_ExternalControl)) << run.sb.TraceText();
        // A control update of the boss is taken whole (176 bytes); a short one is refused.
        run.Do([](BaseDravex& d) { d.UpdateTargetExternalControl(0x1234u, 0, 0, 0.0f, 0x20); });
        run.sb.Step();
        EXPECT_EQ(run.Count("controller update of"), 0u) << run.sb.TraceText();
        // 100 bytes are fewer than the 176 of a full record. The hero has to check the size before
        // reading, or it would read past the end of the payload.
        run.sb.Post(run.hero, -1, kMsg_ControllerUpdate, std::vector<uint8_t>(100, 0));
        run.sb.Step();
        EXPECT_EQ(run.Count("controller update of 100 bytes refused"), 1u) << run.sb.TraceText();
        // The stop record: the hero leaves within two frames.
        run.Do([](BaseDravex& d) { d.SwitchTargetExternalControl(false); });
        run.sb.Step();
        run.sb.Step();
        EXPECT_NE(HeroState(run), uint32_t(kHeroState_ExternalControl));
        // The queries: unprotected and not lethal (the presets stay), the state flags and the
        // availability written.
        struct Query {
            const char* name;
            uint32_t message;
            size_t size;
            bool written;
        } queries[] = {
            {"ability protection", kMsg_QueryDamperBlock, 1, false},
            {"lethal grab", kMsg_IsDecoy, 1, false},
            {"state flags", kMsg_GetPlayerStateFlags, 4, true},
            {"unavailable", kMsg_QueryHeroUnavailable, 1, true},
        };
        for (const Query& q : queries) {
            SCOPED_TRACE(q.name);
            // The buffer starts at 0xAB, so a byte that has changed shows that the hero wrote an
            // answer. For the queries expected to stay unwritten, the sender's preset is the
            // answer.
            std::vector<uint8_t> answer(q.size, 0xAB);
            run.sb.SendQuery(run.hero, q.message, &answer);
            EXPECT_EQ(answer[0] != 0xAB, q.written);
        }
        // Handled as the hero has them: stun on and off, web skills, the prompt state.
        std::vector<uint8_t> block = U32(4);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_StartStunnedMode, block), 1);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_StopStunnedMode), 1);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_RemoveBossMoveset), 1);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_AddBossMoveset, U32(0)), 1);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_DisableMainAbility, {0}), 1);
        // The teleport places the hero with the record's axes; the spawn notice is kept.
        const float record[21] = {4.0f, 0.0f, 7.0f, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
        std::vector<uint8_t> bytes(sizeof record);
        std::memcpy(bytes.data(), record, sizeof record);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_Teleport, bytes), 1);
        BUVector3 s, u, f, p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(run.sb.Handle(run.hero), nullptr, &s, &u, &f, &p);
        EXPECT_NEAR(p.x, 4.0f, 1e-4f);
        EXPECT_NEAR(p.z, 7.0f, 1e-4f);
        EXPECT_NEAR(f.x, 1.0f, 1e-4f);
        EXPECT_EQ(run.sb.Send(run.hero, kMsg_SetBossSpawnFlag, U32(0)), 1);
        EXPECT_EQ(run.Count("boss spawned 0"), 1u);
    });
}

}  // namespace dravexgrab
