// The creatures and their projectiles on the logic sandbox: the hatchling's order rows and grab
// answer, the web strike's end on a perch, the once-a-second explosion latch, the laser blocked
// for life, the mutation's end and successor, the grenade's fuse from a wall and its sphere-cast
// hits, and the egg's generation and landing effects over three bounces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreatureMother.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyEgg.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyGrenade.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace creaturesandbox {

// Runs `fn` as the object's own logic, with its class.
template <class T, class F>
void As(sandbox::LogicSandbox& sb, sandbox::Obj o, F fn) {
    // A false return from WithLogic fails the test and ends this helper alone, since a gtest
    // ASSERT returns from the function it stands in. The calling test goes on, so any variable
    // that `fn` was to fill keeps its initial value.
    ASSERT_TRUE(sb.WithLogic<T>(o, fn));
}

// Counts trace lines, not occurrences: a line that holds `part` twice adds one. The match is a
// plain substring search, so a short `part` can take in several kinds of line, as "mutat" may in
// the spawner test.
size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Every effect slot is written as 0xFFFFFFFF, the value the reader also gives for effects that a
// short block does not reach. The mutation spawner defaults to the same value, which makes the
// mutation report "none" as its successor.
std::vector<uint8_t> CreatureBlock(uint32_t enemyClass, uint32_t mutationSpawner = 0xFFFFFFFFu) {
    tools::ParamBlockBuilder b(EnemyCreatureParams::kSize);
    b.U32(16, enemyClass);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    b.U32(EnemyCreatureParams::kOffMutationSpawner, mutationSpawner);
    for (uint32_t i = 0; i < EnemyCreatureParams::kFX_Count; ++i) b.U32(EnemyCreatureParams::kOffFX + 4 * i, 0xFFFFFFFFu);
    return b.Bytes();
}

// One creature run-time copy of a class with the hero registered.
struct CreatureRun {
    // The order of these members matters. `sb` is built from dir.Path(), so `dir` must be declared
    // first; destruction runs in reverse, so the sandbox is gone before its directory object is.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj creature, hero;
    // Both helpers and the creature are spawned before Start. One step then runs with the hero
    // registered, so a test body begins with a creature that has already been updated once.
    CreatureRun(const char* name, uint32_t enemyClass, uint32_t mutationSpawner = 0xFFFFFFFFu) : dir(name), sb(dir.Path()) {
        creature = sb.Spawn("EnemyCreature", CreatureBlock(enemyClass, mutationSpawner), {.package = 2, .name = "0xFFFFFFFF"});
        hero = sb.SpawnHelper("Hero", 2);
        sb.SpawnHelper("MutationSpawner", 2);
        // A constructor cannot use the ASSERT macros, because they return a value-carrying
        // expression from the enclosing function. A failed start is therefore recorded here while
        // the set-up goes on.
        EXPECT_TRUE(sb.Start());
        // The hero is registered, and the controlled universe set, between Start and the first
        // step, so the creature's first update already finds both. These are static settings,
        // which is one reason each test has a process of its own.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        Do([](EnemyCreature&) { EnemyUtil::DisableUpdateFrequency(); });
    }
    template <class F>
    void Do(F fn) {
        As<EnemyCreature>(sb, creature, fn);
    }
    // Reads the main layer from inside the creature's own logic. It gives 0 when that logic cannot
    // be reached, and Do has then already failed the test.
    uint32_t State() {
        uint32_t s = 0;
        Do([&](EnemyCreature& e) { s = e.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // The qualified call runs BaseAI's own SetNextState even if a derived class has another one.
    // The request is followed by one step, so tests look at the creature one update after asking
    // for the state, and that step is missing from any frame count they keep afterwards.
    void GoTo(uint32_t state) {
        Do([&](EnemyCreature& e) { e.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
        sb.Step();
    }
};

}  // namespace creaturesandbox

namespace creaturesandbox {

TEST(EnemyCreatureSandbox, HatchlingRowsAndNoGrab) {
    test::RunInChildProcess([] {
        CreatureRun run("creature-rows", 14);
        constexpr uint32_t X = 0xFFFF;
        // The index is the order type and the value is the state the creature answers it with.
        // Several types may share a state: types 3 and 10 both lead to 87, and types 12 and 13
        // both lead to 9.
        const uint32_t want[14] = {7, 13, 38, 87, 12, 56, 11, 92, 100, 96, 87, 8, 9, 9};
        run.Do([&](EnemyCreature& e) {
            for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(e.CombatOrderStates[i], want[i]) << "order type " << i;
            // Passing true perches the hatchling and rewrites part of the table: types 3 and 10 go
            // from 87 to 91, type 7 from 92 to 90 and type 8 from 100 to 90. The full table has to
            // be compared before this call, as those four rows no longer match afterwards.
            e.UpdateHatclingState(true);
            EXPECT_EQ(e.CombatOrderStates[3], 91u);
            EXPECT_EQ(e.CombatOrderStates[7], 90u);
            EXPECT_EQ(e.CombatOrderStates[8], 90u);
            EXPECT_EQ(e.CombatOrderStates[10], 91u);
            EXPECT_TRUE(e.Perched());
        });
        (void)X;
        // The grab query answers 0 in any state, the base's grabbable ones included.
        for (const uint32_t state : {7u, 13u, 87u}) {
            run.GoTo(state);
            // The answer byte starts at 1, so the expected 0 has to be written by the query. A
            // handler that accepted the message but left the byte alone would fail here.
            std::vector<uint8_t> answer{1};
            EXPECT_EQ(run.sb.SendQuery(run.creature, kMsg_CanBeGrabbed, &answer), 1);
            EXPECT_EQ(answer[0], 0) << "state " << state;
        }
    });
}

TEST(EnemyCreatureSandbox, WebStrikeEndTeleportsOnlyFromAPerch) {
    struct Case {
        bool perched;
        bool teleports;
    };
    // Each case gets its own child process and a fresh creature, so a teleport or perch point from
    // the first cannot reach the second.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.perched);
        test::RunInChildProcess([&] {
            CreatureRun run("creature-webstrike", 14);
            run.GoTo(7);
            // The perch point is the one difference between the two cases. The hero's handle
            // serves as a valid object to hang from; without this line mhPerchPoint keeps what the
            // creature started with.
            if (c.perched) run.Do([&](EnemyCreature& e) { e.mhPerchPoint = run.sb.Handle(run.hero); });
            run.sb.Send(run.creature, kMsg_WebStrikeEnded);
            run.sb.Step();
            // Two booleans are compared, so the unperched case accepts any state except the
            // teleport and does not say which one follows the strike.
            EXPECT_EQ(run.State() == BaseEnemy::kState_Teleport, c.teleports) << run.sb.TraceText();
        });
    }
}

TEST(EnemyCreatureSandbox, ExplosionsReachTheHeroOncePerSecond) {
    test::RunInChildProcess([] {
        CreatureRun run("creature-latch", 14);
        const GameObjHandle hero = run.sb.Handle(run.hero);
        const GameObjHandle own = run.sb.Handle(run.creature);
        // The two records differ just in the object that was hit. The second names the creature
        // itself, which is enough to be something other than the hero.
        HitHelper_CallBackData onHero;
        onHero.hHitObject = hero;
        HitHelper_CallBackData onOther;
        onOther.hHitObject = own;
        HitData h;
        h.hAttacker = own;
        // The latch is static, shared by all creatures rather than held by one. Clearing it first
        // makes the opening hit below independent of anything the set-up did.
        EnemyCreature::ClearHeroHitLatch();
        run.Do([&](EnemyCreature&) {
            // The first hit on the hero passes and sets the latch, so the same call right after it
            // is refused. The third call is made while the latch is still set, which shows that it
            // holds back hits on the hero and not hits on others.
            EXPECT_TRUE(EnemyCreature::Infant_HitHeroOncePerSecond(&onHero, h));
            EXPECT_FALSE(EnemyCreature::Infant_HitHeroOncePerSecond(&onHero, h));  // a second creature within the second
            EXPECT_TRUE(EnemyCreature::Infant_HitHeroOncePerSecond(&onOther, h));  // others always pass
        });
        // Timer 12 on the attacker clears the latch after 1.0 s.
        for (int i = 0; i < 29 && EnemyCreature::HeroHitLatched(); ++i) run.sb.Step();
        // The loop above stops early if the latch clears, so this check fails when it opens within
        // 29 steps. The next loop allows three more, which places the release at step 30, 31 or
        // 32: 1.0 s at 30 steps a second, with room for the step in which the timer is started or
        // noticed.
        EXPECT_TRUE(EnemyCreature::HeroHitLatched());
        for (int i = 0; i < 3 && EnemyCreature::HeroHitLatched(); ++i) run.sb.Step();
        EXPECT_FALSE(EnemyCreature::HeroHitLatched());
        // Once released, the latch must let the hero be hit again. This hit would also be refused
        // if the timer had cleared the wrong flag.
        run.Do([&](EnemyCreature&) { EXPECT_TRUE(EnemyCreature::Infant_HitHeroOncePerSecond(&onHero, h)); });
    });
}

TEST(EnemyCreatureSandbox, MoveSixtyTwoBlocksTheLaserForLife) {
    test::RunInChildProcess([] {
        CreatureRun run("creature-laserblock", 14);
        run.GoTo(EnemyCreature::kState_Hatchling_RangeGroundFire);
        PreHitDefinition def;
        // The move number alone marks the hit as one that blocks the laser; the rest of `def`
        // keeps its defaults.
        def.uiMove = EnemyCreature::kMoveBlocksLaser;
        HitDataResult result;
        run.Do([&](EnemyCreature& e) {
            e.HandlePreHit(def, result);
            // The laser update is called in the same logic call as the hit, before any step, so
            // the block has to work at once and not from the next update on.
            EXPECT_EQ(e.UpdateDoTLaser(1.0f / 30.0f), 0u);
        });
        run.sb.Step();
        EXPECT_NE(run.State(), uint32_t(EnemyCreature::kState_Hatchling_RangeGroundFire));
        // The state is entered a second time to show that the block belongs to the creature and
        // not to one visit of the state. If entering the state reset it, the update below could
        // report something other than 0.
        run.GoTo(EnemyCreature::kState_Hatchling_RangeGroundFire);
        run.Do([&](EnemyCreature& e) { EXPECT_EQ(e.UpdateDoTLaser(1.0f / 30.0f), 0u); });
    });
}

TEST(EnemyCreatureSandbox, MutateEndsWithinTwoSecondsAndNamesTheNextGeneration) {
    test::RunInChildProcess([] {
        // No animation entries: the mutation ends at once; the class of a creature whose list
        // has none of them still leaves within 2 s.
        CreatureRun run("creature-mutate", 14, 0xFFFFFFFFu);
        // The generation is set before the state is requested, so the mutation sees it from its
        // first update.
        run.Do([](EnemyCreature& e) { e.mucGeneration = 1; });
        run.GoTo(EnemyCreature::kState_Mutate);
        int frames = 0;
        // The loop ends at the first "mutate ->" line, whatever successor it names, and gives up
        // after 70 steps, so a mutation that never ends fails the test instead of hanging it.
        while (frames < 70 && Count(run.sb, "mutate ->") == 0) {
            run.sb.Step();
            ++frames;
        }
        // Two seconds are 60 steps at 30 a second, and one more is allowed for the step that
        // notices the end. The step inside GoTo comes on top and is not counted in `frames`.
        EXPECT_LE(frames, 61) << run.sb.TraceText();
        EXPECT_EQ(Count(run.sb, "mutate -> none"), 1u) << run.sb.TraceText();
    });
}

// A default launch record.
std::vector<uint8_t> LaunchBytes() {
    // The message payload is the raw memory of a default-built record, so its size and layout
    // follow the struct by themselves. Copying with memcpy requires SimpleProjectileData to stay
    // trivially copyable.
    SimpleProjectileData launch;
    std::vector<uint8_t> bytes(sizeof launch);
    std::memcpy(bytes.data(), &launch, sizeof launch);
    return bytes;
}

// `delay` is the fuse length in seconds. The 10 s lifetime is longer than the longest run of steps
// in these tests, about 4 s, so a grenade's end there is not caused by its lifetime running out.
std::vector<uint8_t> GrenadeBlock(uint32_t mode, float delay) {
    using P = SimpleProjectileParams;
    tools::ParamBlockBuilder b(EnemyGrenadeParams::kSize);
    b.F32(P::kOffSpeed, 5.0f);
    b.F32(P::kOffMaxLifeTime, 10.0f);
    b.F32(P::kOffDelay, delay);
    b.U32(P::kOffUpdatedShot, 1);
    b.U32(EnemyGrenadeParams::kOffTrailFX, 0xFFFFFFFFu);
    b.U32(EnemyGrenadeParams::kOffLandingFX, 0xFFFFFFFFu);
    b.U32(EnemyGrenadeParams::kOffMode, mode);
    return b.Bytes();
}

TEST(EnemyGrenadeSandbox, WallStartsTheFuseOnceThenExplodes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("grenade-wall");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("EnemyGrenade", GrenadeBlock(0, 0.5f), {.package = 2, .name = "Grenade"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const std::vector<uint8_t> bytes = LaunchBytes();
        // The launch has to come before the wall hit and gets a step of its own, so the grenade is
        // already flying when the wall is reported.
        sb.Send(g, kMsg_LaunchProjectile, bytes);
        sb.Step();
        sb.Send(g, kMsg_ProjectileWallHit, {0, 0, 0, 0});
        sb.Step();
        sb.Step();
        EXPECT_EQ(Count(sb, "Grenade fuse"), 1u) << sb.TraceText();
        sb.Send(g, kMsg_ProjectileWallHit, {0, 0, 0, 0});  // a wall during the fuse does not restart it
        // Twenty steps are about 0.67 s, longer than the 0.5 s fuse, so the explosion must fall
        // inside this loop.
        for (int i = 0; i < 20; ++i) sb.Step();
        // The count of fuse lines is what shows a restart. A fuse started anew by the second wall
        // hit would also have burnt down within the 20 steps, so the explosion count alone could
        // not tell the two apart.
        EXPECT_EQ(Count(sb, "Grenade fuse"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "Grenade exploding"), 1u) << sb.TraceText();
    });
}

TEST(EnemyGrenadeSandbox, EverySphereCastDamageReportHits) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("grenade-cast");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("EnemyGrenade", GrenadeBlock(1, 5.0f), {.package = 2, .name = "Grenade"});
        const sandbox::Obj victim = sb.SpawnHelper("Victim", 2);
        const sandbox::Obj wall = sb.SpawnHelper("Wall", 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        As<EnemyGrenade>(sb, g, [&](EnemyGrenade&) {
            // Bit 0x20 of the group mask is what sets the two helpers apart: the victim has it and
            // the wall does not. The same damage report therefore counts for one and is dropped
            // for the other.
            gpAPIGameObj->AddGroupMask(sb.Handle(victim), nullptr, 0x20);
            gpAPIGameObj->RemoveGroupMask(sb.Handle(wall), nullptr, 0x20);
        });
        // Start-up lines are thrown away, so the warning counted at the end can come just from the
        // reports below.
        sb.ClearRecord();
        auto report = [&](sandbox::Obj o, uint32_t kind) {
            // The payload is two 32-bit words, the handle of the object touched and then the kind
            // of report: 1 for damage, 0 for a warning. The send must return 1 in every case, even
            // for a report that has no effect.
            uint32_t words[2] = {sb.Handle(o), kind};
            std::vector<uint8_t> p(8);
            std::memcpy(p.data(), words, 8);
            EXPECT_EQ(sb.Send(g, EnemyGrenade::kMsgSphereCastHit, p), 1);
        };
        for (int i = 0; i < 3; ++i) report(victim, 1);  // not spaced in time: each hits
        report(wall, 1);                                  // cannot be hit: nothing
        report(victim, 0);                                // a warning
        report(victim, 7);                                // other kinds: nothing
        // One step is taken after all six reports, so the three on the victim arrive with no time
        // between them. A hit spacing like the laser's would let fewer than three through.
        sb.Step();
        float tick = 0.0f;
        As<EnemyGrenade>(sb, g, [&](EnemyGrenade& e) { tick = e.NextTick(); });
        // The expected 3 matches the three damage reports on the victim. The wall, the warning and
        // kind 7 must leave the tick alone.
        EXPECT_FLOAT_EQ(tick, 3.0f);
        EXPECT_EQ(Count(sb, "Grenade warn"), 1u) << sb.TraceText();
    });
}

// A mode-3 grenade told that it has expired fades and ends 3.0 s later, not at once.
TEST(EnemyGrenadeSandbox, FadingGrenadeEndsThreeSecondsAfterTheFirstExpiry) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("grenade-fade");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("EnemyGrenade", GrenadeBlock(3, 5.0f), {.package = 2, .name = "Grenade"});
        ASSERT_TRUE(sb.Start());
        // The grenade is marked as pooled before its launch, and its end is then read from the
        // "Grenade park" line.
        sb.Send(g, kMsg_SetPooled);
        sb.Step();
        const std::vector<uint8_t> bytes = LaunchBytes();
        sb.Send(g, kMsg_LaunchProjectile, bytes);
        sb.Step();
        // This message is the first expiry, from which the 3.0 s are measured. The block's 5.0 s
        // delay is longer than the 120 steps (4 s) the loop may take, so an end inside the loop is
        // not the delay running out.
        sb.Send(g, kMsg_EffectFinished);
        int frames = 0;
        for (; frames < 120 && Count(sb, "Grenade park") == 0; ++frames) sb.Step();
        // 3.0 s are 90 steps at 30 a second, and two steps either way are allowed. A grenade that
        // ended at once would give a count near 0 and fail here.
        EXPECT_GE(frames, 88) << sb.TraceText();
        EXPECT_LE(frames, 92) << sb.TraceText();
        uint8_t flags = 0;
        As<EnemyGrenade>(sb, g, [&](EnemyGrenade& e) { flags = e.GrenadeFlags(); });
        // The flag is still set after the grenade has been parked, so it can be read once the loop
        // is over.
        EXPECT_NE(flags & EnemyGrenade::kFlag_FadeStarted, 0);
    });
}

// Lifetime and delay, 30 s and 20 s, are far longer than the few steps the tests take, so an egg
// changes there because of contacts and messages and not because its time is up.
std::vector<uint8_t> EggBlock() {
    using P = SimpleProjectileParams;
    tools::ParamBlockBuilder b(EnemyEggParams::kSize);
    b.F32(P::kOffSpeed, 4.0f);
    b.F32(P::kOffMaxLifeTime, 30.0f);
    b.F32(P::kOffDelay, 20.0f);
    b.U32(P::kOffUpdatedShot, 1);
    // The same number, written as text, is the name of the helper object in the bounce test, which
    // gives the landing effect something to find. The two must be changed together.
    b.U32(EnemyEggParams::kOffLandingFX, 0x2A2A2A2Au);
    b.U32(EnemyEggParams::kOffSpawner, 0xFFFFFFFFu);
    b.U32(EnemyEggParams::kOffHatchAnim, 0x0BADCAFEu);
    b.U32(EnemyEggParams::kOffMaterialAnim, 0xFFFFFFFFu);
    b.U32(EnemyEggParams::kOffMaterial, 0xFFFFFFFFu);
    return b.Bytes();
}

TEST(EnemyEggSandbox, GenerationLowByteAndOneLandingEffectOverBounces) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("egg-bounce");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj egg = sb.Spawn("EnemyEgg", EggBlock(), {.package = 2, .name = "Egg"});
        sb.SpawnHelper("0x2A2A2A2A", 2);
        // Queries for the animation cue type are answered with the number that was asked for, so
        // that resource counts as found. Other queries, or ones with fewer than two values, are
        // left without an answer from here.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != EnemyEgg::kAnimCueType) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(egg, kMsg_EggGeneration, {0x02, 0x01, 0x00, 0x00});  // 0x102: the low byte
        As<EnemyEgg>(sb, egg, [](EnemyEgg& e) { EXPECT_EQ(e.Generation(), 2); });
        const std::vector<uint8_t> bytes = LaunchBytes();
        sb.Send(egg, kMsg_LaunchProjectile, bytes);
        sb.Step();
        // The landing contact starts no effect; three bounces while landed start three, each
        // stopping the one before.
        As<EnemyEgg>(sb, egg, [](EnemyEgg& e) { e.ManageCollisionCommon(kInvalidGameObjHandle, nullptr); });
        sb.Step();
        sb.Step();
        EXPECT_EQ(Count(sb, "Egg egg landed"), 1u) << sb.TraceText();
        // The landing is cleared from the record, so the Deactivate count below covers the three
        // bounces alone.
        sb.ClearRecord();
        for (int i = 0; i < 3; ++i) {
            As<EnemyEgg>(sb, egg, [](EnemyEgg& e) { e.ManageCollisionCommon(kInvalidGameObjHandle, nullptr); });
            sb.Step();
            sb.Step();
        }
        // Three starts for three bounces mean that the landing contact before them added none, as
        // the counter is not reset by ClearRecord.
        As<EnemyEgg>(sb, egg, [](EnemyEgg& e) { EXPECT_EQ(e.LandingFXStarted(), 3u); });
        // The first effect has none before it to stop, so three starts give two stops, and the
        // third effect is left running.
        EXPECT_EQ(Count(sb, "Deactivate"), 2u) << sb.TraceText();
    });
}

// The first words follow the layout of the creature's own block, with the class at 16. The egg
// count is the number of laying sequences she has, not the number of eggs: a count of 1 still
// yields three eggs.
std::vector<uint8_t> MotherBlock(uint32_t eggCount, uint32_t eggSpawner) {
    using P = EnemyCreatureMotherParams;
    tools::ParamBlockBuilder b(P::kSize);
    b.U32(16, EnemyCreatureMother::kClassMother);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    b.U32(P::kOffEggCount, eggCount);
    b.U32(P::kOffEggSpawner, eggSpawner);
    for (uint32_t i = 0; i < P::kFX_Count; ++i) b.U32(P::kOffFX + 4 * i, 0xFFFFFFFFu);
    return b.Bytes();
}

// One sequence lays exactly three eggs, each launched 30 degrees from her up axis; the counter
// of one sequence is then spent and the next order ends at once.
TEST(EnemyCreatureMotherSandbox, ASequenceLaysThreeEggs) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mother-eggs");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj mother = sb.Spawn("EnemyCreatureMother", MotherBlock(1, 0x1234u), {.package = 2, .name = "0xFFFFFFFF"});
        sb.Spawn("EnemyEgg", EggBlock(), {.package = 2, .name = "0xCEB1F0CD", .type = EnemyCreatureMother::kCopyObjectType});
        // Each animation query is answered with the number asked for, so ResolveAnimSet has a
        // resource to return. The `end` helper below depends on that to name the animation that
        // finished.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != AnimationModule::kAnimResourceType) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Plays the part of the animation system: it stores the resolved entry as the last one
        // ended on index 0, then takes two steps so the state can see it and act on it.
        auto end = [&](uint32_t entry) {
            As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) { m.mKnowledgeBank.mhLastEndedAnim[0] = m.ResolveAnimSet(entry); });
            sb.Step();
            sb.Step();
        };
        As<EnemyCreatureMother>(sb, mother, [](EnemyCreatureMother& m) {
            EnemyUtil::DisableUpdateFrequency();
            m.BaseAI::SetNextState(EnemyCreatureMother::kState_MotherEvo3150SpawnChild, BaseAI::kMainLayer);
        });
        sb.Step();
        end(EnemyCreatureMother::kAnimLayIn);
        // The lay animation ends four times, one more than there are eggs, so the sequence has the
        // chance to lay a fourth and must not take it.
        for (int i = 0; i < 4; ++i) end(EnemyCreatureMother::kAnimLay);
        EXPECT_EQ(Count(sb, "egg 1 dir"), 1u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "egg 3 dir"), 1u);
        EXPECT_EQ(Count(sb, "egg 4 dir"), 0u);
        // Closing the sequence must bring her to the combat idle state with the egg counter down
        // from 1 to 0. Both are read before the new order is given in the same call.
        end(EnemyCreatureMother::kAnimLayOut);
        uint32_t state = 0, eggs = 0;
        As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) {
            state = m.GetCurrentState(BaseAI::kMainLayer);
            eggs = m.mucEggCounter;
            m.BaseAI::SetNextState(EnemyCreatureMother::kState_MotherEvo3150SpawnChild, BaseAI::kMainLayer);
        });
        EXPECT_EQ(state, uint32_t(BaseEnemy::kState_CombatIdle));
        EXPECT_EQ(eggs, 0u);
        sb.Step();
        sb.Step();
        // Two steps after the second order she must not be in state 94, since no sequence is left
        // to spend.
        As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) { EXPECT_NE(m.GetCurrentState(BaseAI::kMainLayer), 94u); });
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find(" dir ");
            // Of the lines that mention a direction, just those marked "[enemy]" are measured.
            // `at` points to the space before "dir", which is where the scan pattern begins.
            if (l.find("[enemy]") == std::string::npos || at == std::string::npos) continue;
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(l.c_str() + at, " dir %f %f %f", &x, &y, &z), 3) << l;
            // With y as her up axis, the angle is the arc cosine of y over the vector's length. A
            // direction of (0.5, 0.866, 0) gives 30 degrees; the 1 degree margin allows for the
            // rounding of the printed numbers.
            EXPECT_NEAR(std::acos(y / std::sqrt(x * x + y * y + z * z)) * 180.0f / 3.14159265f, 30.0f, 1.0f) << l;
        }
    });
}

// A mutation spawner name that is no spawner (another object type carries it) is ignored with
// one line; a spawner is copied and asked for the next generation.
TEST(EnemyCreatureSandbox, MutationNeedsASpawner) {
    struct Case {
        uint32_t type;
        const char* line;
    };
    // The first type must be refused with one line, and the second must be asked for generation 2.
    for (const Case c : {Case{EnemyCreature::kCopyObjectType, "is no spawner: ignored"}, Case{EnemyCreature::kSpawnerObjectType, "gen 2"}}) {
        SCOPED_TRACE(c.type);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("creature-mutation-spawner");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj creature = sb.Spawn("EnemyCreature", CreatureBlock(14, 0x00005678u), {.package = 2, .name = "0xFFFFFFFF"});
            // The object carries the name given in the creature's block, 0x00005678, in both
            // cases. Its type alone changes, so the outcome cannot depend on the name being found.
            sb.Spawn("EnemyEgg", EggBlock(), {.package = 2, .name = "0x00005678", .type = c.type});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            As<EnemyCreature>(sb, creature, [](EnemyCreature& e) {
                // Starting from generation 1 makes the successor number 2, which is the "gen 2"
                // expected in the spawner case.
                e.mucGeneration = 1;
                e.BaseAI::SetNextState(EnemyCreature::kState_Mutate, BaseAI::kMainLayer);
            });
            // Seventy steps are about 2.3 s, longer than the 2 s within which a mutation ends, so
            // the loop cannot give up too early.
            for (int i = 0; i < 70 && Count(sb, "mutat") == 0; ++i) sb.Step();
            EXPECT_EQ(Count(sb, c.line), 1u) << sb.TraceText();
        });
    }
}

// A countered leap floats without gravity for 0.5 s, then falls (22).
TEST(EnemyCreatureMotherSandbox, CounteredLeapFloatsHalfASecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mother-countered");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj mother = sb.Spawn("EnemyCreatureMother", MotherBlock(0, 0xFFFFFFFFu), {.package = 2, .name = "0xFFFFFFFF"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        As<EnemyCreatureMother>(sb, mother, [](EnemyCreatureMother& m) {
            EnemyUtil::DisableUpdateFrequency();
            m.BaseAI::SetNextState(EnemyCreatureMother::kState_Mother_LeapAttackCountered, BaseAI::kMainLayer);
        });
        sb.Step();
        uint32_t state = 0;
        int frames = 0;
        // The state is read before each step, so `frames` is the number of further steps for which
        // she was still floating. If she never leaves, the loop stops at 40 and the upper bound
        // below fails.
        for (; frames < 40; ++frames) {
            As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) { state = m.GetCurrentState(BaseAI::kMainLayer); });
            if (state != EnemyCreatureMother::kState_Mother_LeapAttackCountered) break;
            sb.Step();
        }
        // 0.5 s are 15 steps at 30 a second, with up to two more for the steps that start the
        // timer and notice its end.
        EXPECT_GE(frames, 15) << sb.TraceText();
        EXPECT_LE(frames, 17) << sb.TraceText();
        // The exact transition is checked as well, since the loop above would accept any state
        // that followed.
        EXPECT_EQ(Count(sb, "state 92 -> 22 (layer 2)"), 1u) << sb.TraceText();
    });
}

// A queued animation is replayed at the cue's end as PlayAnimSet(entry, flags): the hatchling's
// second fist blow (and, below, the mother's stun and leap follow-ups) name their entries first,
// so that the states waiting for them end.
TEST(EnemyCreatureSandbox, QueuedBlowsNameTheirEntries) {
    test::RunInChildProcess([] {
        CreatureRun run("creature-queue", 14);
        run.GoTo(EnemyCreature::kState_InfantEvo3150_FistAttack);
        run.Do([](EnemyCreature& e) {
            // uiSet must hold the entry and uiIndex the flags, here 24, in the order in which they
            // are passed on when the queued animation is played. With the two swapped, the state
            // would wait for an entry that is never played.
            EXPECT_EQ(e.mNextAnimSet.uiSet, EnemyCreature::kAnimFistB);
            EXPECT_EQ(e.mNextAnimSet.uiIndex, 24u);
        });
    });
}

TEST(EnemyCreatureMotherSandbox, QueuedFollowUpsNameTheirEntries) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mother-queue");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj mother = sb.Spawn("EnemyCreatureMother", MotherBlock(0, 0xFFFFFFFFu), {.package = 2, .name = "0xFFFFFFFF"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        struct Row {
            uint32_t state, queued;
        };
        // Both states are requested from the same mother in turn, so the second row also shows
        // that the leap replaces the entry left queued by the stun attack.
        for (const Row& r : {Row{EnemyCreatureMother::kState_Mother_StunAttack, EnemyCreatureMother::kAnimStunB},
                             Row{EnemyCreatureMother::kState_Mother_LeapAttack, EnemyCreatureMother::kAnimLeapPrepare}}) {
            SCOPED_TRACE(r.state);
            As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) {
                EnemyUtil::DisableUpdateFrequency();
                m.BaseAI::SetNextState(r.state, BaseAI::kMainLayer);
            });
            sb.Step();
            // The queue is read one step after the request, before any cue has ended and used it
            // up.
            As<EnemyCreatureMother>(sb, mother, [&](EnemyCreatureMother& m) {
                EXPECT_EQ(m.mNextAnimSet.uiSet, r.queued);
                EXPECT_EQ(m.mNextAnimSet.uiIndex, 24u);
            });
        }
    });
}

}  // namespace creaturesandbox
