// The energy value, the health and shield managers and the damage surface manager: tables of
// the energy operations and of the shield's conditions; the managers on the logic sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/HealthManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/BaseGameplay/ShieldSystem/ShieldManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Counts the trace lines that contain the text, not the occurrences within a line. The trace is
// never cleared here, so the tests compare running totals, and a short text such as "below"
// matches both below25 and below10.
size_t VitalsCount(const LogicSandbox& sb, const std::string& a) {
    return size_t(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                [&](const std::string& l) { return l.find(a) != std::string::npos; }));
}

// Copies the value in the machine's own byte order, the form in which the four-byte message
// payloads are read back in these tests.
std::vector<uint8_t> U32Bytes(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Writes the fields directly, without SetMaximum or SetCurrentEnergy, so a test starts from
// exactly these numbers whatever those methods clamp.
EnergyHelper Bar(uint32_t current, uint32_t maximum) {
    EnergyHelper e;
    e.muiMaximum = maximum;
    e.muiCurrent = current;
    return e;
}

TEST(EnergyHelper, DecreaseIncreaseAndSetAnswerTheirLeftovers) {
    const struct {
        const char* name;
        int op;  // 0 decrease, 1 increase, 2 set
        uint32_t current, maximum, n, result, after;
    } rows[] = {
        {"decrease within", 0, 30, 100, 10, 0, 20},       {"decrease all", 0, 30, 100, 30, 0, 0},
        {"decrease beyond", 0, 100, 100, 150, 50, 0},     {"increase within", 1, 50, 100, 50, 0, 100},
        {"increase beyond", 1, 90, 100, 20, 10, 100},     {"increase at full", 1, 100, 100, 5, 5, 100},
        {"set below", 2, 10, 100, 40, 0, 40},             {"set beyond", 2, 10, 100, 130, 30, 100},
        {"set -1", 2, 10, 100, 0xFFFFFFFFu, 0xFFFFFF9Bu, 100},
    };
    // Each operation answers the part that did not fit: 150 taken from 100 leaves 50, 20 added to
    // 90 of 100 leaves 10. The value is unsigned, so -1 is simply a huge amount: it fills the bar
    // to 100 and answers 0xFFFFFFFF - 100 = 0xFFFFFF9B.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EnergyHelper e = Bar(r.current, r.maximum);
        // Starts from a running timer so that the reset to 0 made by a decrease can be seen.
        e.mfRegenDelayTimer = 5.0f;
        const uint32_t got = r.op == 0 ? e.Decrease(r.n) : r.op == 1 ? e.Increase(r.n) : e.SetCurrentEnergy(r.n);
        EXPECT_EQ(got, r.result);
        EXPECT_EQ(e.GetCurrent(), r.after);
        if (r.op == 0) EXPECT_EQ(e.mfRegenDelayTimer, 0.0f) << "a decrease restarts the delay";
    }
}

TEST(EnergyHelper, RegenCarriesTheRemainderAndWaitsForTheDelay) {
    // 3 a second at 30 frames a second: the remainder carries 0.1 a frame, +1 every 10 frames.
    EnergyHelper e = Bar(10, 100);
    e.muiRegenRate = 3;
    // Keeps the frames in which the whole number changed. The final total alone would not show
    // whether the points came evenly or all at once.
    std::vector<int> steps;
    for (int f = 1; f <= 30; ++f) {
        const uint32_t before = e.GetCurrent();
        // True means that regeneration ran in this frame, not that the value rose: in nine frames
        // out of ten only the remainder grows.
        EXPECT_TRUE(e.ApplyRegen(1.0f / 30.0f));
        if (e.GetCurrent() != before) steps.push_back(f);
    }
    EXPECT_EQ(e.GetCurrent(), 13u);
    ASSERT_EQ(steps.size(), 3u);
    // One frame of tolerance, because 1/30 has no exact binary form and ten additions may end just
    // under a whole point.
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], 10 * int(i + 1), 1);
    // Inside the delay nothing is done; a full value is left alone.
    EnergyHelper waiting = Bar(10, 100);
    waiting.muiRegenRate = 30;
    waiting.mfRegenDelay = 1.0f;
    // The first half second only brings the delay timer to 0.5 of 1. The second completes the
    // delay and regenerates for its own length, 30 × 0.5 = 15, so 10 becomes 25. The time spent
    // waiting is not paid back.
    EXPECT_FALSE(waiting.ApplyRegen(0.5f));
    EXPECT_TRUE(waiting.ApplyRegen(0.5f));
    EXPECT_EQ(waiting.GetCurrent(), 25u);
    EnergyHelper full = Bar(100, 100);
    full.muiRegenRate = 30;
    EXPECT_FALSE(full.ApplyRegen(1.0f));
    // Consumption: true once empty.
    EnergyHelper used = Bar(10, 100);
    used.muiConsumeRate = 30;
    // 30 × 0.1 takes 3 of the 10 points. The full second that follows asks for 30 with 7 left and
    // must stop at 0, since an unsigned value would otherwise wrap round to a huge one. An empty
    // value keeps answering true on later calls.
    EXPECT_FALSE(used.ApplyConsume(0.1f));
    EXPECT_EQ(used.GetCurrent(), 7u);
    EXPECT_TRUE(used.ApplyConsume(1.0f));
    EXPECT_EQ(used.GetCurrent(), 0u);
    EXPECT_TRUE(used.ApplyConsume(1.0f));
}

TEST(EnergyHelper, ANewMaximumClampsAndAStepThatIsNotANumberDoesNothing) {
    EnergyHelper e = Bar(80, 100);
    // Lowering the maximum cuts 80 to 50 and so leaves the value full. Raising it again gives
    // nothing back, which leaves 50 of 200 for the steps below.
    e.SetMaximum(50);
    EXPECT_EQ(e.GetCurrent(), 50u);
    EXPECT_TRUE(e.IsFull());
    e.SetMaximum(200);
    EXPECT_EQ(e.GetCurrent(), 50u);
    // With both rates set and the value neither full nor empty, only the bad time step can make
    // the calls below answer false.
    e.SetRegenRate(30);
    e.SetConsumeRate(30);
    // Converting either of these to an integer is undefined in C++, and a timer that once became
    // NaN would stay NaN, so both calls have to turn back before they touch the value or the
    // timer.
    for (const float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(dt);
        EXPECT_FALSE(e.ApplyRegen(dt));
        EXPECT_FALSE(e.ApplyConsume(dt));
        EXPECT_EQ(e.GetCurrent(), 50u);
        EXPECT_EQ(e.GetRegenDelayTimer(), 0.0f);
    }
}

TEST(ShieldManager, ConditionsByPercentAndAnEmptyCapacity) {
    const struct {
        uint32_t current, capacity;
        uint8_t condition;
    } rows[] = {{100, 100, 4}, {70, 100, 3}, {66, 100, 3}, {65, 100, 2}, {34, 100, 2}, {33, 100, 2},
                {32, 100, 1}, {1, 100, 1},   {0, 100, 0},  {0, 0, 0},    {5, 0, 0},    {150, 100, 4}};
    // Full is 4, 66 percent and up is 3, 33 to 65 is 2, anything lower but above nothing is 1, and
    // empty is 0. A capacity of 0 gives 0 even with 5 points current, so there is no division by
    // it, and 150 of 100 counts as full.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.current << "/" << r.capacity);
        EXPECT_EQ(ShieldManager::Condition(r.current, r.capacity), r.condition);
    }
}

TEST(DamageSurfaceDamage, DefaultsAndLingerRaisedToItsMinimum) {
    DamageSurfaceDamage d;
    EXPECT_EQ(d.uiType, 2u);
    EXPECT_EQ(d.uiSubtype, 1u);
    EXPECT_EQ(d.uiFxCRC, 0xFFFFFFFFu);
    EXPECT_EQ(d.fForce, 1.0f);
    ParamDescBlocks::DamageSurfaceDamageArgs args;
    args.fLingerTime = 0.01f;
    args.uiDamage = 7;
    // The linger time of 0.01 is below the minimum and is raised to 0.05; the damage has no such
    // limit here and is copied as it is.
    d.FillFrom(&args);
    EXPECT_FLOAT_EQ(d.fLingerTime, 0.05f);
    EXPECT_EQ(d.uiDamage, 7u);
    // An element of 40 bytes is too short to hold the arguments, and the reader has to say so from
    // the size it is given.
    const uint8_t shortElement[40] = {};
    EXPECT_FALSE(ParamDescBlocks::DamageSurfaceDamageArgs::FromElement(shortElement, sizeof shortElement, &args));
}

// ---------------------------------------------------------------------------------------------
// The health manager on the sandbox

struct HealthRun {
    // Must stay ahead of sb: members are built in the order they are declared and the sandbox
    // takes its path from this directory. Destruction runs the other way, so the sandbox goes
    // before its directory.
    testsupport::TestTempDir dir{"health"};
    LogicSandbox sb{dir.Path()};
    sandbox::Obj health, reminder;
    // By default the upgraded maximum equals the plain one, so unlocked rewards change nothing
    // unless a test passes two different values.
    explicit HealthRun(uint32_t maximum = 100, uint32_t upgraded = 100, uint32_t bars = 1) {
        health = sb.Spawn("HealthManager", tools::HealthBarsBlock(maximum, upgraded, bars), {.package = 2, .name = "Health"});
        reminder = sb.SpawnHelper("Reminders", 3);
        EXPECT_TRUE(sb.Start());
        sb.Step();
        // A static link, pointed at the helper so that messages for the reminder manager show up
        // in the trace. It outlives this object; what clears it is the end of the child process in
        // which each run takes place.
        VitalsLinks::smhReminderManager = sb.Handle(reminder);
    }
    void Set(uint32_t total) { sb.Send(health, kMsg_SetCurrentHealth, U32Bytes(total)); }
    // Damage: {what was left, died}.
    std::pair<uint32_t, uint8_t> Damage(uint32_t damage) {
        // The same eight bytes carry the question and the answer. The damage goes in as the first
        // four, and the manager replaces it with what was left over and puts the died flag in byte
        // 4.
        std::vector<uint8_t> p(8, 0);
        std::memcpy(p.data(), &damage, 4);
        sb.SendQuery(health, kMsg_InflictDamage, &p);
        uint32_t left = 0;
        std::memcpy(&left, p.data(), 4);
        return {left, p[4]};
    }
    uint32_t Total() {
        // Starts at zero, so a query that nobody answers reads as a total of 0.
        std::vector<uint8_t> p(4, 0);
        sb.SendQuery(health, kMsg_GetCurrentHealth, &p);
        uint32_t v = 0;
        std::memcpy(&v, p.data(), 4);
        return v;
    }
    uint32_t Max() {
        std::vector<uint8_t> p(4, 0);
        sb.SendQuery(health, kMsg_GetMaxHealth, &p);
        uint32_t v = 0;
        std::memcpy(&v, p.data(), 4);
        return v;
    }
};

TEST(HealthManagerSandbox, LowHealthCrossingsAndDeath) {
    test::RunInChildProcess([] {
        HealthRun r;
        // The maximum is 100, so points and percentages are the same number here. 30 - 10 = 20
        // crosses the 25 percent line once.
        r.Set(30);
        EXPECT_EQ(r.Damage(10), (std::pair<uint32_t, uint8_t>{0, 0}));
        EXPECT_EQ(r.Total(), 20u);
        EXPECT_EQ(VitalsCount(r.sb, "below25"), 1u) << r.sb.TraceText();
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_ReminderCount"), 1u) << "reminder 13";
        // 20 - 11 = 9 crosses the 10 percent line. The health was already under 25, so this hit
        // must not report that line again, which the total of 2 checked further down confirms.
        r.Damage(11);
        EXPECT_EQ(VitalsCount(r.sb, "below10"), 1u);
        // Disabled reminder: the hero is told, the reminder manager is not.
        r.sb.Send(r.health, kMsg_EnableLowHealthReminder, {0});
        // Back above 25 first, otherwise the next hit would cross nothing.
        r.Set(30);
        r.Damage(10);
        EXPECT_EQ(VitalsCount(r.sb, "below25"), 2u);
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_ReminderCount"), 1u);
        // 150 on 100: 50 left, died, no reminder.
        r.Set(100);
        // The hit from 100 to 0 passes both lines at once, but a death must report neither, so the
        // number of matching lines may not change.
        const size_t before = VitalsCount(r.sb, "below");
        EXPECT_EQ(r.Damage(150), (std::pair<uint32_t, uint8_t>{50, 1}));
        EXPECT_EQ(r.Total(), 0u);
        EXPECT_EQ(VitalsCount(r.sb, "below"), before);
        // The dead are not healed nor regenerated.
        r.sb.Send(r.health, kMsg_AddHealth, U32Bytes(20));
        // Runs some frames so that healing or regeneration that only takes effect later would show
        // as well.
        for (int i = 0; i < 10; ++i) r.sb.Step();
        EXPECT_EQ(r.Total(), 0u);
    });
}

TEST(HealthManagerSandbox, HealToFullAndThresholdsUp) {
    test::RunInChildProcess([] {
        HealthRun r;
        r.Set(90);
        // Only 10 of the 20 points fit, and reaching the maximum is reported as full.
        r.sb.Send(r.health, kMsg_AddHealth, U32Bytes(20));
        EXPECT_EQ(r.Total(), 100u);
        EXPECT_EQ(VitalsCount(r.sb, "[health] F1 full"), 1u) << r.sb.TraceText();
        r.Set(20);
        r.sb.Send(r.health, kMsg_AddHealth, U32Bytes(10));
        // Still 1 in total, so the earlier heal that ended at the maximum was reported as full and
        // not as healed.
        EXPECT_EQ(VitalsCount(r.sb, "healed"), 1u);
        EXPECT_EQ(VitalsCount(r.sb, "above25"), 1u);
        r.Set(5);
        r.sb.Send(r.health, kMsg_FullHeal);
        EXPECT_EQ(r.Total(), 100u);
        // A full heal from 5 passes both lines in one go. The heal from 20 to 30 started above 10,
        // which is why above10 has been counted only once.
        EXPECT_EQ(VitalsCount(r.sb, "above25"), 2u);
        EXPECT_EQ(VitalsCount(r.sb, "above10"), 1u);
    });
}

TEST(HealthManagerSandbox, UpgradesSizeTheMaximum) {
    const struct {
        uint32_t unlocked, total, maximum;
    } rows[] = {{0, 2, 100}, {1, 2, 150}, {2, 2, 200}, {3, 2, 200}, {1, 0, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.unlocked << "/" << row.total);
        test::RunInChildProcess([&row] {
            // The reward status is in place before the manager is spawned and started, so the
            // maximum is sized from it.
            rewards::SetTypeStatus(rewards::kCategory_HealthUniverse0, row.unlocked, row.total);
            HealthRun r(100, 200);
            // The share unlocked is applied to the gap between the two maxima: 1 of 2 gives 100 +
            // 100 / 2 = 150. 3 of 2 is held at 200, and a total of 0 gives the plain 100 without a
            // division.
            EXPECT_EQ(r.Max(), row.maximum);
            // The shield's capacity follows its category the same way.
            rewards::SetTypeStatus(rewards::kCategory_Shield, row.unlocked, row.total);
            // This shield joins a sandbox that is already running, and kMsg_SavingActive is sent
            // to it before its capacity is read from the static data.
            const sandbox::Obj shield = r.sb.Spawn("ShieldManager", tools::ShieldBlock(100, 200, 0, 1.0f), {.package = 5});
            r.sb.Send(shield, kMsg_SavingActive);
            EXPECT_EQ(ShieldManager::smShieldData.uiCapacity, row.maximum);
        });
    }
}

TEST(HealthManagerSandbox, BadBlocksAndShortPayloads) {
    test::RunInChildProcess([] {
        // A block without bars leaves nothing to manage: the manager is removed and says so in the
        // trace.
        HealthRun none(100, 100, 0);
        EXPECT_EQ(VitalsCount(none.sb, "no health bar: removed"), 1u) << none.sb.TraceText();
    });
    test::RunInChildProcess([] {
        // Two bars of 80 do not add up to 160. The second is dropped, and the bar count in the
        // answer is 1 as well.
        HealthRun two(80, 80, 2);
        EXPECT_EQ(two.Max(), 80u) << "the first bar only";
        std::vector<uint8_t> count(4, 0);
        two.sb.SendQuery(two.health, kMsg_GetHealthBarCount, &count);
        EXPECT_EQ(count[0], 1u);
        // Short posted payloads are refused without reading past them.
        two.sb.Post(two.health, -1, kMsg_InflictDamage, {5});
        two.sb.Post(two.health, -1, kMsg_SetCurrentHealth, {1, 2});
        two.sb.Post(two.health, -1, kMsg_SetHealthRegenParams, {});
        two.sb.Step();
        EXPECT_EQ(two.Total(), 80u);
    });
}

// ---------------------------------------------------------------------------------------------
// The shield manager on the sandbox

TEST(ShieldManagerSandbox, AbsorbsWithOverflowAndShowsConditions) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("shield");
        LogicSandbox sb(dir.Path());
        // The third block argument is the regeneration rate. At 0 nothing grows back between hits,
        // so the conditions below follow from the damage alone.
        const sandbox::Obj shield = sb.Spawn("ShieldManager", tools::ShieldBlock(100, 100, 0, 10.0f), {.package = 2});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(shield, kMsg_SavingActive);
        sb.Step();
        sb.Step();
        // The hits leave 70, 33, 32 and 0 of 100, which are conditions 3, 2, 1 and 0. 33 and 32
        // lie on either side of a boundary.
        for (const uint32_t damage : {30u, 37u, 1u, 32u}) {
            std::vector<uint8_t> p(8, 0);
            std::memcpy(p.data(), &damage, 4);
            sb.SendQuery(shield, kMsg_ShieldAbsorbDamage, &p);
            // A frame after each hit gives every condition its own chance to be shown before the
            // next one replaces it.
            sb.Step();
        }
        const std::string trace = sb.TraceText();
        std::vector<std::string> conditions;
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find("condition ");
            // Keeps only the text from the word condition onwards, so whatever precedes it in the
            // line does not matter. The whole list is compared, so a condition shown twice would
            // fail too.
            if (l.find("[shield]") != std::string::npos && at != std::string::npos) conditions.push_back(l.substr(at));
        }
        EXPECT_EQ(conditions, (std::vector<std::string>{"condition 4", "condition 3", "condition 2", "condition 1",
                                                        "condition 0"}))
            << trace;
        // Beyond what is left: the overflow comes back.
        uint32_t damage[2] = {25, 0};
        // The second number of the payload is where the overflow comes back, unlike the health
        // manager, which overwrites the damage itself. The shield is already at 0, so all 25
        // return.
        std::vector<uint8_t> p(8, 0);
        std::memcpy(p.data(), damage, 8);
        sb.SendQuery(shield, kMsg_ShieldAbsorbDamage, &p);
        std::memcpy(damage, p.data(), 8);
        EXPECT_EQ(damage[1], 25u);
        EXPECT_EQ(ShieldManager::smShieldData.uiCurrent, 0u);
    });
}

// Regeneration keeps its rate at 30 frames a second: the fraction of a point each frame grows is
// carried to the next (truncated alone, rates below 30/s grew nothing).
TEST(ShieldManagerSandbox, RegrowsAtItsRateOverTwoSeconds) {
    struct Case {
        // The points expected after 60 frames, which are two seconds: 29 a second makes 58. Even
        // the largest, 120, stays well below the capacity of 200, so the cap never hides an error.
        uint32_t rate, grown;
    };
    for (const Case c : {Case{5, 10}, Case{29, 58}, Case{30, 60}, Case{60, 120}}) {
        SCOPED_TRACE(c.rate);
        test::RunInChildProcess([c] {
            testsupport::TestTempDir dir("shield-regen");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj shield = sb.Spawn("ShieldManager", tools::ShieldBlock(200, 200, c.rate, 0.0f), {.package = 2});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.Send(shield, kMsg_SavingActive);
            sb.Step();
            // Leaves exactly one point, which gives a known start and keeps the unsigned
            // subtraction below from wrapping round as long as the shield does not shrink.
            uint32_t damage[2] = {199, 0};
            std::vector<uint8_t> p(8, 0);
            std::memcpy(p.data(), damage, 8);
            sb.SendQuery(shield, kMsg_ShieldAbsorbDamage, &p);
            ASSERT_EQ(ShieldManager::smShieldData.uiCurrent, 1u);
            for (int i = 0; i < 60; ++i) sb.Step();
            EXPECT_NEAR(double(ShieldManager::smShieldData.uiCurrent - 1), double(c.grown), 1.0) << sb.TraceText();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// The damage surface manager on the sandbox

struct SurfaceRun {
    testsupport::TestTempDir dir{"surfaces"};
    LogicSandbox sb{dir.Path()};
    sandbox::Obj manager, dot, ownerA, ownerB;
    SurfaceRun() {
        manager = sb.Spawn("DamageSurfaceManager", {}, {.package = 2, .name = "Surfaces"});
        dot = sb.Spawn("DoTManager", {}, {.package = 3, .name = "DoTManager"});
        ownerA = sb.SpawnHelper("OwnerA", 4);
        ownerB = sb.SpawnHelper("OwnerB", 5);
        // One victim more than the 20 objects that can take surface damage at a time. Touch finds
        // them again by these names.
        for (int i = 0; i < 21; ++i) sb.SpawnHelper("Victim" + std::to_string(i), 6);
        EXPECT_TRUE(sb.Start());
        sb.Step();
    }
    void Register(sandbox::Obj owner, uint32_t surface, float tick) {
        DamageSurfaceDamage d;
        d.fTickInterval = tick;
        d.fLingerTime = 0.2f;
        d.uiDamage = 5;
        DamageSurfaceManager::RegisterSurface(sb.Handle(owner), 0xA0000, surface, 0, &d);
        // Lets the manager deal with the registration before a test reads its table or makes a
        // contact.
        sb.Step();
    }
    // Answers whether the contact was accepted, which is not the same as damage having started: a
    // surface with a very short tick also answers true.
    bool Touch(int victim, uint32_t surface) {
        BXVector3 at(0.0f, 0.0f, 0.0f);
        return DamageSurfaceManager::ApplySurfaceDamage(sb.Handle(sb.Find("Victim" + std::to_string(victim))), 0xA0000,
                                                        surface, at);
    }
};

TEST(DamageSurfaceManagerSandbox, ContactsStartAndLingerEndsTheDamage) {
    test::RunInChildProcess([] {
        SurfaceRun r;
        r.Register(r.ownerA, 7, 0.5f);
        r.Register(r.ownerA, 8, 0.05f);
        // A second owner of surface 7 is ignored while the first registration stands.
        r.Register(r.ownerB, 7, 0.5f);
        // The two surfaces of the first owner take slots 0 and 1. Slot 2 staying free shows that
        // the second owner's attempt was not stored elsewhere either.
        EXPECT_EQ(DamageSurfaceManager::smpSurfaces[0].hOwner, r.sb.Handle(r.ownerA));
        EXPECT_EQ(DamageSurfaceManager::smpSurfaces[2].hOwner, kInvalidGameObjHandle);
        EXPECT_FALSE(r.Touch(0, 99)) << "no such surface";
        EXPECT_TRUE(r.Touch(0, 7));
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_ApplyDoT"), 1u) << r.sb.TraceText();
        // A tick of 0.05 s holds an entry without damage.
        EXPECT_TRUE(r.Touch(1, 8));
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_ApplyDoT"), 1u);
        // Victim0 holds entry 0, so the next contact takes entry 1 even though no damage message
        // was sent for it.
        EXPECT_EQ(DamageSurfaceManager::smpDamagedObjects[1].hObject, r.sb.Handle(r.sb.Find("Victim1")));
        // Contacts renew the linger time; without them the entries go after 0.2 s.
        for (int i = 0; i < 4; ++i) {
            r.Touch(0, 7);
            r.sb.Step();
        }
        // Victim1 was not touched again, but four frames are only about 0.13 s, still inside its
        // linger time of 0.2 s.
        EXPECT_EQ(VitalsCount(r.sb, "leave"), 0u);
        // Nine frames without contact are 0.3 s, longer than the linger time of both entries. Each
        // then leaves and sends its stop message, including the one that never started any damage.
        for (int i = 0; i < 9; ++i) r.sb.Step();
        EXPECT_EQ(VitalsCount(r.sb, "leave"), 2u);
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_RemoveTargetDoT"), 2u);
    });
}

TEST(DamageSurfaceManagerSandbox, TwentyObjectsAtMostAndUnregisterStopsAll) {
    test::RunInChildProcess([] {
        SurfaceRun r;
        r.Register(r.ownerA, 7, 0.5f);
        for (int v = 0; v < 20; ++v) EXPECT_TRUE(r.Touch(v, 7));
        // Every earlier victim still holds its entry, since no frame has run since the first
        // contact, so there is no room for another.
        EXPECT_FALSE(r.Touch(20, 7)) << "the 21st object takes no damage";
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_ApplyDoT"), 20u);
        // Takes the owner alone and ends everything its surfaces caused: each of the 20 victims
        // gets a stop message after the next frame, and the slot is free again.
        DamageSurfaceManager::UnregisterAllSurfaces(r.sb.Handle(r.ownerA));
        r.sb.Step();
        EXPECT_EQ(VitalsCount(r.sb, "kMsg_RemoveTargetDoT"), 20u) << r.sb.TraceText();
        EXPECT_EQ(DamageSurfaceManager::smpSurfaces[0].hOwner, kInvalidGameObjHandle);
        // Short registrations are refused.
        r.sb.Post(r.manager, -1, kMsg_RegisterDamageSurface, std::vector<uint8_t>(47, 0));
        r.sb.Step();
        EXPECT_EQ(DamageSurfaceManager::smpSurfaces[0].hOwner, kInvalidGameObjHandle);
    });
}

}  // namespace
