// The chip fight: the boss's hurt choice as a table, and on the logic sandbox the boss and its
// controller: chip breaks to death (and one too many), the phase rules of the special decisions,
// regeneration and possession, the forced walk, the hit filter installed once, the controller's
// spawn gate, goo spots, the slow-motion prompt and the end camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex6.h"
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex6Controller.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace dravex6 {

// The flags separate two families of hurt set: 24 comes with sets 5 to 8, chosen by running start,
// hit type or hits left, and 16 comes with sets 1 to 4, chosen by direction. The rows are ordered
// by priority, so a forced running start is tried against a heavy hit, and direction matters once
// neither that nor the hit count decides.
TEST(Dravex6Rules, HurtSetByRunningStartHitTypeHitsLeftAndSide) {
    struct Case {
        const char* name;
        bool running;
        // These are unsigned, and toBlock minus count gives the hits left. With toBlock 3, a count
        // of 2 leaves 1 and gives set 7, 1 leaves 2 and gives set 6, and 0 leaves 3 and gives set
        // 5. A count of 4 wraps to 4294967295, which is as far from blocking as the 9 of the
        // direction rows, so it falls through to direction.
        uint32_t type, toBlock, count;
        // The two limits differ in kind: front must exceed 0.5 for set 3, while exactly -0.5
        // already counts as behind, even with side at 1.0. Between them the sign of side picks the
        // set: 0.3 gives 2, and 0 or -1 gives 1.
        float front, side;
        uint32_t set, flags;
    } cases[] = {
        {"forced running start wins over a heavy hit", true, 43, 3, 0, 1.0f, 0.0f, 7, 24},
        {"heavy hit", false, 43, 5, 0, 1.0f, 0.0f, 8, 24},
        {"one hit left", false, 2, 3, 2, 1.0f, 0.0f, 7, 24},
        {"two hits left", false, 2, 3, 1, 1.0f, 0.0f, 6, 24},
        {"three hits left", false, 2, 3, 0, 1.0f, 0.0f, 5, 24},
        {"none left", false, 2, 3, 3, 1.0f, 0.0f, 5, 24},
        {"past the guard count wraps far: by side", false, 2, 3, 4, 0.0f, -1.0f, 1, 16},
        {"front", false, 2, 9, 0, 0.51f, 0.0f, 3, 16},
        {"exactly 0.5 is a side", false, 2, 9, 0, 0.5f, 0.3f, 2, 16},
        {"behind at -0.5", false, 2, 9, 0, -0.5f, 1.0f, 4, 16},
        {"side zero", false, 2, 9, 0, 0.0f, 0.0f, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case to a value that no row expects, so flags left unwritten fail the
        // comparison instead of passing on the previous row's result.
        uint32_t flags = 0;
        EXPECT_EQ(Dravex6::HurtSet(c.running, c.type, c.toBlock, c.count, c.front, c.side, &flags), c.set);
        EXPECT_EQ(flags, c.flags);
    }
}

// The result is an index into the array and not the spot's handle, with -1 for no spot. At first
// spot 0 is too near and spot 2 is taken, which leaves 1 and 3 tied at 9 m.
TEST(Dravex6Rules, NearestFreeSpotBeyondFiveMetres) {
    using Spot = Dravex6Controller::SchmuSpotDesc;
    Spot spots[4];
    spots[0] = {100, BXVector3(5.0f, 0.0f, 0.0f), 0};   // exactly 5 m: too near
    spots[1] = {101, BXVector3(9.0f, 0.0f, 0.0f), 0};
    spots[2] = {102, BXVector3(0.0f, 0.0f, 6.0f), 1};   // taken
    spots[3] = {103, BXVector3(0.0f, 0.0f, -9.0f), 0};  // a tie with 1: the earlier stays
    const BXVector3 hero(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Dravex6Controller::NearestFreeSpot(spots, 4, hero), 1);
    // Freeing spot 2 puts 6 m against the 9 m of spots 1 and 3, so the answer moves to index 2
    // although that spot comes later in the array.
    spots[2].bTaken = 0;
    EXPECT_EQ(Dravex6Controller::NearestFreeSpot(spots, 4, hero), 2);
    // A count of 1 limits the search to spot 0, which lies exactly on the 5 m limit and so does
    // not qualify. The free spots behind it must not be reached.
    EXPECT_EQ(Dravex6Controller::NearestFreeSpot(spots, 1, hero), -1);
}

// ---------------------------------------------------------------------------------------------
// The sandbox

constexpr uint32_t kCtrlOffBoss = Dravex6Controller::kOffBossCRC;

// Message payloads travel as raw bytes, so the value is copied in the machine's own byte order.
// The receiver reads it back in the same process, and memcpy avoids any alignment demand on the
// vector's storage.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The boss's own block: the chip lists to helpers "Show3", "Show2", "Show1" and "Hide".
std::vector<uint8_t> BossBlock() {
    // References this fight does not use are filled explicitly with 0xFFFFFFFF, because the
    // builder's other bytes are not a statement that nothing is referenced. The chip lists are the
    // part the tests observe.
    tools::ParamBlockBuilder b(0x58);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    b.U32(BaseDravex::kObjOffNotifyCRC, 0xFFFFFFFFu);
    for (uint32_t off : {BaseDravex::kObjOffImpactFX, 0x44u, BaseDravex::kObjOffRepelFX, BaseDravex::kObjOffScisorFX,
                         BaseDravex::kObjOffHitFX}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    // Each list gets a helper of its own, so the trace shows which list ran: a line with
    // "kMsg_DoAction -> Hide" can come from the hidden list and from none of the three shown ones.
    // The names must match the helpers spawned in ChipRun.
    const std::pair<uint32_t, const char*> lists[] = {{Dravex6::kObjOffChipsShown3, "Show3"},
                                                      {Dravex6::kObjOffChipsShown2, "Show2"},
                                                      {Dravex6::kObjOffChipsShown1, "Show1"},
                                                      {Dravex6::kObjOffChipsHidden, "Hide"}};
    for (const auto& [off, name] : lists) b.Actions(off, {{tools::PakCrc(name), 0xFDB1B17Du, {}}});
    return b.Bytes();
}

// The names hashed here are the contract with ChipRun: "Dravex" must be the boss's object name and
// the others must be spawned as helpers, or the controller has nothing to resolve them to.
std::vector<uint8_t> ControllerBlock() {
    tools::ParamBlockBuilder b(Dravex6Controller::kBlockSize);
    b.U32(kCtrlOffBoss, tools::PakCrc("Dravex"));
    // List returns the offset of each 16-byte element, and the name's hash sits 12 bytes into it.
    // The first 12 bytes of both spots are left alone here.
    std::vector<size_t> spots = b.List(Dravex6Controller::kOffSpots, 2, 16);
    b.U32(spots[0] + 12, tools::PakCrc("SpotNear"));
    b.U32(spots[1] + 12, tools::PakCrc("SpotFar"));
    b.U32(Dravex6Controller::kOffWalkTargetCRC, tools::PakCrc("PodWalk"));
    // Five places, of which the first two share one helper and the last two name none. Keep the
    // count and the order when adding a place, because the record carries no names for its
    // entries.
    b.SelfOffset(Dravex6Controller::kOffStagePlaces,
                 b.Record({tools::PakCrc("Place0"), tools::PakCrc("Place0"), tools::PakCrc("Place2"), 0xFFFFFFFFu, 0xFFFFFFFFu}));
    b.U32(Dravex6Controller::kOffStompSpotCRC, tools::PakCrc("Stomp"));
    b.U32(Dravex6Controller::kOffHeroPlace2CRC, tools::PakCrc("HeroPlace"));
    b.U32(Dravex6Controller::kOffHeroPlace4CRC, tools::PakCrc("HeroPlace"));
    b.U32(Dravex6Controller::kOffEndCameraCRC, tools::PakCrc("EndCam"));
    // These three offsets are what the end camera test computes with: 1 along the side axis, 2 up
    // and 4 back against the forward axis. Changing one of them changes the position expected
    // there.
    b.F32(Dravex6Controller::kOffCamSide, 1.0f);
    b.F32(Dravex6Controller::kOffCamUp, 2.0f);
    b.F32(Dravex6Controller::kOffCamForward, -4.0f);
    for (uint32_t off : {Dravex6Controller::kOffLandingSpotCRC, Dravex6Controller::kOffGrabPosCRC,
                         Dravex6Controller::kOffThrowSpotCRC, Dravex6Controller::kOffPosQueryCRC}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    // One action per list makes the counts exact: a single trace line to Stage0Light means one run
    // of the stage 0 list, and a single line to PromptHud means one run of the prompt's exit list.
    b.Actions(Dravex6Controller::kOffStage0Actions, {{tools::PakCrc("Stage0Light"), 0xFDB1B17Du, {}}});
    b.Actions(Dravex6Controller::kOffPromptExitActions, {{tools::PakCrc("PromptHud"), 0xFDB1B17Du, {}}});
    return b.Bytes();
}

// The boss, its controller, the hero and the level objects they name.
struct ChipRun {
    // The order of declaration matters: the directory is built before the sandbox that takes its
    // path, and it is destroyed after the sandbox is gone.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl;
    // Everything is spawned first, then the sandbox starts, and only then are handles used for
    // registration. The closing step gives the objects one frame before a test sends its first
    // message.
    explicit ChipRun(const char* name) : dir(name), sb(dir.Path()) {
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        o.resources = [](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, tools::Dravex6SandboxBlocks(), 7200); };
        // The boss starts inactive so that its activation is the controller's doing. The spawn
        // test depends on this: a boss active from the beginning would hide a refused spawn.
        o.objectActive = false;
        boss = sb.Spawn("Dravex6", BossBlock(), o);
        hero = sb.SpawnHelper("Hero", 2);
        ctrl = sb.Spawn("Dravex6Controller", ControllerBlock(), {.package = 2, .name = "Dravex6Ctrl"});
        // This covers the names hashed in BossBlock and ControllerBlock apart from the boss
        // itself. A new name in either block needs an entry here as well.
        for (const char* helper : {"Show3", "Show2", "Show1", "Hide", "SpotNear", "SpotFar", "PodWalk", "Place0", "Place2",
                                   "Stomp", "HeroPlace", "EndCam", "Stage0Light", "PromptHud"}) {
            sb.SpawnHelper(helper, 2);
        }
        EXPECT_TRUE(sb.Start());
        // Ray queries get a scripted answer of 1, so no collision geometry has to exist in the
        // sandbox.
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(1); });
        // The hero goes into player slot 0, the slot that PlayerData::Hero(0) reads when the chip
        // test checks the fight's end.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper, not
    // the calling test. That is why results are passed out through captured variables: if the
    // logic is not found, the caller goes on with its initial value, for instance 0.
    template <class T, class F>
    void On(sandbox::Obj o, F fn) {
        ASSERT_TRUE(sb.WithLogic<T>(o, fn));
    }
    template <class F>
    void Boss(F fn) { On<Dravex6>(boss, fn); }
    template <class F>
    void Ctrl(F fn) { On<Dravex6Controller>(ctrl, fn); }
    // Besides the position this sets a fixed orientation, up along +Y and front along +Z, so an
    // earlier rotation of the object is lost. The name is looked up anew for each call.
    void Place(const std::string& name, const BXVector3& at) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(sb.Handle(sb.Find(name)), nullptr, &up, &front, &at);
    }
    BXVector3 PosOf(const std::string& name) {
        BUVector3 p;
        gpAPIGameObj->GetPos(sb.Handle(sb.Find(name)), nullptr, nullptr, nullptr, nullptr, &p);
        return BXVector3(p);
    }
    // Sends a trigger action {0, action, 0, argument} to the controller.
    void Action(uint32_t action, uint32_t argument = 0) {
        const uint32_t record[4] = {0, action, 0, argument};
        // The payload copies this struct, which refers to the four words by address, so the local
        // record has to outlive delivery. It does: the chip test sees the effects of an action
        // directly after this call, with no step between.
        DoActionData d{0xFFFFFFFFu, record};
        std::vector<uint8_t> bytes(sizeof d);
        std::memcpy(bytes.data(), &d, sizeof d);
        sb.Send(ctrl, kMsg_DoAction, bytes);
    }
    // The boss activated by its controller in a stage (no checkpoint: spawning passes).
    void StartStage(uint32_t stage) {
        // The argument is the stage to start. The two steps that follow let the request and the
        // boss's activation run through before a test looks at either object.
        Action(kAction_Dravex6StartStage, stage);
        sb.Step();
        sb.Step();
    }
    uint32_t State() {
        uint32_t s = 0;
        Boss([&](Dravex6& d) { s = d.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // Reads the state that has been queued, not the one that is running. The tests can therefore
    // judge a decision right after it is made, without stepping the sandbox and giving the boss a
    // chance to move on.
    uint32_t Next() {
        uint32_t s = 0;
        Boss([&](Dravex6& d) { s = d.GetNextState(BaseAI::kMainLayer); });
        return s;
    }
    // Counts trace lines that contain the text, over the whole run, because the trace is not
    // cleared between steps. Expected numbers are therefore cumulative, and a line containing the
    // text twice still counts once.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST(Dravex6Tests, SpawnWaitsForACheckpointPastSixty) {
    // The child process confines the static state these tests write, such as the checkpoint
    // pointers and player data, so that nothing carries over into the next test.
    test::RunInChildProcess([] {
        ChipRun run("dravex6_spawn");
        // The static pointer refers to this local, so it has to be cleared before the lambda ends.
        // The index of 60 is the limit itself, and it is still refused: the gate opens above 60.
        CheckpointRef at60;
        at60.uiIndex = 60;
        CheckpointUtil::smpCurrentPermanentCheckpoint = &at60;
        run.StartStage(0);
        EXPECT_FALSE(gpAPIGameObj->IsActive(run.sb.Handle(run.boss), nullptr));
        EXPECT_EQ(run.Count("spawn refused at checkpoint 60"), 1u);
        // No current checkpoint reads as -1 and passes.
        CheckpointUtil::smpCurrentPermanentCheckpoint = nullptr;
        // The temporary checkpoint is cleared along with the permanent one, since either could
        // serve as the current checkpoint.
        CheckpointUtil::smpCurrentTempCheckpoint = nullptr;
        run.StartStage(0);
        EXPECT_TRUE(gpAPIGameObj->IsActive(run.sb.Handle(run.boss), nullptr));
        // The stage was requested twice, yet this line and the Stage0Light action appear once. The
        // refused request must leave no trace of a started stage and must not run the stage's
        // action list.
        EXPECT_EQ(run.Count("Dravex6Ctrl stage 0"), 1u);
        EXPECT_EQ(run.Count("kMsg_DoAction -> Stage0Light"), 1u) << run.sb.TraceText();
        run.Boss([](Dravex6& d) {
            // Stage 0 starts with the full three chips. The other tests show the count falling
            // with the stage: stage 1 starts with two and stage 3 with one.
            EXPECT_EQ(d.muiChipCount, 3u);
            EXPECT_TRUE(d.mbForcedRunningStart);
            EXPECT_TRUE(d.CanShowHealthBar());
        });
    });
}

TEST(Dravex6Tests, EachNextStepBreaksAChipAndTheThirdKills) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_chips");
        run.StartStage(0);
        const uint32_t phases[] = {1, 2, 3};
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The flag is cleared by hand so that each break begins from the same condition,
            // whatever the previous one left in it.
            run.Boss([](Dravex6& d) { d.mbRegenPending = 0; });
            run.Action(kAction_DravexNextStep);
            // The log names the chips that remain, 2 - i: the first pass expects "chip broken 2",
            // the last "chip broken 0". Boss and controller hold separate phase numbers, and the
            // checks below require both to advance together.
            EXPECT_EQ(run.Count("chip broken " + std::to_string(2 - i)), 1u);
            run.Boss([&](Dravex6& d) { EXPECT_EQ(d.muiPhase, phases[i]); });
            run.Ctrl([&](Dravex6Controller& c) { EXPECT_EQ(c.muiPhase, phases[i]); });
            // The count is cumulative, so it reads 1, 2 and 3 over the passes. A repeated break
            // within one pass would show up here as a number too high.
            EXPECT_EQ(run.Count("kMsg_DoAction -> Hide"), i + 1);
        }
        EXPECT_EQ(run.Next(), uint32_t(BaseDravex::kState_Dead));
        // A break after death is refused: the count does not wrap.
        run.Boss([](Dravex6& d) { d.ChipBroken(); });
        // The chip count is unsigned, so one more decrement at 0 would give 4294967295 and a boss
        // with chips again. The call has to be refused before the subtraction.
        EXPECT_EQ(run.Count("chip broken refused"), 1u);
        run.Boss([](Dravex6& d) { EXPECT_EQ(d.muiChipCount, 0u); });
        // The fight's end is flagged, and a new stage clears it.
        run.sb.Send(run.ctrl, kMsg_DravexUnnamed920BA091);
        EXPECT_EQ(PlayerData::Hero(0)->bBossFightOver, 1);
        run.sb.Send(run.ctrl, kMsg_BossPhaseChanged, U32(4));
        EXPECT_EQ(PlayerData::Hero(0)->bBossFightOver, 0);
    });
}

// Two requests compete for the next state here: the last chip asks for death, and the controller's
// switch to stage 4 asks for a decision. Death must win whichever of them comes later.
TEST(Dravex6Tests, TheLastChipBrokenInStageThreeKillsThoughStageFourAsksForADecision) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_stage3_death");
        run.StartStage(3);
        run.Boss([](Dravex6& d) {
            EXPECT_EQ(d.muiChipCount, 1u);
            d.mbRegenPending = 0;
        });
        // The break advances both to 4, whose switch asks the boss to decide: it stays dead.
        run.Action(kAction_DravexNextStep);
        EXPECT_EQ(run.Count("chip broken 0"), 1u);
        run.Ctrl([](Dravex6Controller& c) { EXPECT_EQ(c.muiPhase, 4u); });
        EXPECT_EQ(run.Next(), uint32_t(BaseDravex::kState_Dead)) << run.sb.TraceText();
        // The same rule for a direct message: a charge requested after death must not replace the
        // queued state, or the fight would carry on without chips.
        run.sb.Send(run.boss, kMsg_DravexChargeNext);
        EXPECT_EQ(run.Next(), uint32_t(BaseDravex::kState_Dead));
    });
}

TEST(Dravex6Tests, SetPhaseOnlySetsThePhaseAndABreakInPhaseOneRegenerates) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_setphase");
        run.StartStage(1);
        run.Boss([](Dravex6& d) {
            EXPECT_EQ(d.muiChipCount, 2u);
            // A health of 40 out of 300 makes an unwanted regeneration visible. If the phase
            // message also restored health or chose a state, the 40 or the queued Idle would
            // change.
            d.mKnowledgeBank.muiHealth = 40;
            d.SetNextState(BaseDravex::kState_Idle);
        });
        run.sb.Step();
        run.sb.Send(run.boss, kMsg_DravexSetPhase, U32(1));
        run.Boss([](Dravex6& d) {
            EXPECT_EQ(d.HitPoints(), 40u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
            // The break into phase 2 takes phase 2's ratio: 300 x 0.7.
            d.mbRegenPending = 1;
            d.ChipBroken();
            EXPECT_EQ(d.muiPhase, 2u);
            EXPECT_EQ(d.HitPoints(), 210u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Regen));
            EXPECT_FALSE(d.CanShowHealthBar());
        });
    });
}

TEST(Dravex6Tests, SpecialDecisionsByPhase) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_specials");
        run.StartStage(0);
        run.Boss([](Dravex6& d) {
            // Phase 3: the charges, then a stomp that draws 2 or 3 new charges.
            d.muiPhase = 3;
            d.mbStandStillDone = 0;
            d.muiChargesLeft = 2;
            // Two charges are left, so the first two calls each spend one and queue state 9. The
            // third finds none, queues state 36 and draws a new supply, which is random and
            // therefore checked as a range.
            for (uint32_t expected : {9u, 9u, 36u}) {
                EXPECT_TRUE(d.CheckSpecialDecisions());
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), expected);
            }
            EXPECT_GE(d.muiChargesLeft, 2u);
            EXPECT_LE(d.muiChargesLeft, 3u);
            EXPECT_EQ(d.muiLastDecision, 13u);
            // The finished stand-still takes precedence over charges: two or three are available
            // again at this point, yet the short possession is chosen.
            d.mbStandStillDone = 1;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_PossessedShort));
            // Phase 2: charge, else search, else a short possession.
            d.muiPhase = 2;
            struct Case {
                bool charge, search;
                uint32_t state;
            } cases[] = {{true, true, 9}, {false, true, 21}, {false, false, 50}};
            for (const Case& c : cases) {
                // Both flags are written for each case, because a decision may consume them. The
                // first case sets both, which proves that the charge goes before the search.
                d.mbChargeNext = c.charge;
                d.mbSearchNext = c.search;
                EXPECT_TRUE(d.CheckSpecialDecisions());
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.state);
            }
            // Phase 1: a boss that may decide draws; one that may not is possessed briefly.
            d.muiPhase = 1;
            d.mbCanDecide = 1;
            // False means that no special decision was made and the ordinary draw may go ahead.
            // The same phase returns true once the boss may not decide.
            EXPECT_FALSE(d.CheckSpecialDecisions());
            d.mbCanDecide = 0;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_PossessedShort));
            d.muiPhase = 4;
            // mbCanDecide is still 0 from the phase 1 check, so this shows that phase 4 does not
            // inherit that phase's forced possession.
            EXPECT_FALSE(d.CheckSpecialDecisions());
        });
    });
}

TEST(Dravex6Tests, BelowThePhaseThresholdPossessedEarlyRegenLate) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_regen");
        run.StartStage(0);
        run.Boss([](Dravex6& d) {
            // In phase 0 the limit lies between 179 and 181 hit points. Falling below it leads to
            // state 48 in phases 0 and 1 and to state 33 in phase 2. Phase 3 does not yet react at
            // 150, and phase 5 does not react even at 1.
            struct Case {
                uint32_t phase, hp;
                bool pending;
                uint32_t state;
            } cases[] = {{0, 181, false, 0}, {0, 179, true, 48}, {1, 100, true, 48},
                         {2, 149, true, 33}, {3, 150, false, 0}, {5, 1, false, 0}};
            for (const Case& c : cases) {
                // Packs both inputs into one number for the failure message: phase 2 with 149 hit
                // points reads 2149.
                SCOPED_TRACE(c.phase * 1000 + c.hp);
                d.muiPhase = c.phase;
                d.mKnowledgeBank.muiHealth = c.hp;
                // Queues Idle before each check, so a case without regeneration can prove that the
                // queued state was left alone, and the previous case's result cannot be mistaken
                // for this one's.
                d.SetNextState(BaseDravex::kState_Idle);
                EXPECT_EQ(d.CheckForRegen(), c.pending);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.pending ? c.state : uint32_t(BaseDravex::kState_Idle));
            }
        });
    });
}

TEST(Dravex6Tests, HitFilterIsInstalledOnceOverTenAttacks) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_filter");
        run.StartStage(0);
        run.Boss([](Dravex6& d) {
            // Ten calls stand for ten attacks. The loop below then counts the whole filter table
            // and not just slot 0, so a duplicate is found in whichever slot it lands.
            for (int i = 0; i < 10; ++i) d.SetHitCallBackFunction();
            uint32_t used = 0;
            for (HitFilterFn f : d.mHitHelper.mapfnFilters) used += f != nullptr ? 1 : 0;
            EXPECT_EQ(used, 1u);
            EXPECT_EQ(d.mHitHelper.mapfnFilters[0], &BaseDravex::CheckNoDestructibleHit);
        });
    });
}

TEST(Dravex6Tests, ForcedWalkThrowsNearTheHeroBeforeArriving) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_walk");
        run.StartStage(0);
        // PodWalk is the walk target named in the controller's block. The expected log lines
        // contain its x and z, "0.0 10.0", so moving it means changing those as well.
        run.Place("PodWalk", BXVector3(0.0f, 0.0f, 10.0f));
        struct Case {
            const char* name;
            BXVector3 boss, hero;
            uint32_t state;
            const char* line;
        } cases[] = {
            {"hero within 2.5 at the target: thrown", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 12.0f}, 34, nullptr},
            {"away from the target: refused", {0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, 22, "walk to 0.0 10.0 refused"},
            {"at the target: arrived", {0.0f, 0.0f, 9.5f}, {20.0f, 0.0f, 0.0f}, 5, "walk to 0.0 10.0 arrived"},
        };
        // In the first case the boss already stands on the target with the hero 2 m away, so
        // throwing has to be tested before arriving. In the second it is 10 m short, and in the
        // third half a metre off with the hero far away.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run.Place("Dravex", c.boss);
            run.Place("Hero", c.hero);
            run.Boss([&](Dravex6& d) {
                // The state is driven by hand: enter, queue, then one update of a thirtieth of a
                // second. No sandbox step runs in between, so the placed positions are the ones
                // the update sees.
                d.EnterForcedWalk(0);
                d.SetNextState(Dravex6::kState_ForcedWalk);
                d.UpdateForcedWalk(1.0f / 30.0f);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.state);
            });
            if (c.line != nullptr) EXPECT_EQ(run.Count(c.line), 1u);
        }
        // One message over all three cases: the throw sends no arrival although the boss was on
        // the target.
        EXPECT_EQ(run.Count("send kMsg_DravexWalkArrived -> Dravex6Ctrl"), 1u) << run.sb.TraceText();
    });
}

TEST(Dravex6Tests, FreedSpotIsHandedOutAgain) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_spots");
        run.Place("Hero", BXVector3(0.0f, 0.0f, 0.0f));
        run.Place("SpotNear", BXVector3(3.0f, 0.0f, 0.0f));
        run.Place("SpotFar", BXVector3(8.0f, 0.0f, 0.0f));
        // Run again after the placing, because the controller was initialised in ChipRun before
        // the spots were moved and its spot table holds positions. SpotNear at 3 m is then too
        // near, and SpotFar at 8 m is the one candidate.
        run.Ctrl([](Dravex6Controller& c) { c.PostInit(); });
        auto ask = [&] {
            // The payload serves as both question and answer. It starts at 0, which is neither the
            // far spot's handle nor the 0xFFFFFFFF of an empty result, so an unanswered query
            // fails both kinds of check.
            std::vector<uint8_t> answer = U32(0);
            run.sb.SendQuery(run.ctrl, kMsg_GetSchmuSpot, &answer);
            uint32_t h = 0;
            std::memcpy(&h, answer.data(), 4);
            return h;
        };
        const uint32_t far = run.sb.Handle(run.sb.Find("SpotFar"));
        EXPECT_EQ(ask(), far);
        EXPECT_EQ(ask(), 0xFFFFFFFFu);
        run.sb.Send(run.ctrl, kMsg_FreeSchmuTarget, U32(far));
        EXPECT_EQ(ask(), far);
    });
}

TEST(Dravex6Tests, PromptLocksInputOneFrameLaterAndAlwaysUnlocks) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_prompt");
        run.sb.Send(run.ctrl, kMsg_DravexChargeRun);
        run.sb.Step();
        EXPECT_EQ(run.Count("Dravex6Ctrl prompt shown"), 1u);
        uint32_t mask = 0;
        run.Ctrl([&](Dravex6Controller& c) { mask = c.muiInputMask; });
        // The prompt is already logged as shown while the mask is still 0, so the lock belongs to
        // a later frame than the display.
        EXPECT_EQ(mask, 0u);
        run.sb.Step();
        run.sb.Step();
        run.Ctrl([&](Dravex6Controller& c) {
            mask = c.muiInputMask;
            EXPECT_EQ(c.GetCurrentState(), uint32_t(Dravex6Controller::kState_PromptShown));
        });
        EXPECT_NE(mask, 0u);
        EXPECT_EQ(run.Count("Dravex6Ctrl input mask " + std::to_string(mask)), 1u);
        // Left without an answer: the mask goes all the same.
        run.sb.Send(run.ctrl, kMsg_DravexGrabStarted);
        run.sb.Step();
        run.Ctrl([&](Dravex6Controller& c) {
            EXPECT_EQ(c.muiInputMask, 0u);
            EXPECT_EQ(c.mbPromptAnswered, 0);
        });
        uint32_t held = 0;
        // The controller's own field being 0 is not enough: the entry must also be gone from the
        // global mask table, or the player's input would stay locked with nobody left holding the
        // handle. That is why the handle was saved beforehand.
        EXPECT_FALSE(GameStateManager::smInputMask.GetElementFromHandle(mask, held));
        EXPECT_EQ(run.Count("kMsg_DoAction -> PromptHud"), 1u);
    });
}

TEST(Dravex6Tests, AnsweredPromptTellsTheHeroThreeFramesLater) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_answer");
        const sandbox::Obj scaler = run.sb.SpawnHelper("TimeScaler", 2);
        // The manager's static handle is pointed at a plain helper, so the slow-motion messages
        // end up in the trace where they can be counted.
        TimeScaleManager::smhTimeScaleManager = run.sb.Handle(scaler);
        run.sb.Send(run.ctrl, kMsg_DravexChargeRun);
        run.sb.Step();
        // The slow motion asked for: 0.2 (0x3E4CCCCD) at priority 2.
        EXPECT_EQ(run.Count("kMsg_TimeScaleStart -> TimeScaler"), 1u) << run.sb.TraceText();
        // The trace prints payload bytes in memory order, so 0x3E4CCCCD appears reversed, as cd cc
        // 4c 3e.
        EXPECT_EQ(run.Count("cdcc4c3e"), 1u);
        // Only logic input 54 of the first player answers.
        run.sb.Answer("APIInput.IsInputDown", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(c.values[0].i == 54 ? 1 : 0);
        });
        run.sb.Step();
        const uint32_t answered = run.sb.Frame();
        EXPECT_EQ(run.Count("Dravex6Ctrl prompt answered"), 1u) << run.sb.TraceText();
        // Four steps go one past the expected frame. Since the check below names the exact frame,
        // a message sent too early or too late is caught: an answer in frame 5 must produce a line
        // starting with F8.
        for (int i = 0; i < 4; ++i) run.sb.Step();
        run.Ctrl([](Dravex6Controller& c) {
            EXPECT_EQ(c.mbPromptAnswered, 1);
            EXPECT_EQ(c.muiInputMask, 0u);
        });
        const std::string told = "F" + std::to_string(answered + 3) + " send kMsg_DecoyDismiss -> Hero";
        EXPECT_EQ(run.Count(told), 1u) << run.sb.TraceText();
        // The level's end of the prompt re-places the hero and ends the slow motion.
        run.Action(kAction_Dravex6PromptEnd);
        run.sb.Step();
        EXPECT_EQ(run.Count("kMsg_TimeScaleStop -> TimeScaler"), 1u);
        EXPECT_EQ(run.Count("Dravex6Ctrl prompt closed"), 1u);
    });
}

TEST(Dravex6Tests, EndCameraKeepsItsAxesAndFollowsTheBoss) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_endcam");
        // Hero at the origin and boss 10 m along +Z fix the forward axis at (0,0,1) when the
        // camera starts.
        run.Place("Hero", BXVector3(0.0f, 0.0f, 0.0f));
        run.Place("Dravex", BXVector3(0.0f, 0.0f, 10.0f));
        run.sb.Send(run.ctrl, kMsg_DravexUnnamed9C63446D);
        run.sb.Step();
        // Both are moved so that a recomputed axis would differ: from (10,0,10) to (0,0,20) it
        // would be about (-0.71, 0, 0.71). A z of 1 and an x of 0 afterwards prove that the first
        // axis was kept.
        run.Place("Hero", BXVector3(10.0f, 0.0f, 10.0f));
        run.Place("Dravex", BXVector3(0.0f, 0.0f, 20.0f));
        run.sb.Step();
        run.Ctrl([](Dravex6Controller& c) {
            EXPECT_EQ(c.GetCurrentState(), uint32_t(Dravex6Controller::kState_EndPodGrabCam));
            EXPECT_FLOAT_EQ(c.mvCamForward.z, 1.0f);
            EXPECT_FLOAT_EQ(c.mvCamForward.x, 0.0f);
        });
        // forward (0,0,1) x up (0,1,0) = side (-1,0,0): boss + side x 1 + up x 2 + forward x -4.
        const BXVector3 cam = run.PosOf("EndCam");
        // From the boss's new position (0,0,20), the side offset gives x = -1, the height gives y
        // = 2 and the forward offset gives z = 20 - 4 = 16. The old boss position would have given
        // z = 6.
        EXPECT_FLOAT_EQ(cam.x, -1.0f);
        EXPECT_FLOAT_EQ(cam.y, 2.0f);
        EXPECT_FLOAT_EQ(cam.z, 16.0f);
    });
}

TEST(Dravex6Tests, TuningListsAreReadOnlyInsideTheBlockAndWithinNinePhases) {
    test::RunInChildProcess([] {
        ChipRun run("dravex6_tuning");
        // The block with its size word first.
        auto sized = [](const std::vector<uint8_t>& bytes) {
            // The size word counts itself, so 100 bytes of content are announced as 104. Field
            // offsets are measured from this word, which lets the test patch them directly below.
            std::vector<uint8_t> b = U32(uint32_t(bytes.size() + 4));
            b.insert(b.end(), bytes.begin(), bytes.end());
            return b;
        };
        tools::Dravex6Tuning t;
        // Twelve entries exceed the nine phases there is room for, so the reader has to stop at
        // kMaxPhaseValues while the other lists keep their full length.
        t.regenThreshold.assign(12, 0.5f);
        std::vector<uint8_t> longList = sized(tools::Dravex6TuningBlock(t));
        std::vector<uint8_t> outside = longList;
        // The packed field becomes 0x00047FF0: 0x7FF0 in the low half points far beyond the block,
        // and the 4 in the high half still claims four entries.
        const uint32_t farAway = 0x7FF0u | (4u << 16);
        std::memcpy(&outside[Dravex6::kOffRegenRatio], &farAway, 4);
        std::vector<uint8_t> shortBlock(longList.begin(), longList.begin() + Dravex6::kBlockSize - 4);
        const uint32_t shortSize = uint32_t(shortBlock.size());
        // The size word is corrected to the shortened length, so the refusal comes from a block 4
        // bytes below the minimum and not from a size that disagrees with the data.
        std::memcpy(shortBlock.data(), &shortSize, 4);
        run.Boss([&](Dravex6& d) {
            EXPECT_TRUE(d.ReadTuning(longList.data()));
            EXPECT_EQ(d.muiRegenThresholdCount, Dravex6::kMaxPhaseValues);
            EXPECT_EQ(d.muiRegenRatioCount, 4u);
            // A list outside the block is dropped on its own: its count becomes 0 and the read as
            // a whole still succeeds, unlike the short block at the end, which is refused
            // entirely.
            EXPECT_TRUE(d.ReadTuning(outside.data()));
            EXPECT_EQ(d.muiRegenRatioCount, 0u);
            // Without ratios, a phase regenerates to full hit points.
            d.muiPhase = 2;
            d.SetRegenHitPoints();
            EXPECT_EQ(d.HitPoints(), d.MaxHitPoints());
            EXPECT_FALSE(d.ReadTuning(shortBlock.data()));
        });
    });
}

}  // namespace dravex6
