// The hero HUD elements: their arithmetic as tables (fills, sections by rewards, the gauge's
// halves, the combo sign), and the health bar and combo counter on the logic sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HUDBossHealthBar.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HUDSpecialAbility.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

TEST(HeroHudMath, FillsSectionsHalvesAndSign) {
    // Fills read through a real energy bar.
    struct FillCase {
        const char* name;
        uint32_t current, maximum;
        float fill;
    };
    const FillCase fills[] = {
        {"1 of 1000 still shows", 1, 1000, 0.01f}, {"none left", 0, 1000, 0.0f}, {"half", 50, 100, 0.5f},
        {"full", 100, 100, 1.0f},                  {"maximum 0", 5, 0, 0.0f},
    };
    // 1 of 1000 would be 0.001, too thin to see, so a bar that is not empty is raised to 0.01
    // while 0 stays 0. A maximum of 0 must give an empty bar and not a division by zero.
    for (const FillCase& c : fills) {
        SCOPED_TRACE(c.name);
        EnergyHelper bar;
        bar.muiMaximum = c.maximum;
        bar.muiCurrent = c.current;
        EXPECT_FLOAT_EQ(herohud::BarFill(bar.GetCurrent(), bar.GetMaximum()), c.fill);
    }
    EXPECT_EQ(herohud::Ratio(10.0, 0.0), 0.0f) << "an energy total of 0";
    // Sections by rewards (normal variant).
    for (ChallengeManager::RewardDesc& r : ChallengeManager::smRewardDesc) r.ucFlags = 0;
    // The reward table is static and this test runs in the test process itself, so the flags are
    // cleared before the first reading and again after the last one. Otherwise the sections would
    // depend on which tests ran earlier.
    herohud::HealthSections base = herohud::SectionsFor(false);
    EXPECT_EQ(base.fHealth, 0.5f);
    EXPECT_EQ(base.fBonus, 0.15f);
    ChallengeManager::smRewardDesc[46].ucFlags = 1;
    ChallengeManager::smRewardDesc[45].ucFlags = 1;
    ChallengeManager::smRewardDesc[57].ucFlags = 1;
    const herohud::HealthSections up = herohud::SectionsFor(false);
    EXPECT_EQ(up.fHealth, 1.0f);
    EXPECT_EQ(up.fBonus, 0.25f);
    // The three rewards are still set here, so the 0 shows that the other variant has no bonus
    // section even when the rewards would grant one.
    EXPECT_EQ(herohud::SectionsFor(true).fBonus, 0.0f);
    for (ChallengeManager::RewardDesc& r : ChallengeManager::smRewardDesc) r.ucFlags = 0;
    // The gauge's halves: half the energy fills the first half; available from three quarters.
    struct GaugeCase {
        float ratio, first, second;
    };
    // Each half covers half of the ratio: the first is twice the ratio held at 1, the second is
    // what goes beyond that. 0.75 doubles to 1.5, which fills the first half and leaves 0.5 for
    // the second.
    for (const GaugeCase& g : {GaugeCase{0.5f, 1.0f, 0.0f}, GaugeCase{0.25f, 0.5f, 0.0f}, GaugeCase{0.75f, 1.0f, 0.5f},
                               GaugeCase{1.0f, 1.0f, 1.0f}, GaugeCase{0.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(g.ratio);
        const herohud::GaugeHalves h = herohud::GaugeTargets(g.ratio);
        EXPECT_FLOAT_EQ(h.fFirst, g.first);
        EXPECT_FLOAT_EQ(h.fSecond, g.second);
    }
    // The last argument skips the stepping and goes straight to the target. A step larger than the
    // distance left must stop at the target: from 1.0 toward 0.9 a step of 0.25 would otherwise
    // end at 0.75.
    EXPECT_FLOAT_EQ(herohud::StepToward(0.0f, 1.0f, 0.25f, false), 0.25f);
    EXPECT_FLOAT_EQ(herohud::StepToward(0.0f, 1.0f, 0.25f, true), 1.0f);
    EXPECT_FLOAT_EQ(herohud::StepToward(1.0f, 0.9f, 0.25f, false), 0.9f);
    // The combo sign.
    EXPECT_FLOAT_EQ(herohud::ComboSignX(9), 0.3f);
    // The sign moves by 0.1 with each further digit of the count, so 9, 10 and 100 give three
    // different places.
    EXPECT_FLOAT_EQ(herohud::ComboSignX(10), 0.2f);
    EXPECT_FLOAT_EQ(herohud::ComboSignX(100), 0.1f);
}

// Counts over the whole trace since the sandbox was made, not just the last step. An expected
// count of exactly 1 therefore also says that the line was not repeated on later frames. The match
// is on part of a line, so "combo 5" would also find "combo 50".
size_t HudLines(const sandbox::LogicSandbox& sb, const std::string& text) {
    return size_t(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The trail test below counts on the 0.5 s wait and the rate of 0.25 per second set here, so its
// step counts must change along with these values.
std::vector<uint8_t> HudHealthBlock() {
    tools::ParamBlockBuilder b(0x1C);
    b.F32(0x0C, 0.5f), b.F32(0x10, 0.25f), b.F32(0x14, 1.0f), b.F32(0x18, 1.0f);
    return b.Bytes();
}

// The sandbox tests set statics such as the controlled universe, and running in a child process
// keeps those changes away from the other tests.
TEST(HUDHealth, TrailWaitsAfterDamageThenFollows) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj hud = sb.Spawn("HUDHealth", HudHealthBlock(), {.package = 999});
        const sandbox::Obj health = sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 100), {.package = 2, .name = "Health"});
        ASSERT_TRUE(sb.Start());
        UniverseManager::smuiControlledUniverse = 0;
        sb.Send(hud, kMsg_HUDAppear, {1});
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        EXPECT_EQ(HudLines(sb, "health 100/100 trail 1.000"), 1u) << sb.TraceText();
        // The damage amount sits at the start of the record: 10 takes the bar from 100 to 90.
        std::vector<uint8_t> damage(8, 0);
        damage[0] = 10;
        sb.SendQuery(health, kMsg_InflictDamage, &damage);
        // Four steps make 0.4 s, still inside the wait, so the health already reads 90 while the
        // trail stays at the old full width.
        for (int i = 0; i < 4; ++i) sb.Step(0.1f);
        EXPECT_GE(HudLines(sb, "health 90/100 trail 1.000"), 1u) << "the trail waits 0.5 s";
        // This brings the time since the damage to 1.2 s. After the 0.5 s wait the trail needs 0.4
        // s to cover 0.1 at 0.25 per second, so it has arrived with time to spare.
        for (int i = 0; i < 8; ++i) sb.Step(0.1f);
        EXPECT_GE(HudLines(sb, "health 90/100 trail 0.900"), 1u) << "then follows at 0.25/s";
    });
}

// The same setup as the test above but with no HealthManager spawned, so the element has no bar to
// read and must write no health line at all.
TEST(HUDHealth, NoHealthBarLeavesTheElementEmpty) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj hud = sb.Spawn("HUDHealth", HudHealthBlock(), {.package = 999});
        ASSERT_TRUE(sb.Start());
        UniverseManager::smuiControlledUniverse = 0;
        sb.Send(hud, kMsg_HUDAppear, {1});
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        EXPECT_EQ(HudLines(sb, " health "), 0u) << "no health line without a bar";
    });
}

TEST(HUDCombo, CountsShowAndTimeOut) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        sb.Spawn("HUDCombo", {}, {.package = 999});
        ASSERT_TRUE(sb.Start());
        PlayerData::smfMaxTimeToHit = 2.0f;
        sb.Step();
        for (int i = 0; i < 5; ++i) {
            // Hits go to PlayerData's statics and no message is sent to the element, which has to
            // pick up the new count in its own step. The 0.1 s between hits stays far below the 2
            // s limit, so the combo is not broken.
            PlayerData::NewHit(1, 0);
            sb.Step(0.1f);
        }
        EXPECT_EQ(HudLines(sb, "combo 5"), 1u) << sb.TraceText();
        EXPECT_EQ(HudLines(sb, "combo timeout"), 0u);
        // 25 steps make 2.5 s without a hit, past the 2 s limit. The timeout must be written once
        // and not on each frame after it.
        for (int i = 0; i < 25; ++i) sb.Step(0.1f);
        EXPECT_EQ(HudLines(sb, "combo timeout"), 1u) << sb.TraceText();
    });
}

}  // namespace

namespace {

// Packs the boss bar's update record: current at byte 0, maximum at 4, all bits set at 8 and the
// trail's delay in seconds at 12. The last four bytes stay 0.
std::vector<uint8_t> BossRecord(uint32_t current, uint32_t maximum, float delay) {
    std::vector<uint8_t> b(20, 0);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(b.data(), &current, 4);
    std::memcpy(b.data() + 4, &maximum, 4);
    std::memcpy(b.data() + 8, &none, 4);
    std::memcpy(b.data() + 12, &delay, 4);
    return b;
}

TEST(HUDBossHealthBar, RiseSnapsFallWaitsMaximumZeroIsEmpty) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj bar = sb.Spawn("HUDBossHealthBar", {}, {.package = 999});
        ASSERT_TRUE(sb.Start());
        sb.Send(bar, kMsg_HUDAppear, {1});
        for (int i = 0; i < 12; ++i) sb.Step(0.1f);  // past its fade-in
        sb.Send(bar, kMsg_HUDValueUpdate, BossRecord(100, 100, 0.0f));
        sb.Step(0.1f);
        GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(bar), nullptr, nullptr, kGOType_Any);
        ASSERT_TRUE(obj != nullptr && obj->GetLogicInstance() != nullptr);
        // The cast is unchecked and holds because this handle came from spawning a
        // HUDBossHealthBar. Fill and trail are read from the object itself, as the trace line
        // checked below gives just the numbers of the record.
        const auto* element = static_cast<const HUDBossHealthBar*>(obj->GetLogicInstance()->GetLogicObj());
        sb.Send(bar, kMsg_HUDValueUpdate, BossRecord(50, 100, 0.5f));
        sb.Step(0.1f);
        EXPECT_EQ(HudLines(sb, "bossbar 50/100 shown"), 1u) << sb.TraceText();
        EXPECT_FLOAT_EQ(element->GetFill(), 0.5f);
        EXPECT_FLOAT_EQ(element->GetTrail(), 1.0f) << "a fall waits for the record's delay";
        // With the step above this makes 0.6 s since the fall, past the record's 0.5 s delay, so
        // the trail has come down to the fill.
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        EXPECT_FLOAT_EQ(element->GetTrail(), 0.5f);
        // This record also carries a delay of 0.5 s, but after a single 0.1 s step the trail is
        // already at 0.8: the delay applies to falls, not to rises.
        sb.Send(bar, kMsg_HUDValueUpdate, BossRecord(80, 100, 0.5f));
        sb.Step(0.1f);
        EXPECT_FLOAT_EQ(element->GetTrail(), 0.8f) << "a rise snaps";
        sb.Send(bar, kMsg_HUDValueUpdate, BossRecord(0, 0, 0.0f));
        // Three bytes cannot hold the record, so it must be ignored and the 0/0 from the message
        // before it has to stay.
        sb.Send(bar, kMsg_HUDValueUpdate, {1, 2, 3});
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        EXPECT_EQ(HudLines(sb, "bossbar 0/0 shown"), 1u) << "a maximum of 0 is an empty bar, a short record dropped";
    });
}

}  // namespace

namespace {

TEST(HUDSpecialAbility, HalvesFollowTheEnergyAtHalfAWidthASecond) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj gauge = sb.Spawn("HUDSpecialAbility", {}, {.package = 999});
        ASSERT_TRUE(sb.Start());
        UniverseManager::smuiControlledUniverse = 0;
        EnergyHelper* bars = SpecialAbilityManager::smMainAbilityEnergyHelper;
        // The gauge works on the two bars added together, 2000 in all, so filling one of them
        // gives a ratio of 0.5.
        bars[0].muiMaximum = 1000, bars[0].muiCurrent = 0;
        bars[1].muiMaximum = 1000, bars[1].muiCurrent = 0;
        sb.Send(gauge, kMsg_HUDAppear, {1});
        for (int i = 0; i < 12; ++i) sb.Step(0.1f);
        GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(gauge), nullptr, nullptr, kGOType_Any);
        ASSERT_TRUE(obj != nullptr && obj->GetLogicInstance() != nullptr);
        const auto* element = static_cast<const HUDSpecialAbility*>(obj->GetLogicInstance()->GetLogicObj());
        bars[0].muiCurrent = 1000;  // half the energy: the first half fills, at 0.5 a second
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        // Ten steps of 0.1 s at 0.5 per second give 0.5. The tolerance is just over the 0.05 of
        // one step, so it does not matter whether the first step already moves the gauge.
        EXPECT_NEAR(element->GetFirstHalf(), 0.5f, 0.051f);
        for (int i = 0; i < 12; ++i) sb.Step(0.1f);
        EXPECT_FLOAT_EQ(element->GetFirstHalf(), 1.0f);
        EXPECT_FALSE(element->IsAttackAvailable());
        // 1500 of 2000 is 0.75. One step moves a half by just 0.05, so the attack becoming
        // available at once shows that it follows the energy and not the drawn width.
        bars[1].muiCurrent = 500;  // three quarters: available
        sb.Step(0.1f);
        EXPECT_TRUE(element->IsAttackAvailable());
        // With a total of 0 the ratio would read as 0 and switch the attack off. The gauge must
        // instead keep its last state.
        bars[0].muiMaximum = 0, bars[1].muiMaximum = 0;  // no capacity: nothing moves
        sb.Step(0.1f);
        EXPECT_TRUE(element->IsAttackAvailable());
    });
}

}  // namespace
