// The CEO boss's attacks, portal and stun states on the logic sandbox: the rules as tables (the
// laser's turn, the zip without a clip, the trail event, the fall's hit points) and the states'
// edges (web shot and evades, rockets and launchers, the stomp's contacts and landing, the
// perch's web shots, the phase changes of the stun and portal states, the portal and the
// tentacle manager, the finishing prompt and input).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace ceoattacks {

// ---------------------------------------------------------------------------------------------
// Rules as tables

float AngleBetween(const BXVector3& a, const BXVector3& b) {
    // Both vectors need a length above zero, or the division gives NaN. Neither has to be a unit
    // vector, so the result of a step can be compared with an unscaled direction.
    const float la = std::sqrt(a.SquaredLength()), lb = std::sqrt(b.SquaredLength());
    float c = (a * b) / (la * lb);
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN, so it
    // is clamped to the range -1 to 1 first.
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    return std::acos(c);
}

TEST(CEOAttackRules, LaserTurnsAtMostNinetyDegreesASecond) {
    // 1.5708 is a quarter turn in radians, so a frame of 1/30 s allows about 0.0524 rad, or 3
    // degrees.
    const float dt = 1.0f / 30.0f, step = dt * 1.5708f;
    struct Case {
        const char* name;
        BXVector3 a, d;
        bool snaps;
    } cases[] = {
        {"far to the left turns one step", {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, false},
        {"far to the right turns one step", {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.2f}, false},
        {"up and across turns one step", {0.0f, 0.0f, 1.0f}, {0.3f, 1.0f, 0.0f}, false},
        {"within a step takes the direction", {0.0f, 0.0f, 1.0f}, {0.02f, 0.0f, 1.0f}, true},
        {"the same direction", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 5.0f}, true},
        {"straight behind has no axis", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BXVector3 out = CEO::LaserStep(c.a, c.d, dt);
        if (c.snaps) {
            // A snap returns the wanted direction as given, without normalising it: (0, 0, 5)
            // comes back with z 5. It happens when the angle left is within the step, about 0.02
            // rad against 0.0524 for the fourth row, and when the two directions are opposite,
            // because their cross product is zero and gives no axis to turn about.
            EXPECT_FLOAT_EQ(out.x, c.d.x);
            EXPECT_FLOAT_EQ(out.z, c.d.z);
            continue;
        }
        // One step from A, and closer to D than A was.
        EXPECT_NEAR(AngleBetween(c.a, out), step, 1e-3f);
        // A step away from D would pass the check above just as well, so the angle left to D must
        // also have shrunk.
        EXPECT_LT(AngleBetween(out, c.d), AngleBetween(c.a, c.d));
    }
    // A frame of 0 does not turn; a long frame turns at most its share.
    const BXVector3 still = CEO::LaserStep({0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_NEAR(AngleBetween(still, {0.0f, 0.0f, 1.0f}), 0.0f, 1e-3f);
}

// The limit of 1e-6 s is inclusive. NaN needs care because it compares false with everything: a
// test written as duration <= 1e-6 would let it through to the division, so the row expects it to
// be treated like a missing duration.
TEST(CEOAttackRules, ZipWithoutClipDurationGoesAtOnce) {
    struct Case {
        const char* name;
        float duration;
        bool atOnce;
    } cases[] = {
        {"zero", 0.0f, true},
        {"at the limit", 1e-6f, true},
        {"negative", -1.0f, true},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"just above", 2e-6f, false},
        {"half a second", 0.5f, false},
    };
    const BXVector3 delta(0.0f, 10.0f, 4.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to the opposite of the expected answer, so a call that left the flag unwritten
        // would fail.
        bool atOnce = !c.atOnce;
        const BXVector3 d = CEO::ZipDirection(delta, c.duration, &atOnce);
        EXPECT_EQ(atOnce, c.atOnce);
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        // Above the limit the result is delta divided by the duration: y is 10 / 0.5 = 20 for half
        // a second and 5,000,000 for 2e-6, large but still finite.
        if (!c.atOnce) EXPECT_FLOAT_EQ(d.y, 10.0f / c.duration);
    }
}

// Lays out a trail record: the byte distance to the list at 0, the count at 2, the two times at 4
// and 8, the list from 12. Distance and count are taken as given and not derived from the list,
// which lets a test claim more trails than the record holds.
std::vector<uint8_t> TrailArgs(uint16_t rel, uint16_t count, float t1, float t2, const std::vector<uint32_t>& trails) {
    std::vector<uint8_t> b(12 + trails.size() * 4);
    std::memcpy(b.data(), &rel, 2);
    std::memcpy(b.data() + 2, &count, 2);
    std::memcpy(b.data() + 4, &t1, 4);
    std::memcpy(b.data() + 8, &t2, 4);
    if (!trails.empty()) std::memcpy(b.data() + 12, trails.data(), trails.size() * 4);
    return b;
}

// Trails already active, a count of 6 or more, and times that are not strictly rising each stop
// the event, while an empty list still starts it. Reading the record is a separate step, which
// checks that its fields and list lie inside the given size.
TEST(CEOAttackRules, TrailEventStartsOnlyWhenIdleShortAndOrdered) {
    struct Case {
        const char* name;
        bool active;
        uint32_t count;
        float t1, t2;
        bool starts;
    } cases[] = {
        {"idle, two, ordered", false, 2, 0.1f, 0.4f, true},
        {"none listed", false, 0, 0.1f, 0.4f, true},
        {"five", false, 5, 0.1f, 0.4f, true},
        {"six or more", false, 6, 0.1f, 0.4f, false},
        {"trails active", true, 2, 0.1f, 0.4f, false},
        {"t1 equal t2", false, 2, 0.4f, 0.4f, false},
        {"t1 after t2", false, 2, 0.5f, 0.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CEO::TrailEventStarts(c.active, c.count, c.t1, c.t2), c.starts);
    }
    CEO::TrailEvent t;
    std::vector<uint8_t> ok = TrailArgs(12, 2, 0.1f, 0.4f, {3, 4});
    // The record is 12 + 2 * 4 = 20 bytes long, so a list of two just fits.
    ASSERT_TRUE(CEO::ReadTrailEvent(ok.data(), uint32_t(ok.size()), t));
    EXPECT_EQ(t.uiCount, 2u);
    EXPECT_EQ(t.auiTrails[1], 4u);
    EXPECT_FLOAT_EQ(t.fEnd, 0.4f);
    // The list past the record, a record short of its times: refused.
    std::vector<uint8_t> past = TrailArgs(12, 3, 0.1f, 0.4f, {3, 4});
    // A count of 3 would need 12 + 3 * 4 = 24 bytes, and the record has 20.
    EXPECT_FALSE(CEO::ReadTrailEvent(past.data(), uint32_t(past.size()), t));
    std::vector<uint8_t> far = TrailArgs(0xFFF0, 1, 0.1f, 0.4f, {3});
    // The distance 0xFFF0 puts the list at byte 65520 of a 16-byte record.
    EXPECT_FALSE(CEO::ReadTrailEvent(far.data(), uint32_t(far.size()), t));
    // 11 is one byte short of the 12 that hold the distance, the count and both times.
    EXPECT_FALSE(CEO::ReadTrailEvent(ok.data(), 11, t));
    EXPECT_FALSE(CEO::ReadTrailEvent(nullptr, 40, t));
}

// The 15 percent are rounded down, so a very small maximum leaves nothing: 7 gives 1.05 and so 1,
// while 6 gives 0.9 and so 0.
TEST(CEOAttackRules, LastPhaseFallLeavesFifteenPercent) {
    struct Case {
        uint32_t max, hp;
    } cases[] = {{300, 45}, {100, 15}, {7, 1}, {6, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(CEO::FallHitPoints(c.max), c.hp);
    }
}

// ---------------------------------------------------------------------------------------------
// The boss on the sandbox

constexpr uint32_t kFightCRC = 0x5EC0F16Bu;

// The hero's answers: whether a grab is lethal and its combo flags.
uint8_t gLethal = 0;
// The sandbox creates the hero itself, so tests steer its answers through globals. CEORun's
// constructor sets both to 0, which means a test has to set them after it has built its run.
uint32_t gComboFlags = 0;

// Answers two queries in place of a real hero, writing one byte for the first and four for the
// second. A query without a buffer goes to BaseLogic like other messages, so these branches do not
// write through null.
class CEOTestHero : public BaseLogic {
public:
    explicit CEOTestHero(void* paramData) : BaseLogic(0, paramData) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_IsDecoy && data != nullptr) {
            *static_cast<uint8_t*>(data) = gLethal;
            return 1;
        }
        if (message == kMsg_GetPlayerStateFlags && data != nullptr) {
            std::memcpy(data, &gComboFlags, 4);
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
};
GL_LOGIC_FACTORY(CEOTestHero)

struct CEOSetup {
    tools::CEOObject object;
    // Adds the bullet manager and a projectile to the run; without them the boss finds no rocket
    // to shoot.
    bool bullets = false;
};

struct CEORun {
    // Members are built in this order and destroyed in reverse. The sandbox is given the
    // directory's path, so dir has to come before it.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, portal, spot, manager;
    // Brings the boss to the point where the tests begin: the objects are spawned, the sandbox
    // started, the hero registered as the player, the boss activated with a step on either side,
    // and evading switched off last, when the boss's logic can be reached.
    explicit CEORun(const char* name, CEOSetup s = CEOSetup()) : dir(name), sb(dir.Path()) {
        GLAddLogicClass("CEOTestHero", &GLInstanciateCEOTestHero);
        gLethal = 0;
        gComboFlags = 0;
        // The same id names the parameter entry written into the package below, which is how the
        // boss's object and its tuning belong together.
        s.object.uiFightCRC = kFightCRC;
        s.object.uiUsePaths = 0;
        // Lists that a test left empty get one message to the Watch helper. The ids end in 1 for
        // the phase, 3 for the finish and 4 for the floor, so the trace shows which list was sent.
        if (s.object.phase.empty()) s.object.phase = {{tools::PakCrc("Watch"), 0x11110001u, {}}};
        if (s.object.finish.empty()) s.object.finish = {{tools::PakCrc("Watch"), 0x11110003u, {}}};
        if (s.object.floor.empty()) s.object.floor = {{tools::PakCrc("Watch"), 0x11110004u, {}}};
        std::vector<tools::PakParamEntry> entries = {
            tools::OneBlockParamEntry("CEOFight", kFightCRC, tools::CEOFightBlock(tools::DemoCEOTuning()))};
        sandbox::SpawnOptions o{.package = 2, .name = "CEO"};
        // The entries are captured by value, so the writer has its own copy however late the
        // sandbox calls it.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        if (s.bullets) {
            manager = sb.Spawn("BulletManager", {}, {.package = 2, .name = "BulletManager"});
            sb.Spawn("SimpleProjectile", {}, {.package = 2, .name = "0xA8C1D589", .type = 258});
        }
        boss = sb.Spawn("CEO", tools::CEOObjectBlock(s.object), o);
        hero = sb.Spawn("CEOTestHero", {}, {.package = 2, .group = 13, .name = "Hero"});
        portal = sb.Spawn("DemoDummy", {}, {.package = 2, .name = "Portal", .type = 258, .objectActive = false});
        spot = sb.SpawnHelper("Spot", 2);
        sb.SpawnHelper("Watch", 2);
        // EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be used
        // in a constructor. A failed start is recorded and the lines after it still run.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        gpAPIGameObj->AddGroupMask(sb.Handle(hero), nullptr, 0x20);
        sb.Step();
        sb.Send(boss, kMsg_Activate, {1});
        sb.Step();
        Do([](CEO& c) { c.DisableEvade(); });
    }
    template <class F>
    void Do(F fn) {
        // A failed ASSERT leaves Do and not the test that called it: the failure is recorded, the
        // test runs on, and State would then return its initial 0.
        ASSERT_TRUE(sb.WithLogic<CEO>(boss, fn));
    }
    // The id sits in the second word of the record and the CRC of a named object in the fourth;
    // the default 0xFFFFFFFF names none. The boss has to answer 1, so an action it does not handle
    // fails here and not in a later check.
    void Action(uint32_t id, uint32_t crc = 0xFFFFFFFFu) {
        Do([&](CEO& c) {
            const uint32_t record[4] = {16, id, 0, crc};
            DoActionData data{kInvalidGameObjHandle, record};
            EXPECT_EQ(c.HandleAction(&data), 1);
        });
    }
    // SetNextState asks for the change and the step carries it out, so a test can read the new
    // state as soon as Enter returns.
    void Enter(uint32_t state) {
        Do([&](CEO& c) { c.SetNextState(state); });
        sb.Step();
    }
    uint32_t State() {
        uint32_t s = 0;
        Do([&](CEO& c) { s = c.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // The clip of list entry `entry` has ended (each entry stands for a clip of its own here).
    void Finish(uint32_t entry) {
        // Gives the list entry a handle of its own and records the same handle as the last ended
        // clip: entry 48 becomes 0x7030. The running state reacts in its next update, so a Step
        // has to follow.
        Do([&](CEO& c) {
            c.mhAnims[entry] = 0x7000u + entry;
            c.mKnowledgeBank.mhLastEndedAnim[0] = 0x7000u + entry;
        });
    }
    // The action tells the boss which object is its portal. Whether that object is active is a
    // separate matter, set on the object directly.
    void NamePortal(bool active) {
        Action(CEO::kAction_BossSetTarget, tools::PakCrc("Portal"));
        gpAPIGameObj->Activate(sb.Handle(portal), nullptr, active ? 1 : 0);
    }
    // Counts the trace lines that hold the text, not how often it occurs within a line. The trace
    // grows over the whole run, so a test that repeats an action compares the counts before and
    // after it.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Has(const std::string& part) const { return Count(part) > 0; }
};

TEST(CEOAttackSandbox, WebShotResetsTheEvadeCountAndHitsWithItsFlag) {
    // The run has a child process of its own, so globals such as the registered logic classes, the
    // hero's answers and the controlled universe do not leak into another run.
    test::RunInChildProcess([] {
        CEORun run("ceo_webshot");
        // A count other than 0 is needed here, or the reset on entering the state could not be
        // seen.
        run.Do([](CEO& c) { c.muiEvadeCount = 4; });
        run.Enter(CEO::kState_WebShot);
        ASSERT_EQ(run.State(), uint32_t(CEO::kState_WebShot));
        EXPECT_TRUE(run.Has("CEO attack WebShot def 10"));
        run.Do([](CEO& c) {
            EXPECT_EQ(c.muiEvadeCount, 0u);
            EXPECT_EQ(c.mHitHelper.muiExtraFlags, 0x4000000u);
            EXPECT_EQ(c.mHitHelper.muiOptions, 1u);
        });
        // Without a target the web-shot event shoots nothing.
        run.Do([](CEO& c) {
            // Cleared in the same call as the shot, so no step can choose a new target in between.
            c.mKnowledgeBank.mpTarget = nullptr;
            c.ShootWebShot(true);
        });
        EXPECT_TRUE(run.Has("web shot: no target"));
        EXPECT_FALSE(run.Has("kMsg_LaunchProjectile"));
    });
}

TEST(CEOAttackSandbox, RocketsFromEveryArmedLauncherWhilePooledOnesLast) {
    test::RunInChildProcess([] {
        CEOSetup s;
        s.bullets = true;
        CEORun run("ceo_rockets", s);
        // The pool gets a few steps before it is used. The assertion then makes sure that a rocket
        // can be drawn, so a wrong count in the table points to the launchers and not to an empty
        // pool.
        for (int i = 0; i < 3; ++i) run.sb.Step();
        ASSERT_NE(BulletManager::GetNewBullet(CEO::kRocketBulletCRC), kInvalidGameObjHandle) << run.sb.TraceText();
        struct Case {
            const char* name;
            uint8_t armed[4];
            size_t rockets;
        } cases[] = {
            {"four armed", {1, 1, 1, 1}, 4},
            {"one disarmed", {0, 1, 1, 1}, 3},
            {"all disarmed", {0, 0, 0, 0}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t before = run.Count(" rocket "), launched = run.Count("kMsg_LaunchProjectile");
            run.Do([&](CEO& b) {
                std::memcpy(b.mbLaunchersArmed, c.armed, 4);
                b.ShootRocket();
            });
            EXPECT_EQ(run.Count(" rocket ") - before, c.rockets);
            // Each rocket is sent off by one launch message, so both counts rise by the number of
            // armed launchers: 4, 3 and 0.
            EXPECT_EQ(run.Count("kMsg_LaunchProjectile") - launched, c.rockets);
        }
        // Raised 1.25 above the launcher (the boss's position here, the bones unknown).
        EXPECT_TRUE(run.Has("CEO rocket 0 at 0.00 1.25 0.00"));
        EXPECT_TRUE(run.Has("CEO rocket 3 at"));
    });
    test::RunInChildProcess([] {
        // No pool: the volley stops at the first launcher.
        CEORun run("ceo_norockets");
        run.Do([](CEO& c) { c.ShootRocket(); });
        EXPECT_EQ(run.Count("CEO rocket none"), 1u);
        EXPECT_FALSE(run.Has("kMsg_LaunchProjectile"));
    });
}

// Builds an environment contact of 12 words: the normal's y is word 1, the mask word 4 and the
// surface word 5. A size below 48 cuts the record, so 44 loses the last word, and a larger one is
// padded with zeros.
std::vector<uint8_t> EnvContact(float normalY, uint32_t surface, uint32_t mask, size_t size = 48) {
    std::vector<uint8_t> b(size);
    float w[12] = {0.0f, normalY, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f};
    // Mask and surface are copied bit for bit over their float slots; assigning them would convert
    // the numbers and change the bits.
    std::memcpy(w + 4, &mask, 4);
    std::memcpy(w + 5, &surface, 4);
    std::memcpy(b.data(), w, size < 48 ? size : 48);
    return b;
}

// Sets the other object and the primitive of the boss that was touched; the remaining fields keep
// their defaults.
PhysicPrimCollision_MsgData Contact(uint32_t other, uint32_t ownPrim) {
    PhysicPrimCollision_MsgData m;
    m.hOther = other;
    m.uiOwnPrimitiveId = ownPrim;
    return m;
}

TEST(CEOAttackSandbox, StompLandsCatchesOrIsCaughtAtThePortal) {
    test::RunInChildProcess([] {
        CEORun run("ceo_stomp");
        run.Enter(CEO::kState_Stomp);
        ASSERT_EQ(run.State(), uint32_t(CEO::kState_Stomp));
        EXPECT_TRUE(run.Has("CEO attack Stomp def 6"));
        const uint32_t hero = run.sb.Handle(run.hero);
        uint32_t body = 0;
        run.Do([&](CEO& c) { body = c.muiBodyPrim; });
        // Not flying yet: the hero's contact is not the stomp's.
        run.Do([&](CEO& c) { EXPECT_FALSE(c.HandlePhysicPrimCol(Contact(hero, body))); });
        // The end of clip 48 starts the flight, and from then on the hero's contact can count as a
        // catch.
        run.Finish(48);
        run.sb.Step();
        run.Do([](CEO& c) { EXPECT_TRUE(c.mbStompFlying); });
        // A short environment record is refused; a wall (normal y 0.5) is no landing.
        run.sb.Post(run.boss, -1, 32, EnvContact(1.0f, 0, 0, 44));
        // Far below 5000, so the checks against that value can be met by a landing and not by time
        // passing.
        run.Do([](CEO& c) { c.mfStateTimer = -1000.0f; });
        run.sb.Step();
        EXPECT_TRUE(run.Has("environment contact refused: 44 bytes"));
        run.sb.Send(run.boss, 32, EnvContact(0.5f, 0, 0));
        run.Do([](CEO& c) { EXPECT_LT(c.mfStateTimer, 5000.0f); });
        // Caught in flight, once.
        run.Do([&](CEO& c) {
            EXPECT_TRUE(c.HandlePhysicPrimCol(Contact(hero, body)));
            EXPECT_TRUE(c.mbStompCaught);
            EXPECT_EQ(c.mhGrabbed, hero);
            EXPECT_FALSE(c.HandlePhysicPrimCol(Contact(hero, body)));
        });
        EXPECT_EQ(run.Count("CEO stomp caught Hero"), 1u);
        // The landing sets the timer to 5000: caught, not lethal -> StompGrab.
        run.sb.Send(run.boss, 32, EnvContact(0.9f, 0, 0));
        run.Do([](CEO& c) { EXPECT_GE(c.mfStateTimer, 5000.0f); });
        // Two steps are needed: the state has to see the timer and ask for the next state, and
        // that change has to be carried out.
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_StompGrab));
        EXPECT_TRUE(run.Has("seize Hero"));
    });
    test::RunInChildProcess([] {
        // Caught, lethal, next to an active portal: released and Grabbed.
        CEORun run("ceo_stomp_portal");
        run.NamePortal(true);
        gLethal = 1;
        run.Enter(CEO::kState_Stomp);
        run.Finish(48);
        run.sb.Step();
        const uint32_t hero = run.sb.Handle(run.hero);
        run.Do([&](CEO& c) {
            // The catch and the landing are written straight into the boss, so this run tests what
            // follows from them and not the contacts.
            c.mbStompCaught = 1;
            c.mhGrabbed = hero;
            c.mfStateTimer = 5000.0f;
        });
        run.sb.Step();
        run.sb.Step();
        EXPECT_TRUE(run.Has("0x3F5AEEBA"));  // the release, posted to itself
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Grabbed));
    });
    test::RunInChildProcess([] {
        // Landing uncaught beside an active portal: Grabbed; away from it: the landing clip.
        CEORun run("ceo_stomp_land");
        run.NamePortal(true);
        run.Enter(CEO::kState_Stomp);
        run.Finish(48);
        run.sb.Step();
        // A normal with y 0.9 counts as floor, where the 0.5 of the first run was taken for a
        // wall.
        run.sb.Send(run.boss, 32, EnvContact(0.9f, 0, 0));
        run.sb.Step();
        run.sb.Step();
        EXPECT_TRUE(run.Has("stomp land at the portal"));
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Grabbed));
        EXPECT_TRUE(run.Has("tendrils 4 set 0"));
    });
    test::RunInChildProcess([] {
        // Landed away from any portal: the floor it stands on is no second landing, and the
        // landing clip runs to its end.
        CEORun run("ceo_stomp_floor");
        run.Enter(CEO::kState_Stomp);
        run.Finish(48);
        run.sb.Step();
        // The flight's last step ends 1.2 m below the floor it touched (at height 0): its feet go
        // back onto it.
        run.Do([](CEO& c) {
            const BUVector3 deep(0.0f, -1.2f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &deep);
            ASSERT_FLOAT_EQ(c.OwnPos().y, -1.2f);
        });
        run.sb.Send(run.boss, 32, EnvContact(0.9f, 0, 0));
        run.Do([](CEO& c) { EXPECT_FLOAT_EQ(c.OwnPos().y, 0.0f); });
        // Earlier zero velocities are counted first, so the check after the step sees the one that
        // the landing adds.
        const size_t stops = run.Count("SetLinearVelocity 2147483649,null,{x=0,y=0,z=0}");
        run.sb.Step();
        // The text "stomp land" is also part of "stomp landing", so the longer lines are
        // subtracted to leave the landing itself.
        ASSERT_EQ(run.Count("stomp land") - run.Count("stomp landing"), 1u);
        // The landing stops the flight.
        EXPECT_EQ(run.Count("SetLinearVelocity 2147483649,null,{x=0,y=0,z=0}"), stops + 1);
        // Three more floor contacts, as a boss standing on the ground would get them, must leave
        // both counts at 1.
        for (int i = 0; i < 3; ++i) {
            run.sb.Send(run.boss, 32, EnvContact(0.9f, 0, 0));
            run.sb.Step();
        }
        EXPECT_EQ(run.Count("stomp land") - run.Count("stomp landing"), 1u);
        EXPECT_EQ(run.Count("stomp landing contact"), 1u);
        run.Finish(50);
        run.sb.Step();
        run.sb.Step();
        EXPECT_NE(run.State(), uint32_t(CEO::kState_Stomp));
    });
}

TEST(CEOAttackSandbox, PerchShootsWebsWhileTheHeroHoldsFlag40) {
    test::RunInChildProcess([] {
        CEORun run("ceo_perch");
        struct Case {
            // 0x3F has the six bits below 0x40 set and 0x40 itself clear, so the second row shows
            // that none of those lower flags brings on the web shot.
            uint32_t flags, next;
        } cases[] = {{0x40, CEO::kState_PerchWebShot}, {0x3F, CEO::kState_Stomp}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flags);
            gComboFlags = c.flags;
            run.Enter(CEO::kState_Perch);
            ASSERT_EQ(run.State(), uint32_t(CEO::kState_Perch));
            run.Do([](CEO& b) {
                // Just short of 3 s: a step of 1/30 s takes the timer to about 3.02, so the perch
                // reaches its decision without some 90 steps of waiting.
                b.mfStateTimer = 2.99f;
                b.mKnowledgeBank.mpTarget = &b.mDefaultTarget;
                // The next state depends on the hero's flags, so the boss's own target record is
                // pointed at the hero by hand.
                b.mDefaultTarget.hTarget = PlayerData::GetObjControlled();
            });
            run.sb.Step();
            run.sb.Step();
            EXPECT_EQ(run.State(), c.next);
        }
        // The perch's web shot hangs again afterwards.
        run.Enter(CEO::kState_PerchWebShot);
        run.Finish(47);
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Perch));
    });
}

// An event record has 20 bytes before its arguments: 0xFFFFFFFF at 0, the event id at 4, a word at
// 12 and zeros elsewhere. The list distance in TrailArgs counts from the arguments, at byte 20,
// and not from the start of this record.
std::vector<uint8_t> Event(uint32_t id, uint32_t word, const std::vector<uint8_t>& args = {}) {
    std::vector<uint8_t> b(20, 0);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(b.data(), &none, 4);
    std::memcpy(b.data() + 4, &id, 4);
    std::memcpy(b.data() + 12, &word, 4);
    b.insert(b.end(), args.begin(), args.end());
    return b;
}

TEST(CEOAttackSandbox, AnimationEventsBlowsTrailsAndReposts) {
    test::RunInChildProcess([] {
        CEORun run("ceo_events");
        const uint32_t hero = run.sb.Handle(run.hero);
        // The grab blow: definition 8 posted to the grabbed hero, who enters the hit ring.
        run.Do([&](CEO& c) { c.mhGrabbed = hero; });
        EXPECT_EQ(run.sb.Send(run.boss, 6, Event(CEO::kAnimEvent_GrabBlow, 0)), 1);
        EXPECT_TRUE(run.Has("kMsg_HitData -> Hero"));
        run.Do([&](CEO& c) { EXPECT_TRUE(c.mHitHelper.WasHit(hero)); });
        // The five others come back posted; the hit-ring event clears the ring.
        EXPECT_EQ(run.sb.Send(run.boss, 6, Event(CEO::kAnimEvent_ClearHits, 0)), 1);
        // The clear event is posted on and not handled inside the send, so a step has to pass
        // before the ring is checked.
        run.sb.Step();
        run.Do([&](CEO& c) { EXPECT_FALSE(c.mHitHelper.WasHit(hero)); });
        EXPECT_TRUE(run.Has("kMsg_PostAnimEvent"));
        // Trails (posted with their argument record): started once, refused while active.
        run.sb.Post(run.boss, -1, kMsg_PostAnimEvent, Event(CEO::kAnimEvent_Trails, 0, TrailArgs(12, 2, 0.1f, 0.3f, {2, 5})));
        run.sb.Post(run.boss, -1, kMsg_PostAnimEvent, Event(CEO::kAnimEvent_Trails, 0, TrailArgs(12, 1, 0.1f, 0.3f, {3})));
        run.sb.Step();
        EXPECT_EQ(run.Count("CEO trails 2"), 1u);
        EXPECT_FALSE(run.Has("CEO trails 1"));
        run.Do([](CEO& c) {
            // The record numbers trails from 1 and the boss stores them from 0: 2 and 5 become 1
            // and 4. A slot without a trail holds -1.
            EXPECT_EQ(c.miTrailIndices[0], 1);
            EXPECT_EQ(c.miTrailIndices[1], 4);
            // Timer 5 forgets them.
            EXPECT_EQ(c.HandleTimer(CEO::kTimer_TrailEnd), 3);
            EXPECT_EQ(c.miTrailIndices[0], -1);
        });
        // A trail record whose list lies past the message is refused.
        run.sb.Post(run.boss, -1, kMsg_PostAnimEvent, Event(CEO::kAnimEvent_Trails, 0, TrailArgs(40, 2, 0.1f, 0.3f, {2, 5})));
        run.sb.Step();
        EXPECT_TRUE(run.Has("trail event refused"));
        // Unknown events are the base's.
        EXPECT_EQ(run.sb.Send(run.boss, kMsg_PostAnimEvent, Event(0x12345678u, 0)), 0);
        // Queries answer as the table says.
        std::vector<uint8_t> dead(1, 7);
        // The byte starts at 7, so a 0 shows that the boss wrote an answer.
        run.sb.SendQuery(run.boss, kMsg_IsDead, &dead);
        EXPECT_EQ(dead[0], 0);
        std::vector<uint8_t> flags(4, 0);
        run.sb.SendQuery(run.boss, kMsg_GetPlayerStateFlags, &flags);
        EXPECT_EQ(flags[0], 2);
        std::vector<uint8_t> attach(8, 0);
        run.sb.SendQuery(run.boss, kMsg_GetWebAttachPoint, &attach);
        uint32_t owner = 0;
        // The first word of the answer is a handle, and the web is attached to the boss itself.
        std::memcpy(&owner, attach.data(), 4);
        EXPECT_EQ(owner, run.sb.Handle(run.boss));
    });
}

TEST(CEOAttackSandbox, PhasesOfTheStunAndPortalStates) {
    test::RunInChildProcess([] {
        CEORun run("ceo_phases");
        struct Case {
            const char* name;
            // A next of 0 marks the rows that end by deactivation. The 45 hit points are what
            // FallHitPoints gives for a maximum of 300; the other rows keep the 200 set below.
            uint32_t state, phase, next, phaseAfter, hp;
        } cases[] = {
            {"fall in phase 0 advances", CEO::kState_PortalFall, 0, CEO::kState_Rotate, 1, 200},
            {"fall in the last phase goes back, 15 %", CEO::kState_PortalFall, 2, CEO::kState_Rotate, 1, 45},
            {"fall ended by deactivation keeps it", CEO::kState_PortalFall, 2, 0, 2, 200},
            {"grabbed goes back", CEO::kState_Grabbed, 2, CEO::kState_Rotate, 1, 200},
            {"grabbed in phase 0 stays", CEO::kState_Grabbed, 0, CEO::kState_Rotate, 0, 200},
            {"grabbed ended by deactivation keeps it", CEO::kState_Grabbed, 2, 0, 2, 200},
            {"slammed keeps it", CEO::kState_TentacleSlammed, 2, CEO::kState_Rotate, 2, 200},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run.Enter(c.state);
            ASSERT_EQ(run.State(), c.state);
            run.Do([&](CEO& b) {
                // Written after the state is entered, so that whatever the exit of the row before
                // did to phase and hit points is overwritten.
                b.muiPhase = c.phase;
                b.mKnowledgeBank.muiHealth = 200;
            });
            if (c.next != 0) {
                run.Enter(c.next);
            } else {
                // Deactivation: the exit sees state 0 next.
                run.Do([&](CEO& b) {
                    // The exit is called by hand: its rules run, but the boss's layer stays in the
                    // state, so the next row's Enter is what really leaves it.
                    if (c.state == CEO::kState_PortalFall) b.ExitPortalFall(0);
                    else b.ExitGrabbed(0);
                });
            }
            run.Do([&](CEO& b) {
                EXPECT_EQ(b.muiPhase, c.phaseAfter);
                if (c.next != 0) EXPECT_EQ(b.HitPoints(), c.hp);
            });
        }
        // The object's deactivation through the engine leaves the state for Active (1), and a
        // cutscene for InCutscene (2): neither moves the phase or the hit points.
        for (const uint32_t next : {1u, 2u, 0xFFFFu}) {
            for (const uint32_t state : {uint32_t(CEO::kState_PortalFall), uint32_t(CEO::kState_Grabbed)}) {
                SCOPED_TRACE(std::to_string(state) + " -> " + std::to_string(next));
                run.Enter(state);
                run.Do([&](CEO& b) {
                    b.muiPhase = 2;
                    b.mKnowledgeBank.muiHealth = 200;
                    if (state == CEO::kState_PortalFall) b.ExitPortalFall(next);
                    else b.ExitGrabbed(next);
                    EXPECT_EQ(b.muiPhase, 2u);
                    EXPECT_EQ(b.HitPoints(), 200u);
                });
            }
        }
        // The start-phase action in the last phase keeps it and still sends the list.
        run.Do([](CEO& b) { b.muiPhase = 2; });
        // The fixture or an earlier step may have sent the phase list already, so the count is
        // taken first and the difference compared.
        const size_t sent = run.Count("0x11110001");
        run.Action(CEO::kAction_BossStartPhase);
        run.Do([](CEO& b) { EXPECT_EQ(b.muiPhase, 2u); });
        EXPECT_EQ(run.Count("0x11110001") - sent, 1u) << run.sb.TraceText();
    });
}

TEST(CEOAttackSandbox, PortalAndTentacleManagerRefuseWhatIsMissing) {
    test::RunInChildProcess([] {
        // No portal spot: the show actions do nothing (no draw modulo an empty list).
        CEORun run("ceo_portal_empty");
        // The portal is named, so the missing spot is the reason left for the show to do nothing.
        run.NamePortal(false);
        run.Action(CEO::kAction_CEOShowTentacle);
        EXPECT_TRUE(run.Has("portal: no spot"));
        EXPECT_FALSE(gpAPIGameObj->IsActive(run.sb.Handle(run.portal), nullptr));
        // The manager unnamed (0): the floor attack reaches nobody, object slot 0 included.
        run.NamePortal(true);
        // 0 is not the invalid handle and could reach a real object, so the boss has to treat it
        // as no manager as well. The floor list is sent all the same.
        run.Do([](CEO& c) { EXPECT_EQ(c.mhTentacleManager, kInvalidGameObjHandle); c.mhTentacleManager = 0; });
        run.Action(CEO::kAction_CEOTentacleAttack);
        EXPECT_TRUE(run.Has("CEO floor attack at"));
        EXPECT_TRUE(run.Has("0x11110004"));
        EXPECT_FALSE(run.Has("kMsg_MultiTentacleFloorAttack"));
        // Named: the manager is told.
        run.Action(CEO::kAction_BossSetTentacleManager, tools::PakCrc("Watch"));
        run.Action(CEO::kAction_CEOTentacleAttack2);
        EXPECT_TRUE(run.Has("kMsg_MultiTentacleFloorAttack"));
    });
    test::RunInChildProcess([] {
        // An active portal is not moved by a show.
        CEOSetup s;
        s.object.portalSpots = {tools::PakCrc("Spot")};
        CEORun run("ceo_portal_active", s);
        // An x of 30 in the portal's position means that it was moved to the spot.
        BUVector3 far(30.0f, 0.0f, 30.0f);
        gpAPIGameObj->SetPos(run.sb.Handle(run.spot), nullptr, nullptr, nullptr, &far);
        run.NamePortal(true);
        run.Action(CEO::kAction_CEOShowTentacle2);
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(run.sb.Handle(run.portal), nullptr, nullptr, nullptr, nullptr, &p);
        EXPECT_NE(p.x, 30.0f);
        EXPECT_FALSE(run.Has("portal at 0"));
        // Hidden, then shown: at the spot, started.
        run.Action(CEO::kAction_CEOHideTentacle);
        // Hiding has made the portal inactive, which is what allows this show to move it.
        run.Action(CEO::kAction_CEOShowTentacle);
        gpAPIGameObj->GetPos(run.sb.Handle(run.portal), nullptr, nullptr, nullptr, nullptr, &p);
        EXPECT_EQ(p.x, 30.0f);
        EXPECT_TRUE(run.Has("portal at 0"));
        EXPECT_TRUE(run.Has("kMsg_FXStart"));
    });
}

TEST(CEOAttackSandbox, FinishPromptOncePerFallAndInputAfterTheFallLine) {
    test::RunInChildProcess([] {
        CEOSetup s;
        s.object.uiReplacementCRC = tools::PakCrc("Spot");
        CEORun run("ceo_finish_prompt", s);
        // The input reads as held down for the whole run, so what delays the finish is the boss
        // and not the button.
        run.sb.AnswerValue("APIInput.IsInputDown", sandbox::Value::Int(1));
        // 15 of 300 hit points are exactly 5 percent, the highest value that still prompts; the
        // second run starts one point above it.
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 15; });
        run.Enter(CEO::kState_PortalFall);
        for (int i = 0; i < 30; ++i) run.sb.Step();
        // One second in: the prompt once, the input not yet taken.
        EXPECT_EQ(run.Count("CEO finish prompt"), 1u);
        EXPECT_FALSE(run.Has("finish done"));
        run.Finish(72);
        // At 30 steps a second these are about 2.3 s, over which neither the prompt nor the finish
        // may come a second time.
        for (int i = 0; i < 70; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("CEO finish prompt"), 1u);
        EXPECT_EQ(run.Count("CEO finish done"), 1u);
        EXPECT_TRUE(run.Has("0x11110003"));
        EXPECT_FALSE(gpAPIGameObj->IsActive(run.sb.Handle(run.boss), nullptr));
    });
    test::RunInChildProcess([] {
        // Above 5 % no prompt; leaving the fall forgets a shown prompt.
        CEOSetup s;
        s.object.uiReplacementCRC = tools::PakCrc("Spot");
        CEORun run("ceo_finish_none", s);
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 16; });
        run.Enter(CEO::kState_PortalFall);
        for (int i = 0; i < 10; ++i) run.sb.Step();
        EXPECT_FALSE(run.Has("finish prompt"));
        // Dropping to 10 inside the state brings the prompt, so the limit is tested while the fall
        // runs and not just on entry.
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 10; });
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.Count("CEO finish prompt"), 1u);
        run.Enter(CEO::kState_Idle);
        run.Do([](CEO& c) { EXPECT_FALSE(c.mbFinishPromptShown); });
        run.Enter(CEO::kState_PortalFall);
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.Count("CEO finish prompt"), 2u);
    });
}

TEST(CEOAttackSandbox, PortalShootLaserAndFallCueValues) {
    test::RunInChildProcess([] {
        CEORun run("ceo_laser");
        // Values other than 0 and 1 name no cue; both are refused quietly without cues.
        for (uint32_t v : {0u, 1u, 2u, 0xFFFFFFFFu}) {
            std::vector<uint8_t> b(4);
            std::memcpy(b.data(), &v, 4);
            // The answer is 1 for all four values, so a sender cannot tell from it whether a cue
            // was played.
            EXPECT_EQ(run.sb.Send(run.boss, CEO::kMsg_PlayPortalFallCue, b), 1);
        }
        std::vector<uint8_t> answer(4);
        EXPECT_EQ(run.sb.SendQuery(run.boss, kMsg_GetEnemyClass, &answer), 1);
        EXPECT_EQ(answer[0], 22);
        // A shoot of more than 3 s without a hit jumps down.
        run.Enter(CEO::kState_PortalShoot);
        // 92 steps at 30 a second are about 3.07 s, just past the limit.
        for (int i = 0; i < 92; ++i) run.sb.Step();
        // Once the time is up the timer reads below zero, and the end of clip 70 then leads to the
        // jump down.
        run.Do([](CEO& c) { EXPECT_LT(c.mfStateTimer, 0.0f); });
        run.Finish(70);
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_PortalJumpDown));
    });
}

}  // namespace ceoattacks
