// The 3150 hero's ghosts: the main ability's and special attack's rules as tables, and in the
// logic sandbox the decoy, the combat ghost's strike and the hero's main ability with training
// dummies beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150_CombatGhost.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Serves twice: as a bad input in the rule tables, and as LastAt's result when no trace line
// matched. A comparison with it is false, so EXPECT_NEAR on a missing position fails instead of
// passing by chance.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The flag word depends on the world's scale alone: 0x02 is set in each row and 0x08 joins it when
// the world runs below 1.0, giving 0x0A. The hero's 0.5 in the third slowed-or-not row leaves it
// at 0x02. Zero, negative and not-a-number scales come out as 0.0001, so a scale is never zero or
// less.
TEST(HeroGhostRules, SlowDownFloorsAndFlags) {
    struct Case {
        const char* name;
        float world, hero;
        float wantWorld, wantHero;
        uint32_t flags;
    };
    const Case cases[] = {
        {"slowed world", 0.3f, 1.0f, 0.3f, 1.0f, 0x0A},
        {"world at 1.0", 1.0f, 1.0f, 1.0f, 1.0f, 0x02},
        {"world above 1.0", 2.0f, 0.5f, 2.0f, 0.5f, 0x02},
        {"zero floored", 0.0f, 0.0f, 0.0001f, 0.0001f, 0x0A},
        {"not a number floored", kNaN, -1.0f, 0.0001f, 0.0001f, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ghost3150::SlowDown s = ghost3150::MainAbilitySlowDown(c.world, c.hero);
        EXPECT_FLOAT_EQ(s.fWorldScale, c.wantWorld);
        EXPECT_FLOAT_EQ(s.fHeroScale, c.wantHero);
        EXPECT_EQ(s.uiFlags, c.flags);
    }
}

// The four rows are the whole truth table. The copy is used when crawling or when 37 is not owned;
// re-attaching depends only on 37 not being owned, so crawling with 37 owned gives the copy
// without the re-attachment.
TEST(HeroGhostRules, DecoyChoiceByRewardAndCrawl) {
    struct Case {
        bool crawling, owned, copy, reattach;
    };
    const Case cases[] = {
        {false, false, true, true},   // 37 locked: the copy, back under the hero
        {true, false, true, true},    // crawling and locked
        {true, true, true, false},    // crawling: the copy, not re-attached
        {false, true, false, false},  // 37 owned, standing: the spawner's decoy
    };
    for (const Case& c : cases) {
        const ghost3150::DecoyChoice d = ghost3150::ChooseDecoy(c.crawling, c.owned);
        EXPECT_EQ(d.bUseCopy, c.copy) << c.crawling << c.owned;
        EXPECT_EQ(d.bReattach, c.reattach) << c.crawling << c.owned;
    }
}

// Each refusing row differs from an accepted one in a single condition. Being on the ground is not
// enough if the jumping flag is set as well, and 0x3FF sets the ten bits below 0x400 to show that
// none of them blocks the evade.
TEST(HeroGhostRules, EvadeOnlyOnTheGroundOutsideFinishers) {
    struct Case {
        const char* name;
        uint32_t flags, node, hitFlags;
        bool evade;
    };
    const Case cases[] = {
        {"ground", kPlayerStateFlag_OnGround, 0, 0, true},
        {"air", kPlayerStateFlag_InAir, 0, 0, false},
        {"jumping", kPlayerStateFlag_OnGround | kPlayerStateFlag_Jumping, 0, 0, false},
        {"node 117", kPlayerStateFlag_OnGround, 117, 0, false},
        {"finisher bit", kPlayerStateFlag_OnGround, 12, 0x400, false},
        {"other bits", kPlayerStateFlag_OnGround, 12, 0x3FF, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost3150::EvadesOnSwitchOn(c.flags, c.node, c.hitFlags), c.evade) << c.name;
}

// The exact comparisons with 0 and 1 are deliberate, since those ends need no rounding. The last
// two lines fix the side of the threshold: 650 of 1000 has reached it, 649 of 1000 has not, so a
// caller's comparison must count equality as reached.
TEST(HeroGhostRules, EnergyRatioNeverDividesByZero) {
    EXPECT_EQ(ghost3150::EnergyRatio(500, 0), 0.0f);  // no maximum
    EXPECT_EQ(ghost3150::EnergyRatio(0, 1000), 0.0f);
    EXPECT_EQ(ghost3150::EnergyRatio(1000, 1000), 1.0f);
    EXPECT_FLOAT_EQ(ghost3150::EnergyRatio(650, 1000), 0.65f);
    EXPECT_GE(ghost3150::EnergyRatio(650, 1000), ghost3150::skfPercentTimeBeforeEndMatAnim);
    EXPECT_LT(ghost3150::EnergyRatio(649, 1000), ghost3150::skfPercentTimeBeforeEndMatAnim);
}

TEST(HeroGhostRules, GhostCountAndWait) {
    // Pairs of node and expected number of ghosts. Nodes 78 to 81 do not rise in step with their
    // counts: 78 and 81 both send one, 79 two and 80 three.
    // StrikeNodesSendTheirGhostsAtLiveTargets checks 80 and 81 again with real ghosts.
    const uint32_t nodes[][2] = {{81, 1}, {78, 1}, {79, 2}, {80, 3}, {90, 3}, {40, 1}};
    for (const auto& n : nodes) EXPECT_EQ(ghost3150::GhostCount(n[0]), n[1]) << n[0];
    // The same 0.4 gives 1.35 with the flag and 0.7 without it, so the flag lengthens the wait by
    // 0.65.
    EXPECT_FLOAT_EQ(ghost3150::GhostStrikeWaitTime(0.4f, true), 1.35f);
    EXPECT_FLOAT_EQ(ghost3150::GhostStrikeWaitTime(0.4f, false), 0.7f);
}

// The end lies 1.5 beyond the target on the line from the start, so a target at 9 gives 10.5. For
// the diagonal, the way from (1, 1) to (4, 5) is (3, 4) with length 5; its unit direction (0.6,
// 0.8) times 1.5 adds 0.9 and 1.2.
TEST(HeroGhostRules, DashEndsPastTheTarget) {
    const BXVector3 end = ghost3150::DashEndPastTarget(BXVector3(0, 0, 0), BXVector3(0, 0, 9));
    EXPECT_NEAR(end.z, 10.5f, 1e-5f);
    const BXVector3 diag = ghost3150::DashEndPastTarget(BXVector3(1, 0, 1), BXVector3(4, 0, 5));
    EXPECT_NEAR(diag.x, 4.0f + 0.9f, 1e-5f);
    EXPECT_NEAR(diag.z, 5.0f + 1.2f, 1e-5f);
    // A target on the start has no direction: the dash ends on it.
    const BXVector3 same = ghost3150::DashEndPastTarget(BXVector3(2, 0, 2), BXVector3(2, 0, 2));
    EXPECT_FLOAT_EQ(same.x, 2.0f);
    // Progress is elapsed time over duration, capped at 1: 0.2 / 0.4 is 0.5, while 1.0 / 0.4 would
    // be 2.5 and becomes 1.
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(0.2f, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(1.0f, 0.4f), 1.0f);
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(0.1f, 0.0f), 1.0f);  // no duration: done
}

TEST(HeroGhostRules, TeleportMirrorsThroughTheTarget) {
    // Hero at the origin, target 3 m ahead and 1 m higher: the far side at the hero's height,
    // facing back at the target.
    const ghost3150::Teleport t = ghost3150::MirrorThroughTarget(BXVector3(0, 1, 3), BXVector3(0, 0, 0), BXVector3(0, 0, 0));
    EXPECT_NEAR(t.vPos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.vPos.y, 0.0f, 1e-5f);
    // Mirroring doubles the horizontal way to the target: 3 ahead becomes 6. Height is left out of
    // it, otherwise the target's 1 would have become 2 in the check above.
    EXPECT_NEAR(t.vPos.z, 6.0f, 1e-5f);
    EXPECT_NEAR(t.vFacing.z, -1.0f, 1e-5f);
    // The controlled player on the target: no direction, facing (0, 0, 1).
    const ghost3150::Teleport on = ghost3150::MirrorThroughTarget(BXVector3(2, 0, 2), BXVector3(0, 0, 0), BXVector3(2, 0, 2));
    EXPECT_FLOAT_EQ(on.vFacing.z, 1.0f);
    // Normalising a zero-length direction would divide zero by zero, and the result would spread
    // into the position. This check would catch that even if the facing had its fallback.
    EXPECT_TRUE(std::isfinite(on.vPos.x));
}

// The third argument is the move's own force, and it comes back whenever there is no teleport or
// the second argument is zero or not a number. Only the last case, a teleport with a usable value,
// replaces it: 4 instead of 2.
TEST(HeroGhostRules, SpecialHitForceKeepsTheMovesOwn) {
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(false, 7.0f, 2.0f), 2.0f);  // no teleport: no distance
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, 0.0f, 2.0f), 2.0f);   // f = 0: no division
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, kNaN, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, 4.0f, 2.0f), 4.0f);
}

// Results are cut towards zero (1.5 x 3 is 4.5 and gives 4) and kept between 0 and the largest
// int32. Limits must be applied before the conversion, because converting a float outside the
// integer's range is undefined in C++. Infinity counts as unusable and gives 0, while the finite
// 1.0e30 is merely too large and gives the maximum. Factor 1.0 skips the scaling, which is why -5
// survives there but not with 2.0.
TEST(HeroGhostRules, DamageScalingStaysInRange) {
    struct Case {
        float factor;
        int32_t amount, want;
    };
    const Case cases[] = {
        {1.0f, 3, 3},   {1.5f, 3, 4},   {-2.0f, 10, 0}, {kNaN, 10, 0},
        {std::numeric_limits<float>::infinity(), 10, 0}, {1.0e30f, 10, std::numeric_limits<int32_t>::max()},
        {1.0f, -5, -5},  // factor 1.0 passes the hit unchanged
        {2.0f, -5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost3150::ScaleDamage(c.factor, c.amount), c.want) << c.factor << " x " << c.amount;
}

// The tables do not count alike: combat nodes are indexed from 1 (1 gives 17, 3 gives 19),
// required rewards from 0. Outside the range both return 0. For collisions the index matters as
// much as the id: the same id matches at 2 but not at 1, and index 0 matches nothing, not even the
// table's first entry.
TEST(HeroGhostRules, IterativeTablesOutsideTheirRange) {
    EXPECT_EQ(ghost3150::IterativeCombatNode(0), 0u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(1), 17u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(3), 19u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(4), 0u);
    EXPECT_EQ(ghost3150::IterativeRequiredReward(0), 19u);
    EXPECT_EQ(ghost3150::IterativeRequiredReward(3), 0u);
    EXPECT_TRUE(ghost3150::IsIterativeCollision(2, 0x0C4F523Bu));
    EXPECT_FALSE(ghost3150::IsIterativeCollision(1, 0x0C4F523Bu));
    EXPECT_FALSE(ghost3150::IsIterativeCollision(0, ghost3150::skuiCols[0]));
}

TEST(HeroGhostRules, RopeSlotsFullLeaveNoRoom) {
    uint32_t slots[8];
    // A slot is free only when it holds 0xFFFFFFFF, so any other value will do to fill the array.
    // With slot 5 alone released below, the search must step over five taken slots to return 5,
    // and -1 is its answer for none.
    for (uint32_t& s : slots) s = 0x100u;
    EXPECT_EQ(ghost3150::FirstFreeSlot(slots, 8), -1);  // eight ropes: the entry is dropped
    slots[5] = 0xFFFFFFFFu;
    EXPECT_EQ(ghost3150::FirstFreeSlot(slots, 8), 5);
    EXPECT_TRUE(ghost3150::IsHeavyClass(17));
    EXPECT_FALSE(ghost3150::IsHeavyClass(1));
}

// Free fall takes precedence over being in the air and gives -1, meaning no pose.
// DecoyStaysHiddenWhileTheHeroFallsFreely shows the effect of that in the sandbox.
TEST(HeroGhostRules, DecoyPoseAndPayloads) {
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_FreeFall | kPlayerStateFlag_InAir), -1);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_Jumping), 2);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_Crawling), 1);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_OnGround), 0);
    // Layout of the strike payload: the flag in byte 0, three unused bytes, then the target's
    // handle in bytes 4 to 7 with the low byte first, so 0x34, 0x12 reads as 0x1234. The sandbox
    // tests below build the same eight bytes.
    const uint8_t strike[8] = {1, 0, 0, 0, 0x34, 0x12, 0, 0};
    uint8_t flag = 0;
    uint32_t target = 0;
    EXPECT_FALSE(ghost3150::ReadGhostStrike(strike, 7, &flag, &target));  // short payload refused
    ASSERT_TRUE(ghost3150::ReadGhostStrike(strike, 8, &flag, &target));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(target, 0x1234u);
    // A self-relative offset outside its block skips the record.
    uint8_t block[32] = {};
    // An offset counts from its own position. The 4 stored at 8 leads to 12, which leaves exactly
    // the 20 bytes asked for in the 32-byte block; the 30 stored at 12 would lead to 42, past the
    // end.
    const uint16_t inside = 4, outside = 30;
    std::memcpy(block + 8, &inside, 2);
    std::memcpy(block + 12, &outside, 2);
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 8, 20), 12);
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 12, 20), -1);
    // At 31 the two-byte offset itself would run over the end of the block, so it must be refused
    // before it is read.
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 31, 4), -1);
}

TEST(HeroGhostRules, CombatGhostFlagWord) {
    using G = VK3150_CombatGhost;
    struct Case {
        uint32_t state;
        float d;
        uint32_t word;
    };
    // Attack and an unknown state give no flags. Inactive and Idle count as grounded whatever the
    // distance, even 5, and Fall has a fixed word. The last three rows go by the distance against
    // the limits 0.25 and 1.0 passed below: 0.1 is on the ground, 0.5 near it and 2.0 in the air.
    const Case cases[] = {
        {G::kState_Attack, 0, 0},
        {0xFFFF, 0, 0},
        {G::kState_Inactive, 5, kPlayerStateFlag_OnGround},
        {G::kState_Idle, 0, kPlayerStateFlag_OnGround},
        {G::kState_Fall, 0, 0x1004},
        {G::kState_SpecialAttack, 0.1f, kPlayerStateFlag_OnGround},
        {G::kState_Combo, 0.5f, kPlayerStateFlag_NearGround},
        {G::kState_ComboOutro, 2.0f, kPlayerStateFlag_InAir},
    };
    for (const Case& c : cases) EXPECT_EQ(G::StateFlags(c.state, c.d, 0.25f, 1.0f), c.word) << c.state;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// In the sandbox

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace {

// Copies the object's memory as it stands, padding and byte order included, so it suits only plain
// data whose layout matches what the receiver reads. The caller must make sure that n bytes are
// readable at p.
std::vector<uint8_t> GhBytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Builds the hit in its wire form, as a message payload carries it, rather than as the in-memory
// struct. Fields not set here keep HitData's own defaults.
std::vector<uint8_t> GhHit(GameObjHandle attacker) {
    HitData h;
    h.uiType = 0;
    h.iDamage = 5;
    h.hAttacker = attacker;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    return GhBytes(wire, sizeof wire);
}

// A hero on a floor, dummies at the given places (facing -Z), a decoy and a combat ghost.
struct GhostRun {
    // Must stay ahead of the sandbox: members are built in the order they are declared, and the
    // sandbox takes this directory's path. Destruction runs the other way, so the sandbox is gone
    // before its directory.
    testsupport::TestTempDir dir{"heroghost"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, decoy, ghost;
    std::vector<sandbox::Obj> dummies;
    // Spawns everything, steps once, and only then uses handles to register the hero and to place
    // the dummies. Places beyond the fourth are ignored because there are only four names. By
    // default there are no dummies; a test that needs the hero to find its decoy template passes
    // that template's name.
    explicit GhostRun(std::vector<BUVector3> places = {}, const char* decoyName = "Decoy") {
        const float floorLo[3] = {-20.0f, -1.0f, -20.0f}, floorHi[3] = {20.0f, 0.0f, 30.0f};
        sb.World().AddWall(floorLo, floorHi);
        const char* names[] = {"DummyA", "DummyB", "DummyC", "DummyL"};
        for (size_t i = 0; i < places.size() && i < 4; ++i) {
            tools::ParamBlockBuilder d(20);
            // This is the dummy's starting health: the strike test sees 90 left after a hit of 10.
            d.U32(12, 100);
            d.U32(16, 1);
            // Dummies take packages 3 to 6, which keeps them clear of 7, 8 and 10 used below and
            // of 11, which a test adds for its own object.
            dummies.push_back(sb.Spawn("DemoCombatDummy", d.Bytes(), {.package = uint32_t(3 + i), .name = names[i]}));
        }
        decoy = sb.Spawn("VK3150Ghost", {}, {.package = 7, .name = decoyName});
        ghost = sb.Spawn("VK3150_CombatGhost", {}, {.package = 8, .name = "GhostA"});
        hero = sb.Spawn("VK3150", {}, {.package = 10});
        sb.Step();
        // The controlled universe must match the one the hero is registered under on the next
        // line, both 0 here.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // Goes by the dummies actually spawned, not by the places given, so the index stays within
        // both lists when more than four places were passed.
        for (size_t i = 0; i < dummies.size(); ++i) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f);
            gpAPIGameObj->SetPos(sb.Handle(dummies[i]), nullptr, &up, &back, &places[i]);
        }
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        Steps(3);
    }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
    // Delivers one message inside its own frame and steps once, so its effects are in the trace on
    // return. A strike costs a second step before that, for the activation. Messages that must
    // arrive in the same frame have to be sent through the sandbox directly, as the cooldown test
    // does.
    void Send(sandbox::Obj o, uint32_t message, std::vector<uint8_t> payload = {}) {
        // An inactive object gets no message: the hero wakes its ghost before the strike.
        if (message == kMsg_GhostStrike) {
            sb.BeginFrame();
            gpAPIGameObj->Activate(sb.Handle(o), nullptr, 1);
            sb.Step();
        }
        sb.BeginFrame();
        sb.Send(o, message, std::move(payload));
        sb.Step();
    }
    // The trace keeps growing through a run, so counts are totals since the start: tests either
    // expect the running total or compare with a count taken earlier. Matching is by part of a
    // line, so a shorter text also counts the longer lines that contain it.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    // The last "at x y z" of a line containing `part`.
    BUVector3 LastAt(const std::string& part) const {
        BUVector3 p(kNaN, kNaN, kNaN);
        for (const std::string& l : sb.Trace()) {
            if (l.find(part) == std::string::npos) continue;
            const size_t at = l.find(" at ");
            if (at != std::string::npos) std::sscanf(l.c_str() + at + 4, "%f %f %f", &p.x, &p.y, &p.z);
        }
        return p;
    }
};

TEST(HeroGhostSandbox, DecoyCountsEveryHitButReactsOncePerCooldown) {
    // The child process keeps the statics that the run changes, such as the ghost counter and the
    // controlled universe, away from the other tests.
    test::RunInChildProcess([] {
        GhostRun r;
        r.Send(r.decoy, kMsg_DecoyStart);
        ASSERT_EQ(r.Lines("VK3150Ghost Decoy state 0 at"), 1u) << r.sb.TraceText();
        const uint32_t before = GameManager::smuiAvoidedAttackWithGhostCount;
        r.sb.BeginFrame();
        // All three hits fall in one frame, well inside the cooldown. The counter must rise by
        // three while the trace shows a single change to state 4, so counting must come before the
        // cooldown check.
        for (int i = 0; i < 3; ++i) r.sb.Send(r.decoy, kMsg_HitData, GhHit(r.sb.Handle(r.hero)));
        r.sb.Step();
        EXPECT_EQ(GameManager::smuiAvoidedAttackWithGhostCount, before + 3);
        EXPECT_EQ(r.Lines("VK3150Ghost Decoy state 4 at"), 1u) << r.sb.TraceText();
        // After the cooldown it reacts again.
        r.Steps(8);
        r.Send(r.decoy, kMsg_HitData, GhHit(r.sb.Handle(r.hero)));
        EXPECT_EQ(r.Lines("VK3150Ghost Decoy state 4 at"), 2u) << r.sb.TraceText();
    });
}

TEST(HeroGhostSandbox, DecoyStaysHiddenWhileTheHeroFallsFreely) {
    test::RunInChildProcess([] {
        GhostRun r;
        uint8_t freefall[12] = {};
        // The state sits in the first four bytes of the 12-byte payload and the rest stays zero.
        // It must be sent before the decoy's start, as the start is when the pose is chosen from
        // the hero's flags.
        const uint32_t state = 85;
        std::memcpy(freefall, &state, 4);
        r.Send(r.hero, kMsg_DemoHeroVKSetState, GhBytes(freefall, sizeof freefall));
        r.Send(r.decoy, kMsg_DecoyStart);
        EXPECT_EQ(r.Lines("VK3150Ghost Decoy state"), 0u) << r.sb.TraceText();
    });
}

TEST(HeroGhostSandbox, DecoyForwardsOnlyWithAnOwner) {
    test::RunInChildProcess([] {
        GhostRun r;
        // An arbitrary id with no meaning for the decoy. The first send comes before any owner is
        // set and must leave no trace; the same id after the owner's handle has arrived must be
        // passed on.
        const uint32_t someEvent = 0x12345678u;
        r.Send(r.decoy, someEvent);
        EXPECT_EQ(r.Lines("kMsg_ForwardAnimEvent"), 0u);
        const GameObjHandle owner = r.sb.Handle(r.hero);
        r.Send(r.decoy, kMsg_SetDecoyOwner, GhBytes(&owner, 4));
        r.Send(r.decoy, someEvent);
        EXPECT_GE(r.Lines("kMsg_ForwardAnimEvent"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroGhostSandbox, StrikeDashesPastItsTargetAndHitsIt) {
    test::RunInChildProcess([] {
        GhostRun r({BUVector3(0.0f, 0.0f, 9.0f)});
        uint8_t strike[8] = {1, 0, 0, 0};
        const GameObjHandle target = r.sb.Handle(r.dummies[0]);
        std::memcpy(strike + 4, &target, 4);
        r.Send(r.ghost, kMsg_GhostStrike, GhBytes(strike, sizeof strike));
        // Gives the dash time to finish. The ghost then returns to state 2, the same state a
        // strike with flag 0 leads to in the next test.
        r.Steps(20);
        EXPECT_EQ(r.Lines("VK3150_CombatGhost GhostA strike DummyA"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 7 -> 2"), 1u) << r.sb.TraceText();
        const BUVector3 end = r.LastAt("VK3150_CombatGhost GhostA at");
        EXPECT_NEAR(end.x, 0.0f, 0.3f);
        // The dash rule's numbers again, 9 + 1.5, with a wider tolerance because the ghost moves
        // in steps. Ending beyond the dummy also shows that it was not stopped by it.
        EXPECT_NEAR(end.z, 10.5f, 0.3f);
        EXPECT_EQ(r.Lines("dummy DummyA hit node 0 damage 10 health 90"), 1u) << r.sb.TraceText();
        // The hero's window ends: the ghost goes.
        r.Send(r.ghost, kMsg_Activate, {0});
        EXPECT_EQ(r.Lines("VK3150_CombatGhost GhostA inactive"), 2u) << r.sb.TraceText();  // Init's and this one
    });
}

TEST(HeroGhostSandbox, StrikeWithoutTargetOrFlag) {
    test::RunInChildProcess([] {
        GhostRun r;
        // Initialisation already writes an inactive line, so the checks below count from here.
        const uint32_t initLines = r.Lines("VK3150_CombatGhost GhostA inactive");
        uint8_t idle[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        r.Send(r.ghost, kMsg_GhostStrike, GhBytes(idle, sizeof idle));
        EXPECT_EQ(r.Lines("VK3150_CombatGhost GhostA inactive"), initLines);  // flag 0: active and idle
        EXPECT_EQ(r.Lines("VK3150_CombatGhost GhostA state 1 -> 2"), 1u) << r.sb.TraceText();
        // The flag asks for a strike but the handle is the invalid one, so the ghost has nobody to
        // go for and switches itself off. That adds exactly one inactive line, unlike flag 0,
        // which leaves it active.
        uint8_t none[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        r.Send(r.ghost, kMsg_GhostStrike, GhBytes(none, sizeof none));
        EXPECT_EQ(r.Lines("VK3150_CombatGhost GhostA inactive"), initLines + 1) << r.sb.TraceText();
        // A posted payload shorter than 8 bytes is refused.
        r.sb.BeginFrame();
        // The previous strike left the ghost inactive, and Post does not go through the helper
        // that wakes it. Without this the message would never arrive and the length check would go
        // untested.
        gpAPIGameObj->Activate(r.sb.Handle(r.ghost), nullptr, 1);
        r.sb.Step();
        r.sb.BeginFrame();
        r.sb.Post(r.ghost, 0, kMsg_GhostStrike, GhBytes(none, 7));
        r.Steps(2);
        // Still the one line from the full-length payloads: the seven bytes added none.
        EXPECT_EQ(r.Lines("GhostA strike"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroGhostSandbox, DummyGoesForItsAggressorAndHitsIt) {
    test::RunInChildProcess([] {
        GhostRun r({BUVector3(0.0f, 0.0f, 3.0f)});
        r.Send(r.decoy, kMsg_DecoyStart);
        // Mirrors the message's 12 bytes. The padding is spelled out and zeroed, since GhBytes
        // copies it along with the fields.
        struct {
            uint32_t object, bone;
            uint8_t back, pad[3];
        } aggressor{r.sb.Handle(r.decoy), 0, 0, {0, 0, 0}};
        r.Send(r.dummies[0], kMsg_SetAggressor, GhBytes(&aggressor, sizeof aggressor));
        EXPECT_EQ(r.Lines("dummy DummyA aggressor Decoy"), 1u) << r.sb.TraceText();
        const uint32_t before = GameManager::smuiAvoidedAttackWithGhostCount;
        // Long enough for the dummy to cover the 3 m and hit. How many blows fit in is left open,
        // hence the lower bounds below.
        r.Steps(60);
        EXPECT_GE(GameManager::smuiAvoidedAttackWithGhostCount, before + 1) << r.sb.TraceText();
        EXPECT_GE(r.Lines("VK3150Ghost Decoy avoided"), 1u);
        const float pulled[3] = {1.0f, 0.0f, 2.0f};
        r.Send(r.dummies[0], kMsg_PullToPoint, GhBytes(pulled, sizeof pulled));
        EXPECT_EQ(r.Lines("dummy DummyA pulled to 1.00 0.00 2.00"), 1u) << r.sb.TraceText();
    });
}

}  // namespace

namespace {

TEST(HeroGhostSandbox, MainAbilityAimsTheEnemiesAtTheDecoyUntilARespawn) {
    test::RunInChildProcess([] {
        GhostRun r({BUVector3(0.0f, 0.0f, 9.0f), BUVector3(-3.0f, 0.0f, 11.0f)});
        const sandbox::Obj slow = r.sb.Spawn("TimeScaleManager", {}, {.package = 11, .name = "TimeScale"});
        // The time scale manager must be running before the ability starts, or the request checked
        // below would have no one to keep it.
        r.Steps(2);
        ASSERT_TRUE(slow.Valid());
        const uint32_t type = 0;
        r.Send(r.hero, kMsg_SpecialAbilityStarted, GhBytes(&type, 4));
        ASSERT_EQ(r.Lines("main ability on decoy"), 1u) << r.sb.TraceText();
        // The world's slow-down (the hero's block gives no scales here: 1.0, flags 0x02).
        r.Steps(1);
        // Asserted, not merely expected, because the next line reads the first entry and an empty
        // list would have none.
        ASSERT_EQ(TimeScaleManager::smTimeScaleRequestList.uiCount, 1u) << r.sb.TraceText();
        const TimeScaleRequestData& q = TimeScaleManager::smTimeScaleRequestList.pData[0];
        EXPECT_EQ(q.hIdentifier, 0xF1337133u);
        EXPECT_FLOAT_EQ(q.fScale, 1.0f);
        EXPECT_EQ(q.uiFlags, 0x02u);
        EXPECT_FLOAT_EQ(q.fHold, 2.0f);
        EXPECT_EQ(q.bAffectHero, 1);
        EXPECT_EQ(r.Lines("dummy DummyA aggressor"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyB aggressor"), 1u);
        // Asked by the enemies: the decoy stands in, and is the one to aim at.
        const GameObjHandle hero = r.sb.Handle(r.hero);
        // Starts from 0xAA so that a query nobody answers differs from both 0 and 1. The hero
        // writes its answer through the pointer during the call, so no step is needed.
        auto standsIn = [&] {
            uint8_t on = 0xAA;
            gpAPILogic->SendMessage(hero, nullptr, kMsg_HeroAbilityQuery, &on);
            return on;
        };
        auto aimAt = [&] {
            GameObjHandle at = kInvalidGameObjHandle;
            gpAPILogic->SendMessage(hero, nullptr, kMsg_SpawnedFromSpawner, &at);
            return at;
        };
        EXPECT_EQ(standsIn(), 1);
        EXPECT_NE(aimAt(), hero);
        // On twice: no second effect.
        r.Send(r.hero, kMsg_SpecialAbilityStarted, GhBytes(&type, 4));
        EXPECT_EQ(r.Lines("main ability on decoy"), 1u);
        // Death and respawn: the ability goes off and the enemies are sent back to the hero.
        r.Send(r.hero, kMsg_Respawn);
        EXPECT_EQ(r.Lines("main ability off decoy"), 1u) << r.sb.TraceText();
        // The full text with the hero's name tells this line from the earlier one that aimed the
        // dummy at the decoy.
        EXPECT_EQ(r.Lines("dummy DummyA aggressor VK3150"), 1u) << r.sb.TraceText();
        EXPECT_EQ(standsIn(), 0);
        EXPECT_EQ(aimAt(), hero);
    });
}

}  // namespace

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"

namespace {

// The hero with three combat ghosts (copies of the template it finds by name) and a target
// manager that knows the dummies.
struct StrikeRun {
    testsupport::TestTempDir dir{"heroghoststrike"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    std::vector<sandbox::Obj> dummies;
    StrikeRun() {
        const float floorLo[3] = {-20.0f, -1.0f, -20.0f}, floorHi[3] = {20.0f, -0.2f, 30.0f};  // below the targets' line of sight
        sb.World().AddWall(floorLo, floorHi);
        sb.Spawn("TargetManager", {}, {.package = 2, .name = "Targets"});
        const char* names[] = {"DummyA", "DummyB", "DummyC"};
        // DummyA is nearest at 9 m. The other two stand on either side, both about 11.4 m away
        // (the root of 3 x 3 + 11 x 11), so the ghosts get three separate targets.
        const BUVector3 places[] = {BUVector3(0.0f, 0.0f, 9.0f), BUVector3(-3.0f, 0.0f, 11.0f), BUVector3(3.0f, 0.0f, 11.0f)};
        for (uint32_t i = 0; i < 3; ++i) {
            tools::ParamBlockBuilder d(20);
            d.U32(12, 100);
            d.U32(16, 1);
            dummies.push_back(sb.Spawn("DemoCombatDummy", d.Bytes(), {.package = 3 + i, .name = names[i]}));
        }
        sb.Spawn("VK3150_CombatGhost", {}, {.package = 8, .name = "0x13F9F21F"});
        hero = sb.Spawn("VK3150", {}, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        for (uint32_t i = 0; i < 3; ++i) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f);
            gpAPIGameObj->SetPos(sb.Handle(dummies[i]), nullptr, &up, &back, &places[i]);
        }
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        for (int i = 0; i < 3; ++i) sb.Step();
    }
    // Looks the hero's logic object up by handle on each call. Nothing is checked on the way, so
    // the hero must already exist, and the cast holds only because the object was spawned as a
    // VK3150.
    VK3150& H() {
        GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(hero), nullptr, nullptr, kGOType_Any);
        return *static_cast<VK3150*>(obj->GetLogicInstance()->GetLogicObj());
    }
    // Calls the hero directly instead of sending a message, and so opens the frame itself. Only
    // the node is set; the rest of the move keeps its defaults. The three steps run whether or not
    // the strike started, giving the ghosts time to write their strike lines.
    bool Launch(uint32_t node) {
        ComboData move;
        move.uiNode = node;
        sb.BeginFrame();
        const bool started = H().TriggerSpecialAttackGhostCancelData(move);
        for (int i = 0; i < 3; ++i) sb.Step();
        return started;
    }
    // A blow of 1000 on dummy i.
    void Kill(size_t i) {
        HitData kill;
        kill.iDamage = 1000;
        uint8_t wire[HitData::kWireSize];
        kill.ToBytes(wire);
        sb.BeginFrame();
        sb.Send(dummies[i], kMsg_HitData, GhBytes(wire, sizeof wire));
        sb.Step();
    }
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(HeroGhostSandbox, StrikeNodesSendTheirGhostsAtLiveTargets) {
    test::RunInChildProcess([] {
        StrikeRun r;
        // The third ghost exists only if the copies were made, so this stops the test early when
        // the template was not found by its name.
        ASSERT_NE(r.H().CombatGhost(2), kInvalidGameObjHandle) << r.sb.TraceText();
        ASSERT_TRUE(r.Launch(80)) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("ghost strike node 80 ghosts 3"), 1u) << r.sb.TraceText();
        for (const char* d : {"strike DummyA", "strike DummyB", "strike DummyC"}) EXPECT_EQ(r.Lines(d), 1u) << d;
        // The window's end: each of the three goes Inactive (its own switch-off, not only the
        // engine's deactivation).
        const size_t inactive = r.Lines("VK3150_CombatGhost none inactive");
        r.sb.BeginFrame();
        r.H().DisableSpecialAttackGhostCancelData();
        for (int i = 0; i < 2; ++i) r.sb.Step();
        EXPECT_EQ(r.Lines("VK3150_CombatGhost none inactive"), inactive + 3) << r.sb.TraceText();
        for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(gpAPIGameObj->IsActive(r.H().CombatGhost(i), nullptr)) << i;
        // Node 81: one ghost.
        ASSERT_TRUE(r.Launch(81));
        EXPECT_EQ(r.Lines("ghost strike node 81 ghosts 1"), 1u) << r.sb.TraceText();
        r.H().DisableSpecialAttackGhostCancelData();
        // A dead second target gets no ghost; the first still does.
        r.Kill(1);
        ASSERT_TRUE(r.Launch(80));
        EXPECT_EQ(r.Lines("ghost strike node 80 ghosts 2"), 1u) << r.sb.TraceText();
        // The total has not moved since the first launch, so the dead dummy was not struck again.
        EXPECT_EQ(r.Lines("strike DummyB"), 1u);
    });
}

// Outside the combat states the strike's searches still go from the hero. Turned away from
// the dummies (the facing search finds none) with DummyA left out by the last search of another
// kind, the combat type's own search finds all three; and a combat target kept from an earlier
// fight that has died since gets no ghost although the found target is within the move's reach.
TEST(HeroGhostSandbox, StrikeSearchesOutsideTheCombatStates) {
    test::RunInChildProcess([] {
        StrikeRun r;
        const GameObjHandle hero = r.sb.Handle(r.hero);
        const BUVector3 up(0.0f, 1.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f), away(0.0f, 0.0f, -1.0f), origin(0.0f, 0.0f, 0.0f);
        ComboData move;
        move.uiNode = 80;
        r.sb.BeginFrame();
        gpAPIGameObj->SetPos(hero, nullptr, &up, &away, &origin);
        // A global setting left over from another search, set up here by hand: a strike that
        // reused it without setting its own would miss DummyA and send only two ghosts.
        TargetManager::GetGlobalParams().hExcluded = r.sb.Handle(r.dummies[0]);
        bool started = false;
        r.sb.WithLogic<VK3150>(r.hero, [&](VK3150& h) { started = h.TriggerSpecialAttackGhostCancelData(move); });
        ASSERT_TRUE(started) << r.sb.TraceText();
        for (int i = 0; i < 3; ++i) r.sb.Step();
        EXPECT_EQ(r.Lines("ghost strike node 80 ghosts 3"), 1u) << r.sb.TraceText();
        for (const char* d : {"strike DummyA", "strike DummyB", "strike DummyC"}) EXPECT_EQ(r.Lines(d), 1u) << d;
        r.H().DisableSpecialAttackGhostCancelData();
        // DummyC behind the hero becomes its combat target, then dies.
        const BUVector3 behind(0.0f, 0.0f, -6.0f);
        r.sb.BeginFrame();
        gpAPIGameObj->SetPos(r.sb.Handle(r.dummies[2]), nullptr, &up, &ahead, &behind);
        r.sb.Step();
        r.sb.BeginFrame();
        // The range 5.5 to 6.5 takes in DummyC at 6 m and shuts out the other two, at 9 m and
        // more. The hero still faces -Z, so DummyC is ahead of it now and comes to be behind only
        // after the turn further down.
        r.sb.WithLogic<VK3150>(r.hero, [](VK3150& h) { h.AcquireNewCombatTarget(0, 5.5f, 6.5f, 0, 1); });
        r.sb.Step();
        ASSERT_EQ(r.H().GetCombatTarget(), r.sb.Handle(r.dummies[2])) << r.sb.TraceText();
        r.Kill(2);
        CombatMoveArgs reach;
        reach.fMaxDistance = 30.0f;
        // The move only points at these arguments, so they must outlive the call below. The reach
        // of 30 covers every dummy, which means distance cannot be the reason why DummyC is left
        // out.
        move.pMove = &reach;
        r.sb.BeginFrame();
        gpAPIGameObj->SetPos(hero, nullptr, &up, &ahead, &origin);
        r.sb.WithLogic<VK3150>(r.hero, [&](VK3150& h) { started = h.TriggerSpecialAttackGhostCancelData(move); });
        ASSERT_TRUE(started) << r.sb.TraceText();
        for (int i = 0; i < 3; ++i) r.sb.Step();
        // One strike is left from the first launch, so the dead combat target got no ghost. DummyA
        // rises to two, which shows that the second launch did find its living target.
        EXPECT_EQ(r.Lines("strike DummyC"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("strike DummyA"), 2u) << r.sb.TraceText();
    });
}

}  // namespace

namespace {

// The same lookup as StrikeRun::H, for runs built on GhostRun. The hero must be alive, and the
// reference must not be kept beyond its life.
VK3150& GhHero(sandbox::LogicSandbox& sb, sandbox::Obj hero) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(hero), nullptr, nullptr, kGOType_Any);
    return *static_cast<VK3150*>(obj->GetLogicInstance()->GetLogicObj());
}

TEST(HeroGhostSandbox, BusyDecoyKeepsTheAbilityOnUntilItsGrabEnds) {
    test::RunInChildProcess([] {
        GhostRun r({}, "0x184335AC");  // the hero's decoy template: the hero uses its copy
        const uint32_t type = 0;
        r.Send(r.hero, kMsg_SpecialAbilityStarted, GhBytes(&type, 4));
        VK3150& h = GhHero(r.sb, r.hero);
        ASSERT_TRUE(h.DecoyOn()) << r.sb.TraceText();
        const GameObjHandle decoy = h.DecoyInUse();
        ASSERT_NE(decoy, kInvalidGameObjHandle);
        // Confirms that the hero uses its own copy: the grab below has to go to the decoy in use,
        // not to the template that GhostRun spawned.
        ASSERT_NE(decoy, r.sb.Handle(r.decoy));
        // A grabbing enemy holds the decoy: the manager's stop is refused.
        uint32_t grab[6] = {0, 1, 0, 0, 0, 0};
        r.sb.BeginFrame();
        gpAPILogic->SendMessage(decoy, nullptr, kMsg_ExternalControl, grab);
        r.sb.Step();
        const uint8_t notEmpty = 0;
        r.Send(r.hero, kMsg_SpecialAbilityChanged, GhBytes(&notEmpty, 1));
        EXPECT_TRUE(h.DecoyOn());
        EXPECT_EQ(r.Lines("main ability off"), 0u);
        // The grab ends: the decoy reports back and the ability goes off.
        grab[1] = 0;
        r.sb.BeginFrame();
        gpAPILogic->SendMessage(decoy, nullptr, kMsg_ExternalControl, grab);
        r.sb.Step();
        // No second stop is sent: the refused one is carried out once the decoy is free, and the
        // ability goes off exactly once.
        EXPECT_FALSE(h.DecoyOn()) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("main ability off"), 1u);
    });
}

}  // namespace
