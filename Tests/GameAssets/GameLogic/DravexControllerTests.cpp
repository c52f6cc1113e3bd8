// The main Dravex fight's controller on the logic sandbox: goo spots by stage table and distance,
// the launch after a refused query, nearest grab and stomp points, the stand-still starts, the
// final stage's stillness checks and its end once, the loose objects of stage 6, the cutscene
// start without a record, and the drain of the special ability's real energy bars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Animation/ANCutScene.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BossDravex/Objects/DravexController.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace dravexcontroller {

using DC = DravexController;

std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The block: spots A0..A3 and B0..B2, grab points G0..G2, spawn points, the stomp spot, the
// stand-still lists to the helpers "First", "Second" and "Over", the stage-7 limit 20 s and the
// stillness interval 3 s.
std::vector<uint8_t> Block() {
    tools::ParamBlockBuilder b(DC::kBlockSize);
    // The hash of each name goes 12 bytes into its list element. The order of the names is the
    // order of the controller's table, which decides ties and the index printed in the log.
    auto names = [&](size_t field, const std::vector<std::string>& list) {
        const std::vector<size_t> e = b.List(field, uint32_t(list.size()), DC::kListElementSize);
        for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, tools::PakCrc(list[i]));
    };
    names(DC::kOffSpotsA, {"A0", "A1", "A2", "A3"});
    names(DC::kOffSpotsB, {"B0", "B1", "B2"});
    names(DC::kOffGrabs, {"G0", "G1", "G2"});
    // All eight spawn points resolve to one helper, since these tests do not tell them apart.
    std::vector<uint32_t> spawns(8, tools::PakCrc("Spawn"));
    b.SelfOffset(DC::kOffSpawns, b.Record(spawns));
    b.U32(DC::kOffLanding, tools::PakCrc("Landing"));
    b.U32(DC::kOffBoss, tools::PakCrc("Dravex"));
    b.U32(DC::kOffStompSpot, tools::PakCrc("Stomp3"));
    // The stand-still and final lists each address a helper of their own, so the trace tells which
    // list ran and how often.
    b.Actions(DC::kOffStandStill1Actions, {{tools::PakCrc("First"), 0x705598E1u, {}}});
    b.Actions(DC::kOffStandStill2Actions, {{tools::PakCrc("Second"), 0x705598E1u, {}}});
    b.Actions(DC::kOffStandStillEndActions, {{tools::PakCrc("Over"), 0x705598E1u, {}}});
    b.Actions(DC::kOffFinalEndActions, {{tools::PakCrc("Final"), 0x705598E1u, {}}});
    b.F32(DC::kOffStage7Limit, 20.0f);
    b.F32(DC::kOffStillInterval, 3.0f);
    b.F32(DC::kOffStage5Duration, 4.0f);
    return b.Bytes();
}

// The hero modules' argument record: bounded by its block, the speed within a run.
TEST(DravexControllerTests, ModuleArgumentsAreReadInsideTheirBlock) {
    // The record takes 20 bytes: starting at 8 it fits a block of 28 and fails in one of 27. A
    // speed of 20 is still accepted, while 20.5, a negative value and NaN become 0.
    struct Case {
        const char* name;
        size_t blockBytes, at;
        float speed;
        bool read;
        float wantSpeed;
    } cases[] = {
        {"fits", 40, 8, 4.0f, true, 4.0f},           {"ends at the block's end", 28, 8, 4.0f, true, 4.0f},
        {"one byte short", 27, 8, 4.0f, false, 0.0f}, {"a run's speed", 40, 0, 20.0f, true, 20.0f},
        {"beyond a run", 40, 0, 20.5f, true, 0.0f},  {"backwards", 40, 0, -1.0f, true, 0.0f},
        {"not a number", 40, 0, std::nanf(""), true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is larger than any block length claimed below and filled with a non-zero
        // pattern, so the bytes behind the record hold real memory and cannot pass for zeroed
        // defaults.
        std::vector<uint8_t> block(64, 0xAB);
        const uint32_t spline = 0x1234u;
        std::memcpy(block.data() + c.at, &spline, 4);
        std::memcpy(block.data() + c.at + 4, &c.speed, 4);
        vkspline::Args args;
        EXPECT_EQ(vkspline::Args::Read(block.data() + c.at, block.data(), block.data() + c.blockBytes, args), c.read);
        // The two kinds of failure differ. A record outside its block is not read at all and
        // leaves the spline at 0xFFFFFFFF, while a bad speed drops to 0 but keeps the spline, and
        // the read still returns true.
        EXPECT_EQ(args.uiSplineCRC, c.read ? spline : 0xFFFFFFFFu);
        EXPECT_EQ(args.fSpeed, c.wantSpeed);
    }
    vkspline::Args args;
    EXPECT_FALSE(vkspline::Args::Read(nullptr, nullptr, nullptr, args));
}

struct CtrlRun {
    // Declared before the sandbox, which takes its path, so it is created first and removed last.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj ctrl, boss, hero;
    explicit CtrlRun(const char* name) : dir(name), sb(dir.Path()) {
        // The boss, the hero and two loose objects are 3D objects (the stage-6 query's type).
        boss = sb.Spawn("", {}, {.package = 2, .name = "Dravex", .type = 258});
        hero = sb.Spawn("", {}, {.package = 2, .name = "Hero", .type = 258});
        sb.Spawn("", {}, {.package = 2, .name = "Crate", .type = 258});
        sb.Spawn("", {}, {.package = 2, .name = "Holder", .type = 258});
        // These names, together with the boss, are the ones hashed in Block. A name added there
        // has to be spawned here too, before the sandbox starts.
        for (const char* n : {"A0", "A1", "A2", "A3", "B0", "B1", "B2", "G0", "G1", "G2", "Spawn", "Landing", "Stomp3", "First",
                              "Second", "Over", "Final"}) {
            sb.SpawnHelper(n, 2);
        }
        ctrl = sb.Spawn("DravexController", Block(), {.package = 2, .name = "DravexCtrl"});
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
    }
    void Place(const char* name, float x, float z) { PlaceAt(sb.Handle(sb.Find(name)), x, 0.0f, z); }
    static void PlaceAt(uint32_t h, float x, float y, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(x, y, z);
        gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
    }
    template <class F>
    void Do(F fn) {
        ASSERT_TRUE(sb.WithLogic<DC>(ctrl, fn));
    }
    uint32_t Query(uint32_t message) {
        // The answer starts as 0xFFFFFFFF, the value for no object, so a message that nobody
        // answers reads the same as one answered with none.
        std::vector<uint8_t> answer = U32(0xFFFFFFFFu);
        sb.SendQuery(ctrl, message, &answer);
        uint32_t h = 0;
        std::memcpy(&h, answer.data(), 4);
        return h;
    }
    uint32_t H(const char* name) { return sb.Handle(sb.Find(name)); }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Delivers an expired timer directly to the controller, so a test can trigger the 3 s
    // stillness check or the 20 s limit without stepping through that time.
    void Timer(uint32_t id) {
        Timer_MsgData t{0, id, 0.0f};
        std::vector<uint8_t> b(sizeof t);
        std::memcpy(b.data(), &t, sizeof t);
        sb.Send(ctrl, 5, b);
    }
};

TEST(DravexControllerTests, GooSpotsKeepTheirDistanceAndAreNotGivenTwice) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_spots");
        // The hero at the origin; A0 exactly 5 m away (refused), A1 and A2 at 6 m (the earlier
        // wins the tie), A3 at 8 m.
        run.Place("A0", 5.0f, 0.0f);
        run.Place("A1", 0.0f, 6.0f);
        run.Place("A2", -6.0f, 0.0f);
        run.Place("A3", 8.0f, 0.0f);
        // Sent after the spots are placed, as in the other goo tests, so that the controller works
        // with the new positions and not with those from its start.
        run.sb.Send(run.ctrl, kMsg_Respawned);
        struct Case {
            const char* name;
            const char* spot;
        } cases[] = {{"nearest beyond 5 m, the earlier of a tie", "A1"}, {"the tie's other", "A2"}, {"the farthest", "A3"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each successful query also marks its spot as taken, so the order of the rows is part
            // of the test: the second answer is A2 just because A1 was given before it.
            EXPECT_EQ(run.Query(kMsg_GetSchmuSpot), run.H(c.spot));
        }
        // All that remains is A0, which is free but exactly 5 m away. Rather than relax the
        // distance, the controller answers with no spot.
        EXPECT_EQ(run.Query(kMsg_GetSchmuSpot), 0xFFFFFFFFu);
        // A freed spot may be given again.
        run.sb.Send(run.ctrl, kMsg_FreeSchmuTarget, U32(run.H("A2")));
        EXPECT_EQ(run.Query(kMsg_GetSchmuSpot), run.H("A2"));
        // The log carries the index within the table, so "spot 1" is A1. It was given once, while
        // A2 was given twice and logs under index 2.
        EXPECT_EQ(run.Count("DravexCtrl spot 1 table A dist 6.00"), 1u) << run.sb.TraceText();
    });
}

TEST(DravexControllerTests, StageChoosesTheTableForPlacingAndFreeing) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_tables");
        // Equal distances within each table make the index decide, so the expected spots follow
        // from the table alone: stages 3 and 7 share table B, and B0 is already taken when stage 7
        // asks.
        for (const char* n : {"A0", "A1", "A2", "A3"}) run.Place(n, 10.0f, 0.0f);
        for (const char* n : {"B0", "B1", "B2"}) run.Place(n, 0.0f, 12.0f);
        run.sb.Send(run.ctrl, kMsg_Respawned);
        struct Case {
            uint32_t stage;
            const char* spot;
        } cases[] = {{2, "A0"}, {3, "B0"}, {7, "B1"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stage);
            // The stage is written directly, without the phase switch, so the choice of table
            // changes and none of the stage's other effects run.
            run.Do([&](DC& d) { d.muiPhase = c.stage; });
            EXPECT_EQ(run.Query(kMsg_GetSchmuSpot), run.H(c.spot));
        }
        // Freeing in stage 3 frees B0, not A0 (A0 stays taken for stage 2).
        run.sb.Send(run.ctrl, kMsg_FreeSchmuTarget, U32(run.H("A0")));
        run.Do([](DC& d) {
            EXPECT_EQ(d.maSpotsB[0].bTaken, 1);
            EXPECT_EQ(d.maSpotsA[0].bTaken, 1);
        });
        run.sb.Send(run.ctrl, kMsg_FreeSchmuTarget, U32(run.H("B0")));
        run.Do([](DC& d) { EXPECT_EQ(d.maSpotsB[0].bTaken, 0); });
    });
}

TEST(DravexControllerTests, LaunchAfterARefusedQueryStoresNothing) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_launch");
        run.Place("A1", 9.0f, 0.0f);
        run.sb.Send(run.ctrl, kMsg_Respawned);
        ASSERT_EQ(run.Query(kMsg_GetSchmuSpot), run.H("A1"));
        // The launch carries only the goo's handle and no spot, so the controller files it under
        // the spot it gave last: index 1 of table A.
        run.sb.Send(run.ctrl, kMsg_SchmuLaunched, U32(0x1234));
        // Every spot is taken or too near now: the next query answers -1 and its launch must not
        // overwrite A1's goo.
        ASSERT_EQ(run.Query(kMsg_GetSchmuSpot), 0xFFFFFFFFu);
        run.sb.Send(run.ctrl, kMsg_SchmuLaunched, U32(0x5678));
        run.Do([](DC& d) { EXPECT_EQ(d.maGooA[1], 0x1234u); });
        // A short payload is refused.
        run.sb.Send(run.ctrl, kMsg_SchmuLaunched, {1, 2});
        run.Do([](DC& d) { EXPECT_EQ(d.maGooA[1], 0x1234u); });
    });
}

TEST(DravexControllerTests, NearestGrabAndStompPointsStrictlyNearerReplaces) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_grab");
        run.Place("Dravex", 0.0f, 0.0f);
        run.Place("G0", 3.0f, 0.0f);
        run.Place("G1", 0.0f, 3.0f);
        run.Place("G2", 0.0f, 5.0f);
        // G0 and G1 are both 3 m away, and the first one is kept because an equal distance does
        // not replace it.
        EXPECT_EQ(run.Query(kMsg_GetNearestGrabPos), run.H("G0"));
        // No message is sent between the move and the next query, so the grab points' positions
        // must be read at the time of asking. G2 at 2 m now beats the tied pair.
        run.Place("G2", 0.0f, 2.0f);
        EXPECT_EQ(run.Query(kMsg_GetNearestGrabPos), run.H("G2"));
        EXPECT_EQ(run.Query(kMsg_GetStompSpot), run.H("G2"));
        run.Do([](DC& d) { d.muiPhase = 3; });
        // In stage 3 the fixed stomp spot replaces the nearest grab point, although G2 is still
        // the closest.
        EXPECT_EQ(run.Query(kMsg_GetStompSpot), run.H("Stomp3"));
        EXPECT_EQ(run.Query(kMsg_GetThrownLandingSpot), run.H("Landing"));
        EXPECT_EQ(run.Query(kMsg_GetBossHandle), run.H("Dravex"));
    });
}

TEST(DravexControllerTests, ThirdStandStillStartIsReleasedAtOnce) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_standstill");
        // Four entries: the first runs the first list, the second runs the second list, and the
        // third and fourth are each answered by releasing the boss. That gives one action per list
        // and two releases.
        for (int i = 0; i < 4; ++i) run.sb.Send(run.ctrl, kMsg_StandStillEntered);
        EXPECT_EQ(run.Count("kMsg_DoAction -> First"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("kMsg_DoAction -> Second"), 1u);
        EXPECT_EQ(run.Count("kMsg_DravexReleaseStandStill -> Dravex 01"), 2u);
        EXPECT_EQ(run.Count("DravexCtrl standstill 2"), 1u);
        run.sb.Send(run.ctrl, kMsg_StandStillOver);
        EXPECT_EQ(run.Count("DravexCtrl fight over standstill"), 1u);
        EXPECT_EQ(run.Count("kMsg_DoAction -> Over"), 1u);
        EXPECT_EQ(PlayerData::smPlayerSpecificData[0].bBossFightOver, 1);
    });
}

TEST(DravexControllerTests, StillnessCheckRestartsAtExactlyOneMetre) {
    struct Case {
        const char* name;
        float moved;
        bool ends;
    } cases[] = {{"exactly 1.0 m restarts", 1.0f, false}, {"just within ends", 0.999f, true}, {"standing ends", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own process, because the fight's end is recorded in static player
        // data that would otherwise already be set for the next one.
        test::RunInChildProcess([c] {
            CtrlRun run("dravexctrl_still");
            run.Place("Hero", 2.0f, 3.0f);
            run.Do([](DC& d) {
                d.muiPhase = 7;
                // The switch into stage 7 takes the hero's current position as the reference, so
                // the hero has to be placed before this call and moved after it.
                d.HandlePhaseSwitch();
            });
            // The small start value keeps the limit exact: 2 + 1 = 3 has no rounding in float, so
            // the distance is precisely 1.0, while 0.999 stays below it.
            run.Place("Hero", 2.0f + c.moved, 3.0f);
            run.Timer(DC::kTimer_Still);
            EXPECT_EQ(run.Count("DravexCtrl fight over final"), c.ends ? 1u : 0u) << run.sb.TraceText();
            // The limit's end after it: the end runs once.
            run.Timer(DC::kTimer_Stage);
            EXPECT_EQ(run.Count("DravexCtrl fight over final"), 1u);
            EXPECT_EQ(run.Count("kMsg_DoAction -> Final"), 1u);
            EXPECT_EQ(PlayerData::smPlayerSpecificData[0].bBossFightOver, 1);
        });
    }
}

TEST(DravexControllerTests, StageSixDropsLooseObjectsButNotTheHeroSide) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_loose");
        const sandbox::Obj crate = run.sb.Find("Crate");
        const sandbox::Obj holder = run.sb.Find("Holder");
        // The holder differs from the crate by this group. Both have the object type that the
        // stage 6 query looks for, so the group is what keeps the holder out.
        gpAPIGameObj->SetGroupId(run.sb.Handle(holder), nullptr, DC::kHeroSideGroup);
        run.Place("Crate", 10.0f, 10.0f);
        run.Place("Holder", 5.0f, 0.0f);
        run.Do([](DC& d) {
            d.muiPhase = 6;
            d.HandlePhaseSwitch();
        });
        size_t crateStops = 0, heroStops = 0, holderStops = 0;
        // The call's arguments are recorded as text beginning with the object's handle, so a match
        // at position 0 tells which object had its velocity set.
        for (const sandbox::Call& call : run.sb.Calls("APIPhysic.SetLinearVelocity")) {
            crateStops += call.args.find(std::to_string(run.sb.Handle(crate))) == 0 ? 1 : 0;
            heroStops += call.args.find(std::to_string(run.H("Hero"))) == 0 ? 1 : 0;
            holderStops += call.args.find(std::to_string(run.sb.Handle(holder))) == 0 ? 1 : 0;
        }
        EXPECT_EQ(crateStops, 1u) << run.sb.TraceText();
        EXPECT_EQ(heroStops, 0u);
        EXPECT_EQ(holderStops, 0u);
    });
}

TEST(DravexControllerTests, ClawMessagesDriveTheHerosStrafe) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_strafe");
        run.Do([](DC& d) {
            // Entering stage 4 starts the strafe and takes the hero under external control. The
            // claw messages below act on that running module, so this has to come first.
            d.muiPhase = 4;
            d.HandlePhaseSwitch();
        });
        EXPECT_EQ(run.Count("kMsg_StartExternalControl -> Hero"), 1u) << run.sb.TraceText();
        // The hold opens the time for a dodge and the strike closes it again. The strike also
        // sends the hero one hurt message, which the later counts include.
        run.sb.Send(run.ctrl, kMsg_DravexClawHoldStart);
        run.Do([](DC& d) { EXPECT_TRUE(d.mStrafe.IsDodgeAllowed()); });
        run.sb.Send(run.ctrl, kMsg_DravexClawStrike);
        run.Do([](DC& d) { EXPECT_FALSE(d.mStrafe.IsDodgeAllowed()); });
        EXPECT_EQ(run.Count("kMsg_SplineStrafeHurt -> Hero"), 1u);
        // A hurt already next, or the end already next: the hero is not told again.
        run.Do([](DC& d) {
            // The next states are set by hand to put the module where a second request would be
            // redundant. The hurt count then stays at the 1 from the strike, and the end count
            // stays at 0.
            d.mStrafe.SetNextState(VKSplineStrafeModule::kState_HurtGetUp, 0);
            d.mStrafe.RequestHurt();
            d.mStrafe.SetNextState(VKSplineStrafeModule::kState_End, 0);
            d.mStrafe.RequestEnd();
        });
        EXPECT_EQ(run.Count("kMsg_SplineStrafeHurt -> Hero"), 1u);
        EXPECT_EQ(run.Count("kMsg_SplineStrafeEnd -> Hero"), 0u);
    });
}

TEST(DravexControllerTests, CutsceneStartWithoutRecordIsNotHandled) {
    test::RunInChildProcess([] {
        CtrlRun run("dravexctrl_cutscene");
        // Called directly with a null record, which must return 0 without touching it. The sandbox
        // query below covers the path where there is a record to fill.
        run.Do([](DC& d) { EXPECT_EQ(d.HandleMessage(kMsg_CutsceneObjectStart, nullptr), 0); });
        // With a record: the boss's handle in its object field.
        CutSceneObjectStart_MsgData record;
        std::vector<uint8_t> bytes(sizeof record);
        std::memcpy(bytes.data(), &record, sizeof record);
        EXPECT_EQ(run.sb.SendQuery(run.ctrl, kMsg_CutsceneObjectStart, &bytes), 1);
        // The answer is written into the byte buffer and not into the local record, so it has to
        // be copied back before the handle can be compared.
        std::memcpy(&record, bytes.data(), sizeof record);
        EXPECT_EQ(record.hObject, run.H("Dravex"));
    });
}

// The special ability's real bars: the drain when the overflow bar is in use, and the main bar
// left alone when it is.
TEST(DravexControllerTests, WebPowersOffDrainTheAbilityBars) {
    struct Case {
        const char* name;
        uint8_t current;
        uint32_t main, overflow, mainAfter;
        bool depleted;
    } cases[] = {{"overflow bar in use: both emptied", 1, 40, 30, 0, true},
                 {"main bar in use: nothing drained", 0, 40, 30, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([c] {
            CtrlRun run("dravexctrl_energy");
            // Cleared first, so that the bars, the current index and the status below come from
            // this case alone.
            SpecialAbilityManager::ResetStatics();
            // Index 0 is the main bar and index 1 the overflow bar. The current index chooses the
            // case: with 1 the main bar falls from 40 to 0, with 0 it keeps its 40.
            EnergyHelper* bars = SpecialAbilityManager::smMainAbilityEnergyHelper;
            bars[0].SetMaximum(100);
            bars[0].SetCurrentEnergy(c.main);
            bars[1].SetMaximum(100);
            bars[1].SetCurrentEnergy(c.overflow);
            SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper = c.current;
            SpecialAbilityManager::smhVelkarManObj = run.H("Hero");
            run.Do([](DC& d) {
                // The stage is set directly and just the power switch is called, so the drain is
                // tested without the rest of the stage's start.
                d.muiPhase = 3;
                d.SetWebPowersPerPhase();
            });
            EXPECT_EQ(bars[0].GetCurrent(), c.mainAfter);
            // The index ends at the main bar in both cases. The exhausted status and the message
            // to the hero belong to the drained case alone.
            EXPECT_EQ(SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper, 0);
            EXPECT_EQ(SpecialAbilityManager::smiCurrentStatus == SpecialAbilityManager::kStatus_Exhausted, c.depleted);
            EXPECT_EQ(run.Count("kMsg_SpecialAbilityChanged -> Hero"), c.depleted ? 1u : 0u) << run.sb.TraceText();
            // The comparison masks the flag, so other bits in the same byte do not affect it. The
            // reward is closed in both cases, whether or not a bar was drained.
            EXPECT_EQ(ChallengeManager::smRewardDesc[DC::kFightReward].ucFlags & DC::kRewardUnavailable, DC::kRewardUnavailable);
            EXPECT_EQ(run.Count("DravexCtrl web powers off"), 1u);
        });
    }
}

}  // namespace dravexcontroller
