// The hero's blows in the logic sandbox: a stand-in hero in Combo with a scripted move hits
// training dummies through its contacts. One swing hits a dummy once however many points touch;
// the move's damage lands in the hit record's damage word and its node comes back as the
// result's tag; every result counts one hit on the combo meter; a wall between stops the blow; a
// killed combo camera is never registered; a kill asks for the kill freeze; the hero is the
// target searches' searcher; the hit-effect table holds what its block holds and no more; a
// move's paired entries activate their objects, whose forwarded events, contacts and animation
// ends the hero takes as its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoCombatDummy.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The stand-in hero with its combat members open to the tests.
class CombatHeroForTest : public DemoHeroVK {
public:
    static CombatHeroForTest* spHero;
    explicit CombatHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    ~CombatHeroForTest() override {
        if (spHero == this) spHero = nullptr;
    }
    // The test's requests, run inside the hero's own message handling: a move start (node and
    // move), a new swing, a camera pick.
    static constexpr uint32_t kTestMsg_StartMove = 0x7E570001u;
    static constexpr uint32_t kTestMsg_NewSwing = 0x7E570002u;
    static constexpr uint32_t kTestMsg_PickCamera = 0x7E570003u;
    static constexpr uint32_t kTestMsg_LoadMoves = 0x7E570004u;
    static constexpr uint32_t kTestMsg_SwingContact = 0x7E570005u;
    static constexpr uint32_t kTestMsg_LoadHitFX = 0x7E570006u;
    static constexpr uint32_t kTestMsg_EnterComboAt = 0x7E570007u;
    static constexpr uint32_t kTestMsg_SetTarget = 0x7E570008u;
    static constexpr uint32_t kTestMsg_SetDeathPending = 0x7E570009u;
    static constexpr uint32_t kTestMsg_SetBodyPrimitive = 0x7E57000Au;
    static constexpr uint32_t kTestMsg_SetCurrentMove = 0x7E57000Bu;
    struct StartRequest {
        uint32_t uiNode;
        const CombatMoveArgs* pMove;
    };
    int32_t HandleMessage(uint32_t message, void* data) override {
        switch (message) {
            case kTestMsg_StartMove: {
                StartRequest r{};
                std::memcpy(&r, data, sizeof r);
                maComboData[kComboSlot_Current] = ComboData();
                maComboData[kComboSlot_Current].uiNode = r.uiNode;
                maComboData[kComboSlot_Current].pMove = r.pMove;
                if (r.pMove != nullptr) maComboData[kComboSlot_Current].ucMoveFlags = r.pMove->ucMoveFlags;
                DoGenericComboStartStuff();
                // The stand-in's body has no combat primitives: any primitive's contact counts.
                mCombatFlow.bAnyPrimitive = true;
                return 1;
            }
            case kTestMsg_NewSwing:
                ResetGOHitList();
                mCombatFlow.bAnyPrimitive = true;
                return 1;
            case kTestMsg_LoadMoves: {
                const uint8_t* block = nullptr;
                std::memcpy(&block, data, sizeof block);
                mComboHelper.SetComboDataBlock(block, kComboLayer_Default);
                return 1;
            }
            case kTestMsg_SwingContact: {
                PhysicPrimCollision_MsgData c;
                std::memcpy(&c, data, sizeof c);
                HandleSwingPhysPrimCol(c);
                return 1;
            }
            case kTestMsg_LoadHitFX: {
                const uint8_t* block = nullptr;
                std::memcpy(&block, data, sizeof block);
                LoadComboHitFX(block);
                return 1;
            }
            case kTestMsg_EnterComboAt: {
                // Combo's entry with the current move and `target` as the combat target.
                StartRequest r{};
                std::memcpy(&r, data, sizeof r);
                maComboData[kComboSlot_Current].pMove = r.pMove;
                mhCombatTarget = GameObjHandle(r.uiNode);
                EnterCombo(kHeroState_Idle);
                return 1;
            }
            case kTestMsg_SetTarget:
                std::memcpy(&mhCombatTarget, data, 4);
                return 1;
            case kTestMsg_SetDeathPending:
                // About to die while a flinch is pending: the move's update runs once.
                mbDeathPending = true;
                RequestState(kHeroState_HurtMedium);
                DoGenericComboUpdateStuff(1.0f / 30.0f);
                return 1;
            case kTestMsg_SetBodyPrimitive:
                maiPrimitives[0] = 0;
                return 1;
            case kTestMsg_SetCurrentMove: {
                // The loaded moveset's move of a node as the current move.
                uint32_t node = 0;
                std::memcpy(&node, data, 4);
                maComboData[kComboSlot_Current] = ComboData();
                maComboData[kComboSlot_Current].uiNode = node;
                maComboData[kComboSlot_Current].pMove = mComboHelper.GetComboMove(node);
                return 1;
            }
            case kTestMsg_PickCamera:
                std::memcpy(&maComboData[kComboSlot_Current].hPickedObject, data, 4);
                return 1;
            default:
                return DemoHeroVK::HandleMessage(message, data);
        }
    }
    const HitData& Hit() const { return mHit; }
    GameObjHandle Paired(uint32_t i) const { return maPairedHelpers[i].GetPairedObject(); }
    uint32_t PairedPhase(uint32_t i) const { return maPairedHelpers[i].GetCurrentPhase(); }
    GameObjHandle HitFX(uint32_t node) const { return GetComboHitCombatFX(node); }
    bool CancelWindow() const { return mCombatFlow.bCancelWindow; }
    BXVector3 StepScale() const { return mvMoveByAnimScale; }
    float SwingKickResetDelay() const { return mfSwingKickTargetResetDelay; }
    GameObjHandle CombatTarget() const { return mhCombatTarget; }
};
CombatHeroForTest* CombatHeroForTest::spHero = nullptr;

GL_LOGIC_FACTORY(CombatHeroForTest)

std::vector<uint8_t> DummyBlock(uint32_t health) {
    tools::ParamBlockBuilder b(20);
    b.U32(12, health);
    b.U32(16, 4);
    return b.Bytes();
}

std::vector<uint8_t> SetState(uint32_t state) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    const float ground = 0.0f;
    std::memcpy(r + 8, &ground, 4);
    return std::vector<uint8_t>(r, r + sizeof r);
}

// A punch: hit type 2, force 1, damage 10 (the hit definition's last word).
CombatMoveArgs Punch(uint32_t damage, float force = 1.0f) {
    CombatMoveArgs m;
    m.hit.uiType = 2;
    m.hit.fForce = force;
    m.hit.uiFlags = damage;
    return m;
}

// A sandbox with a floor, the test hero in Combo (registered as universe 0's hero) and two
// dummies 2 m and 6 m ahead of it.
struct CombatRun {
    testsupport::TestTempDir dir{"herocombat"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, dummyA, dummyB, camera;
    CombatRun() {
        static const bool sAdded = GLAddLogicClass("CombatHeroForTest", &GLInstanciateCombatHeroForTest);
        EXPECT_TRUE(sAdded);
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 20.0f};
        sb.World().AddWall(floorLo, floorHi);
        dummyA = sb.Spawn("DemoCombatDummy", DummyBlock(100), {.package = 2, .name = "DummyA"});
        dummyB = sb.Spawn("DemoCombatDummy", DummyBlock(30), {.package = 3, .name = "DummyB"});
        camera = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "ComboCam"});
        hero = sb.Spawn("CombatHeroForTest", {}, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        Place(dummyA, 0.0f, 2.0f);
        Place(dummyB, 0.0f, 6.0f);
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, SetState(kHeroState_Combo));
        sb.Step();
    }
    void Place(sandbox::Obj o, float x, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, -1.0f), pos(x, 0.0f, z);
        gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &pos);
    }
    CombatHeroForTest& H() { return *CombatHeroForTest::spHero; }
    void StartMove(uint32_t node, const CombatMoveArgs* move) {
        const CombatHeroForTest::StartRequest r{node, move};
        std::vector<uint8_t> b(sizeof r);
        std::memcpy(b.data(), &r, sizeof r);
        // In Combo again (a move without animations goes back to Idle when its sequence would
        // start).
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, SetState(kHeroState_Combo));
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, CombatHeroForTest::kTestMsg_StartMove, b);
    }
    // Combo's entry with `move` as the current move and `target` as the combat target.
    void EnterComboAt(sandbox::Obj target, const CombatMoveArgs* move) {
        const CombatHeroForTest::StartRequest enter{sb.Handle(target), move};
        std::vector<uint8_t> b(sizeof enter);
        std::memcpy(b.data(), &enter, sizeof enter);
        sb.BeginFrame();
        sb.Send(hero, CombatHeroForTest::kTestMsg_EnterComboAt, b);
    }
    // A contact of the hero's body with `other` at `point` (the physics' contact message).
    void Contact(sandbox::Obj other, float y, float z) {
        PhysicPrimCollision_MsgData c;
        c.hOther = sb.Handle(other);
        c.vPoint = BUVector3(0.0f, y, z);
        std::vector<uint8_t> b(sizeof c);
        std::memcpy(b.data(), &c, sizeof c);
        sb.Send(hero, kContactMessage, b);
    }
    static constexpr uint32_t kContactMessage = 7;
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
};

TEST(HeroCombat, OneSwingHitsOnceWithTheMovesDamageAndNodeAndEachResultCountsOne) {
    test::RunInChildProcess([] {
        // The moves outlive the run: the hero's current move points at them until it leaves
        // Combo at the run's end.
        const CombatMoveArgs punch = Punch(10), finisher = Punch(20, 4.0f), grab = Punch(0);
        CombatRun r;
        ASSERT_NE(CombatHeroForTest::spHero, nullptr);
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Combo));
        r.StartMove(1, &punch);
        EXPECT_EQ(r.H().Hit().iDamage, 10);
        EXPECT_EQ(r.H().Hit().uiTagValue, 1u);
        // Four contact points of one swing: one hit.
        for (float y : {0.5f, 0.8f, 1.1f, 1.4f}) r.Contact(r.dummyA, y, 1.6f);
        r.Steps(2);
        EXPECT_EQ(r.Lines("dummy DummyA hit node 1 damage 10 health 90"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("DemoHeroVK hit DummyA node 1 type 2"), 1u);
        EXPECT_EQ(r.Lines("result DummyA kind 1 node 1"), 1u);
        EXPECT_EQ(PlayerData::GetCurrentCombo(0), 1u);
        // The next swing hits again; a heavy blow counts one as well.
        r.StartMove(3, &finisher);
        r.Contact(r.dummyA, 1.0f, 1.6f);
        r.Steps(2);
        EXPECT_EQ(r.Lines("dummy DummyA hit node 3 damage 20 health 70"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("result DummyA kind 1 node 3"), 1u);
        EXPECT_EQ(PlayerData::GetCurrentCombo(0), 2u);
        // The same swing touching again: nothing more.
        r.sb.BeginFrame();
        r.Contact(r.dummyA, 1.2f, 1.6f);
        r.Steps(2);
        EXPECT_EQ(r.Lines("dummy DummyA hit"), 2u);
        // A grab's start counts one hit as well, before any blow lands.
        r.StartMove(55, &grab);
        EXPECT_EQ(PlayerData::GetCurrentCombo(0), 3u);
    });
}

TEST(HeroCombat, TheHeroInComboIsTheSearcherOfTheTargetSearches) {
    test::RunInChildProcess([] {
        CombatRun r;
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Combo));
        const TargetManagerInitData& global = TargetManager::GetGlobalParams();
        EXPECT_EQ(global.hSearcher, r.sb.Handle(r.hero));
        EXPECT_FLOAT_EQ(global.vOriginOffset.y, 1.0f);
        EXPECT_EQ(global.hExcluded, kInvalidGameObjHandle);
        // Combat (type 0) scores distance, angle and sight; type 1 searches 0.1 to 15 m; type 2
        // reaches the web throw's 25 m.
        EXPECT_EQ(TargetManager::GetGroupParams(0)->uiScoringFlags, 22u);
        EXPECT_FLOAT_EQ(TargetManager::GetGroupParams(1)->fMinDistance, 0.1f);
        EXPECT_FLOAT_EQ(TargetManager::GetGroupParams(1)->fMaxDistance, 15.0f);
        EXPECT_FLOAT_EQ(TargetManager::GetGroupParams(2)->fMaxDistance, 25.0f);
    });
}

TEST(HeroCombat, ASwingContactHitsFromFiveMetresASecondWithTheSwingMove) {
    test::RunInChildProcess([] {
        // A moveset whose node 113 is the swing kick (it outlives the run: the hero reads it).
        std::vector<tools::ComboMoveDesc> moves(2);
        moves[0].next = {};
        moves[1].uiNode = CombatHeroForTest::kSwingHitNode;
        const std::vector<uint8_t> block = tools::WithSizeWord(tools::ComboMovesetBlock(moves));
        CombatRun r;
        const uint8_t* at = block.data();
        std::vector<uint8_t> ref(sizeof at);
        std::memcpy(ref.data(), &at, sizeof at);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_LoadMoves, ref);
        struct Case {
            float speed;
            uint32_t hits;
        } cases[] = {{4.9f, 0}, {5.0f, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.speed);
            PhysicPrimCollision_MsgData contact;
            contact.hOther = r.sb.Handle(c.hits == 0 ? r.dummyB : r.dummyA);
            std::vector<uint8_t> b(sizeof contact);
            std::memcpy(b.data(), &contact, sizeof contact);
            r.sb.BeginFrame();
            r.sb.World().SetVelocity(r.sb.Handle(r.hero), 0.0f, 0.0f, c.speed);
            r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SwingContact, b);
            r.Steps(2);
        }
        EXPECT_EQ(r.Lines("dummy DummyB hit"), 0u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyA hit node 113"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.H().SwingKickResetDelay(), CombatHeroForTest::skfSwingKickTargetResetDelay);
    });
}

TEST(HeroCombat, AWallBetweenStopsTheBlow) {
    test::RunInChildProcess([] {
        const CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        CombatRun r;
        const float lo[3] = {-3.0f, 0.0f, 0.9f}, hi[3] = {3.0f, 3.0f, 1.1f};
        r.sb.World().AddWall(lo, hi);
        r.StartMove(1, &punch);
        r.Contact(r.dummyA, 1.0f, 1.6f);
        r.Steps(2);
        EXPECT_EQ(r.Lines("dummy DummyA hit"), 0u) << r.sb.TraceText();
    });
}

TEST(HeroCombat, AKillAsksForTheKillFreezeAndAKilledCameraIsSkipped) {
    test::RunInChildProcess([] {
        CombatMoveArgs heavy = Punch(30, 4.0f);  // outlives the run (the hero points at it)
        heavy.uiCameraStartMode = 1;
        CombatRun r;
        const GameObjHandle cam = r.sb.Handle(r.camera);
        r.StartMove(3, &heavy);
        // The picked camera was killed since the pick: it is skipped, never registered.
        gpAPIGameObj->Kill(cam, nullptr);
        std::vector<uint8_t> pick(4);
        std::memcpy(pick.data(), &cam, 4);
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_PickCamera, pick);
        r.Contact(r.dummyB, 1.0f, 5.6f);
        r.Steps(3);
        EXPECT_EQ(r.Lines("dummy DummyB hit node 3 damage 30 health 0"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyB killed"), 1u);
        EXPECT_EQ(r.Lines("freeze kill scale 0.100"), 1u);
        EXPECT_EQ(r.Lines("kMsg_DuoFocusSetTarget"), 0u);
        EXPECT_EQ(r.Lines("-> ComboCam"), 0u);
        // Dead: the dummy answers so and takes no more hits.
        std::vector<uint8_t> dead = {0};
        r.sb.SendQuery(r.dummyB, kMsg_IsDead, &dead);
        EXPECT_EQ(dead[0], 1);
    });
}

TEST(HeroCombat, TheStateQueriesAnswerByTheHerosState) {
    test::RunInChildProcess([] {
        CombatRun r;
        struct Case {
            uint32_t state;
            uint32_t message;
            uint8_t answer;
        };
        const Case cases[] = {
            {kHeroState_Combo, kMsg_IsInComboState, 1},     {kHeroState_Combo, kMsg_IsInCombatState, 1},
            {kHeroState_Combo, kMsg_IsInWebStrike, 0},      {kHeroState_Idle, kMsg_IsInComboState, 0},
            {kHeroState_Idle, kMsg_IsInCombatState, 0},     {kHeroState_WebStrikeOutro, kMsg_IsInWebStrikeChain, 1},
            {kHeroState_WebStrikeOutro, kMsg_IsInWebStrike, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.state << " " << std::hex << c.message);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_DemoHeroVKSetState, SetState(c.state));
            r.sb.Step();
            ASSERT_EQ(r.H().GetCurrentState(0), c.state);
            std::vector<uint8_t> answer = {7};
            r.sb.SendQuery(r.hero, c.message, &answer);
            EXPECT_EQ(answer[0], c.answer);
        }
        // Outside AerialAttackOutro the aerial outro flag stays as it is.
        std::vector<uint8_t> flag = {1};
        r.sb.SendQuery(r.hero, kMsg_ClearAerialOutroFlag, &flag);
        EXPECT_EQ(flag[0], 1);
    });
}

TEST(HeroCombat, AForwardedEventIsTakenOnlyFromAPairedObjectWithAWholeRecord) {
    test::RunInChildProcess([] {
        CombatRun r;
        AnimEvent_MsgData event{};
        event.uiEventId = 0x20FAE89Fu;  // a paired object's weapon collisions on
        struct Case {
            const char* name;
            size_t bytes;
        };
        for (const Case& c : {Case{"the dummy is no paired object", sizeof(ForwardAnimEventData)}, Case{"a short record", 8}}) {
            SCOPED_TRACE(c.name);
            const ForwardAnimEventData forward{r.sb.Handle(r.dummyA), kMsg_AnimEvent, &event};
            std::vector<uint8_t> b(sizeof forward);
            std::memcpy(b.data(), &forward, sizeof forward);
            b.resize(c.bytes);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_ForwardAnimEvent, b);
            r.Steps(2);
            EXPECT_EQ(r.Lines("kMsg_ActivateObjWeaponCols"), 0u) << r.sb.TraceText();
        }
    });
}

TEST(HeroCombat, ThePrimitiveSwitchEventsRecordNamesThePrimitivesItSwitchesOn) {
    test::RunInChildProcess([] {
        CombatRun r;
        struct Case {
            uint32_t first;              // the message's word (the record's first switch)
            std::vector<uint32_t> more;  // the record's further switches
            const char* line;
        };
        const Case cases[] = {
            {1, {}, "window open 0x1\n"},
            {0, {}, "window open 0x1f\n"},  // no record: all five
            {1, {0, 1, 0, 1}, "window open 0x15\n"},
            {0, {1}, "window open 0x2\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            // The animation's block: its size, two header words, then the switches.
            std::vector<uint32_t> words = {0, 0, 0, c.first};
            words.insert(words.end(), c.more.begin(), c.more.end());
            words[0] = uint32_t(4 * words.size());
            std::vector<uint8_t> block(4 * words.size());
            std::memcpy(block.data(), words.data(), block.size());
            if (c.first == 0 && c.more.empty()) block.clear();
            r.sb.Answer("APIAnimation.AnimationGetEventParams", [block](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                std::memcpy(const_cast<void*>(call.values[3].p), block.data(), std::min<size_t>(block.size(), size_t(call.values[4].i)));
                return sandbox::Value::Int(int64_t(block.size()));
            });
            AnimEvent_MsgData event{};
            event.uiEventId = 0x956D7134u;
            event.uiData = c.first;
            std::vector<uint8_t> b(sizeof event);
            std::memcpy(b.data(), &event, sizeof event);
            const std::string before = r.sb.TraceText();
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_PostAnimEvent, b);
            r.Steps(1);
            const std::string after = r.sb.TraceText().substr(before.size());
            EXPECT_NE(after.find(c.line), std::string::npos) << after;
        }
    });
}

// A move (node 1, its one animation "PunchCue") with paired entries of `bytes` each, read
// through the moveset loader; the props and the cues answered as the level's objects and
// animations.
struct PairedRun {
    CombatRun r;
    sandbox::Obj propA = r.sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "PropA"});
    sandbox::Obj propB = r.sb.Spawn("SandboxEcho", {}, {.package = 6, .name = "PropB"});
    static constexpr uint32_t kAnimBase = 0xA0000000u;
    PairedRun() {
        r.sb.Step();
        const std::vector<std::pair<uint32_t, uint32_t>> objects = {{BUCRCGenerate("PropA"), r.sb.Handle(propA)},
                                                                    {BUCRCGenerate("PropB"), r.sb.Handle(propB)}};
        r.sb.Answer("APIGameObj.FindGameObjFromCRC", [objects](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            for (const auto& [crc, handle] : objects) {
                if (c.values.size() >= 2 && uint32_t(c.values[1].i) == crc) return sandbox::Value::Int(handle);
            }
            return std::nullopt;
        });
        r.sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || uint32_t(c.values[0].i) != StateAnimTreeHelper::kAnimationType) return std::nullopt;
            const uint32_t crc = uint32_t(c.values[1].i);
            if (crc == BUCRCGenerate("PunchCue")) return sandbox::Value::Int(kAnimBase + 1);
            if (crc == BUCRCGenerate("PropCue")) return sandbox::Value::Int(kAnimBase + 2);
            return std::nullopt;
        });
    }
    static std::vector<uint8_t> Moveset(const std::vector<std::pair<const char*, const char*>>& paired, uint32_t bytes,
                                        uint32_t keep = 0) {
        std::vector<tools::ComboMoveDesc> moves(1);
        moves[0].uiNode = 1;
        moves[0].uiKeep = keep;
        moves[0].auiSequence[0] = BUCRCGenerate("PunchCue");
        moves[0].paired = paired;
        moves[0].uiPairedBytes = bytes;
        return tools::WithSizeWord(tools::ComboMovesetBlock(moves));
    }
    // The trace written while `send` runs and two frames pass.
    template <typename F>
    std::string During(F send) {
        const std::string before = r.sb.TraceText();
        r.sb.BeginFrame();
        send();
        r.Steps(2);
        return r.sb.TraceText().substr(before.size());
    }
    static uint32_t Count(const std::string& text, const std::string& part) {
        uint32_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST(HeroCombat, AMovesPairedEntriesActivateTheirObjectsAndAShortEntryIsRefused) {
    test::RunInChildProcess([] {
        PairedRun p;
        const GameObjHandle a = p.r.sb.Handle(p.propA), b = p.r.sb.Handle(p.propB), none = kInvalidGameObjHandle;
        struct Case {
            const char* name;
            std::vector<std::pair<const char*, const char*>> paired;
            uint32_t bytes;
            GameObjHandle expect[2];
            uint32_t refused;  // lines refusing an entry
            uint32_t keep = 0;
            GameObjHandle kept[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};  // held once the move starts
        };
        const Case cases[] = {
            {"two entries", {{"PropA", "PropCue"}, {"PropB", "PropCue"}}, 52, {a, b}, 0},
            {"no entry", {}, 52, {none, none}, 0},
            {"entries one field short", {{"PropA", "PropCue"}, {"PropB", "PropCue"}}, 48, {none, none}, 2},
            {"two entries again", {{"PropA", "PropCue"}, {"PropB", "PropCue"}}, 52, {a, b}, 0},
            // A keeping move's start leaves the previous move's objects; its own entry restarts
            // the sequence on the object slot 0 holds, slot 1 stays as it is.
            {"one entry kept", {{"PropA", "PropCue"}}, 52, {a, b}, 0, 1, {a, b}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The blocks and moves outlive the case: the hero points at the current move.
            static std::vector<std::vector<uint8_t>> sBlocks;
            static std::vector<ComboMoveset> sSets;
            sBlocks.push_back(PairedRun::Moveset(c.paired, c.bytes, c.keep));
            sSets.emplace_back();
            ASSERT_TRUE(sSets.back().Load(sBlocks.back().data()));
            ASSERT_EQ(sSets.back().Moves().size(), 1u);
            const CombatMoveArgs* move = &sSets.back().Moves()[0];
            ASSERT_EQ(move->paired.size(), c.paired.size());
            // The move's sequence starts its paired objects as well.
            const std::string start = p.During([&] { p.r.StartMove(1, move); });
            EXPECT_EQ(p.r.H().Paired(0), c.keep != 0 ? c.kept[0] : c.expect[0]) << start;
            EXPECT_EQ(p.r.H().Paired(1), c.keep != 0 ? c.kept[1] : c.expect[1]);
            if (c.keep == 0) {
                p.During([&] { p.r.sb.Send(p.r.hero, kMsg_RushSequenceEnd); });
                ASSERT_EQ(p.r.H().Paired(0), none);
                ASSERT_EQ(p.r.H().Paired(1), none);
            }
            const std::string text = p.During([&] { p.r.sb.Send(p.r.hero, kMsg_ActivatePairedObjects); });
            EXPECT_EQ(p.r.H().Paired(0), c.expect[0]) << text;
            EXPECT_EQ(p.r.H().Paired(1), c.expect[1]) << text;
            EXPECT_EQ(p.r.H().Paired(2), none);
            EXPECT_EQ(PairedRun::Count(text, "refused: 48 bytes"), c.refused) << text;
            const uint32_t active = PairedRun::Count(text, "paired 0 active") + PairedRun::Count(text, "paired 1 active");
            EXPECT_EQ(active, c.refused == 0 ? uint32_t(c.paired.size()) : 0u) << text;
        }
    });
}

TEST(HeroCombat, AForwardedMessageOfAPairedObjectActsAsItsKindSays) {
    test::RunInChildProcess([] {
        PairedRun p;
        static const std::vector<uint8_t> sBlock = PairedRun::Moveset({{"PropA", "PropCue"}}, 52);
        static ComboMoveset sSet;
        ASSERT_TRUE(sSet.Load(sBlock.data()));
        p.During([&] { p.r.StartMove(1, &sSet.Moves()[0]); });
        const GameObjHandle prop = p.r.sb.Handle(p.propA);
        ASSERT_EQ(p.r.H().Paired(0), prop);
        auto forward = [&](GameObjHandle from, uint32_t kind, void* payload) {
            const ForwardAnimEventData f{from, kind, payload};
            std::vector<uint8_t> b(sizeof f);
            std::memcpy(b.data(), &f, sizeof f);
            return p.During([&] { p.r.sb.Send(p.r.hero, kMsg_ForwardAnimEvent, b); });
        };
        // Animation events: three are posted on to the hero with the prop's handle, others not.
        struct EventCase {
            uint32_t event;
            const char* posted;  // the message posted, nullptr none
        };
        const EventCase events[] = {
            {0x20FAE89Fu, "kMsg_ActivateObjWeaponCols"},
            {0x3AFB22C6u, "kMsg_PairedObjectEvent"},
            {0x5D582D69u, "kMsg_DeactivateObjWeaponCols"},
            {0x956D7134u, nullptr},
        };
        for (const EventCase& c : events) {
            SCOPED_TRACE(c.event);
            AnimEvent_MsgData event{};
            event.uiEventId = c.event;
            const std::string text = forward(prop, kMsg_AnimEvent, &event);
            for (const char* name : {"kMsg_ActivateObjWeaponCols", "kMsg_PairedObjectEvent", "kMsg_DeactivateObjWeaponCols"}) {
                const bool expected = c.posted != nullptr && std::string(c.posted) == name;
                EXPECT_EQ(PairedRun::Count(text, name) > 0, expected) << name << "\n" << text;
            }
        }
        // Contacts: the prop's blow lands on the dummy once, never on the hero; a contact
        // forwarded by an object that is not paired is no blow.
        struct ContactCase {
            const char* name;
            GameObjHandle from, other;
            uint32_t hits;
        };
        const ContactCase contacts[] = {
            {"the prop touches the hero", prop, p.r.sb.Handle(p.r.hero), 0},
            {"DummyB forwards its own contact", p.r.sb.Handle(p.r.dummyB), p.r.sb.Handle(p.r.dummyA), 0},
            {"the prop touches DummyA", prop, p.r.sb.Handle(p.r.dummyA), 1},
        };
        for (const ContactCase& c : contacts) {
            SCOPED_TRACE(c.name);
            PhysicPrimCollision_MsgData contact;
            contact.hOther = c.other;
            const std::string text = forward(c.from, 7, &contact);
            EXPECT_EQ(PairedRun::Count(text, "dummy DummyA hit node 1"), c.hits) << text;
        }
        // The end of the prop's one animation ends its sequence; another animation's is ignored.
        AnimCueEnd_MsgData other;
        other.hResource = PairedRun::kAnimBase + 9;
        forward(prop, 0, &other);
        EXPECT_EQ(p.r.H().PairedPhase(0), uint32_t(kStateAnimPhase_0));
        AnimCueEnd_MsgData end;
        end.hResource = PairedRun::kAnimBase + 2;
        forward(prop, 0, &end);
        EXPECT_EQ(p.r.H().PairedPhase(0), uint32_t(kStateAnimPhase_None));
    });
}

// An effects block whose hit-effect array (at 168) holds `entries` {node, effect name} (variant
// 0); `count` is the array's count, `tableOffset` its self-relative offset.
std::vector<uint8_t> HitFXBlock(const std::vector<std::pair<uint32_t, const char*>>& entries, uint32_t count,
                                uint16_t tableOffset = 4) {
    tools::ParamBlockBuilder b(172);
    b.U16(168, tableOffset);
    b.U16(170, uint16_t(count));
    b.U32(172, 24);
    for (size_t i = 0; i < entries.size(); ++i) {
        b.U32(172 + 24 * i + 12, entries[i].first);
        b.U32(172 + 24 * i + 16, BUCRCGenerate(entries[i].second));
        b.U32(172 + 24 * i + 20, 0);
    }
    return tools::WithSizeWord(b.Bytes());
}

TEST(HeroCombat, TheHitEffectTableHoldsItsBlocksEntriesAndNoMore) {
    test::RunInChildProcess([] {
        CombatRun r;
        const sandbox::Obj sparkA = r.sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "SparkA"});
        const sandbox::Obj sparkB = r.sb.Spawn("SandboxEcho", {}, {.package = 6, .name = "SparkB"});
        r.sb.Step();
        const GameObjHandle a = r.sb.Handle(sparkA), b = r.sb.Handle(sparkB), none = kInvalidGameObjHandle;
        struct Case {
            const char* name;
            std::vector<uint8_t> block;
            GameObjHandle expect[5];  // nodes 1 to 5
            uint32_t lines;           // lines telling of the table or an entry outside the block
        };
        const Case cases[] = {
            {"five entries", HitFXBlock({{1, "SparkA"}, {2, "SparkA"}, {3, "SparkB"}, {4, "SparkB"}, {5, "SparkA"}}, 5),
             {a, a, b, b, a}, 0},
            // After the five: the three of the shorter block, nothing of the earlier beyond them.
            {"three entries", HitFXBlock({{1, "SparkB"}, {2, "SparkA"}, {3, "SparkA"}}, 3), {b, a, a, none, none}, 0},
            {"count past the block", HitFXBlock({{1, "SparkA"}, {2, "SparkB"}}, 4), {a, b, none, none, none}, 1},
            {"table outside the block", HitFXBlock({{1, "SparkA"}}, 1, 400), {none, none, none, none, none}, 1},
        };
        uint32_t lines = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const uint8_t* at = c.block.data();
            std::vector<uint8_t> ref(sizeof at);
            std::memcpy(ref.data(), &at, sizeof at);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_LoadHitFX, ref);
            for (uint32_t node = 1; node <= 5; ++node) EXPECT_EQ(r.H().HitFX(node), c.expect[node - 1]) << node;
            lines += c.lines;
            EXPECT_EQ(r.Lines("hit effects:"), lines) << r.sb.TraceText();
        }
    });
}

}  // namespace

// The parameter record every animation event reads from now on (its words: size, two header
// words, then the data).
void AnswerEventRecord(CombatRun& r, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> block(4 * words.size());
    std::memcpy(block.data(), words.data(), block.size());
    r.sb.Answer("APIAnimation.AnimationGetEventParams", [block](const sandbox::Call& call) -> std::optional<sandbox::Value> {
        std::memcpy(const_cast<void*>(call.values[3].p), block.data(), std::min<size_t>(block.size(), size_t(call.values[4].i)));
        return sandbox::Value::Int(int64_t(block.size()));
    });
}

// An animation event of the hero's move (its identifier and data word).
void SendAnimEvent(CombatRun& r, uint32_t id, uint32_t word = 0) {
    AnimEvent_MsgData event{};
    event.uiEventId = id;
    event.uiData = word;
    std::vector<uint8_t> b(sizeof event);
    std::memcpy(b.data(), &event, sizeof event);
    r.sb.Send(r.hero, kMsg_AnimEvent, b);
}

TEST(HeroCombat, TheStickLeavesAMoveOnlyThroughAnOpenWindowAndEveryReadyWindowOpensAgain) {
    constexpr uint32_t kReady = 0x5980E5ACu, kCancel = 0x546AE4A7u, kNoEvent = 0;
    struct Step {
        const char* name;
        uint32_t event;
        float stick;
        bool leaves;
    };
    // Each row starts in Combo again; the rows run in order on one hero.
    const Step steps[] = {
        {"no window, stick pushed", kNoEvent, 1.0f, false},
        {"ready window, stick at rest", kReady, 0.0f, false},
        {"ready window, stick pushed", kReady, 1.0f, true},
        {"the next move's ready window, stick pushed", kReady, 1.0f, true},
        {"cancel window, stick at rest", kCancel, 0.0f, false},
        {"cancel window, stick pushed", kCancel, 1.0f, true},
        {"no window after the leave, stick pushed", kNoEvent, 1.0f, false},
    };
    test::RunInChildProcess([&steps] {
        CombatRun r;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            r.sb.World().SetInput(35, 0.0f);
            r.sb.World().SetInput(36, 0.0f);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_DemoHeroVKSetState, SetState(kHeroState_Combo));
            r.Steps(2);
            ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Combo));
            r.sb.BeginFrame();
            if (s.event != kNoEvent) SendAnimEvent(r, s.event);
            r.sb.World().SetInput(36, -s.stick);
            r.Steps(4);
            EXPECT_EQ(r.H().GetCurrentState(0) != kHeroState_Combo, s.leaves) << r.sb.TraceText();
            if (s.event == kCancel && !s.leaves) EXPECT_TRUE(r.H().CancelWindow());
        }
    });
}

TEST(HeroCombat, EnteringComboTellsTheTargetTheMovesAreaBlow) {
    test::RunInChildProcess([] {
        CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        punch.area.fRadius = 2.5f;
        CombatRun r;
        r.EnterComboAt(r.dummyA, &punch);
        r.Steps(1);
        EXPECT_EQ(r.Lines("kMsg_SetImpactAoe -> DummyA"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroCombat, TheHoldAndWeaponEventsTellTheirObjects) {
    struct Case {
        uint32_t event;
        const char* line;  // the trace line's message and receiver ("" when nothing is sent)
    };
    const Case cases[] = {
        {0x2E00EAC1u, "post q-1 kMsg_ActivateAllWeaponCols -> CombatHeroForTest 01"},
        {0x38F943AFu, "post q-1 kMsg_ActivateAllWeaponCols -> CombatHeroForTest 01"},
        {0x60C2C3CDu, "post q-1 kMsg_ActivateAllWeaponCols -> CombatHeroForTest 00"},
        {0xBEA23B86u, "post q-1 kMsg_ActivateAllWeaponCols -> CombatHeroForTest 00"},
        {0xC28B53B9u, "post q-1 kMsg_ActivateSpecificCombatCols -> CombatHeroForTest"},
        {0x99F835BCu, "kMsg_DropIfHighAboveGround -> DummyA"},
        {0x91F69CAFu, "kMsg_GrabbedThrowFromCombo -> DummyA"},
        {0x470E629Du, "kMsg_ForceBlock -> DummyA"},
        {0x3E51F91Cu, "kMsg_QueryTargetTooHigh -> DummyA"},
    };
    test::RunInChildProcess([&cases] {
        CombatRun r;
        const GameObjHandle target = r.sb.Handle(r.dummyA);
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &target, 4);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetTarget, b);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.event);
            const size_t before = r.sb.TraceText().size();
            r.sb.BeginFrame();
            SendAnimEvent(r, c.event);
            r.Steps(1);
            const std::string after = r.sb.TraceText().substr(before);
            EXPECT_NE(after.find(c.line), std::string::npos) << after;
        }
        // The end of the hold lets the target go before telling it.
        EXPECT_EQ(r.Lines("send kMsg_DetachTarget -> CombatHeroForTest"), 1u);
    });
}

TEST(HeroCombat, TheStepEventsStretchTheStepToTheTargetAndBack) {
    test::RunInChildProcess([] {
        CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        punch.fOptimalRange = 4.0f;
        CombatRun r;
        r.StartMove(1, &punch);
        const GameObjHandle target = r.sb.Handle(r.dummyA);
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &target, 4);
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetTarget, b);
        // A 0.5 m step toward a target about 2 m away grows (flat only); the reset writes 1 on
        // every axis.
        SendAnimEvent(r, 0xBC95F3D2u);
        const BXVector3 stretched = r.H().StepScale();
        EXPECT_GT(stretched.x, 2.0f);
        EXPECT_EQ(stretched.x, stretched.z);
        EXPECT_EQ(stretched.y, 1.0f);
        SendAnimEvent(r, 0x8327CCA2u);
        const BXVector3 reset = r.H().StepScale();
        EXPECT_EQ(reset.x, 1.0f);
        EXPECT_EQ(reset.y, 1.0f);
        EXPECT_EQ(reset.z, 1.0f);
    });
}

TEST(HeroCombat, TheProjectileEventPassesItsWholeRecordAndAShortOneFiresNothing) {
    test::RunInChildProcess([] {
        CombatRun r;
        struct Case {
            std::vector<uint32_t> words;  // the event's block: size, two header words, then data
            const char* line;
        };
        const uint32_t angle = 0x41F00000u;  // 30 degrees
        const Case cases[] = {
            {{28, 0, 0, 0, 0xFFFFFFFFu, angle, 1}, "kMsg_ShootComboProjectile -> CombatHeroForTest 1c000000000000000000000000000000ffffffff0000f04101000000"},
            {{24, 0, 0, 0, 0xFFFFFFFFu, angle}, "projectile event without its record"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            AnswerEventRecord(r, c.words);
            const size_t before = r.sb.TraceText().size();
            r.sb.BeginFrame();
            SendAnimEvent(r, 0xDEAF17A5u);
            r.Steps(1);
            const std::string after = r.sb.TraceText().substr(before);
            EXPECT_NE(after.find(c.line), std::string::npos) << after;
        }
        EXPECT_EQ(r.Lines("post q-1 kMsg_ShootComboProjectile"), 1u);
    });
}

TEST(HeroCombat, TheHitChangeEventsReplaceTheirBlowsWordsOnlyWithTheirWholeRecords) {
    test::RunInChildProcess([] {
        const CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        CombatRun r;
        r.StartMove(1, &punch);
        constexpr uint32_t kFirst = 0x03BA312Au, kSecond = 0x9EEDFC9Au;
        struct Case {
            uint32_t event;
            std::vector<uint32_t> words;  // the event's block: size, two header words, then data
            uint32_t type, second, third;
            float force;
            int32_t damage;
            float extra;  // the second blow's last float and word
            uint32_t word;
        };
        const uint32_t two = 0x40000000u, half = 0x3F000000u;  // 2.0, 0.5
        const Case cases[] = {
            {kFirst, {28, 0, 0, 5, 3, two, 7}, 2, 1, 0, 1.0f, 10, 0.0f, 0},  // short: the punch stays
            {kFirst, {32, 0, 0, 5, 3, two, 7, 25}, 5, 3, 7, 2.0f, 25, 0.0f, 0},
            {kSecond, {44, 0, 0, 6, 4, two, 8, 30, half, half, half}, 2, 1, 0, 1.0f, 0, 0.0f, 0},  // short
            {kSecond, {48, 0, 0, 6, 4, two, 8, 30, half, half, half, 9}, 6, 4, 8, 2.0f, 30, 0.5f, 9},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.words.size());
            AnswerEventRecord(r, c.words);
            SendAnimEvent(r, c.event, c.words[3]);
            const ComboData& move = r.H().GetCurrentMove();
            const HitData& hit = c.event == kFirst ? r.H().Hit() : move.hit2;
            EXPECT_EQ(hit.uiType, c.type);
            EXPECT_EQ(hit.uiEffect, c.second);
            EXPECT_EQ(hit.uiWord, c.third);
            EXPECT_EQ(hit.fForce, c.force);
            EXPECT_EQ(hit.iDamage, c.damage);
            if (c.event == kSecond) {
                EXPECT_EQ(move.afExtra[2], c.extra);
                EXPECT_EQ(move.uiExtraWord, c.word);
            }
        }
        EXPECT_EQ(r.Lines("hit change event without its record"), 2u);
    });
}

TEST(HeroCombat, TheFloorEventScalesTheStepByTheSendingAnimation) {
    test::RunInChildProcess([] {
        CombatRun r;
        AnimEvent_MsgData event{};
        event.hAnim = 0x4321u;
        event.uiEventId = 0x01228241u;
        std::vector<uint8_t> b(sizeof event);
        std::memcpy(b.data(), &event, sizeof event);
        r.sb.Send(r.hero, kMsg_AnimEvent, b);
        EXPECT_EQ(r.Lines("AnimationGetMoveBoneFinalPosition 17185"), 1u) << r.sb.TraceText();
    });
}

// The target for the rows that need one.
void SetTarget(CombatRun& r, sandbox::Obj target) {
    const GameObjHandle h = r.sb.Handle(target);
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &h, 4);
    r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetTarget, b);
}

TEST(HeroCombat, TheTargetEventsTellTheTargetAndMoveTheHerosStep) {
    test::RunInChildProcess([] {
        const CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        CombatRun r;
        // Combo's entry with DummyA as the target stores the hero's place.
        r.EnterComboAt(r.dummyA, &punch);
        // The attach event: the target stops being pulled, the step is whole again and the
        // target hangs from the hero's grab bone.
        r.sb.BeginFrame();
        SendAnimEvent(r, 0xEC45ABB1u);
        r.Steps(1);
        EXPECT_FALSE(r.H().GetCombatFlow().bTargetMoving);
        EXPECT_EQ(r.H().StepScale().x, 1.0f);
        EXPECT_EQ(r.Lines("kMsg_GrabbedLift -> DummyA"), 1u) << r.sb.TraceText();
        // The hold event: the hero is put back where Combo's entry found it, its step flat-zero.
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), moved(0.0f, 0.0f, -2.0f);
        gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &front, &moved);
        SendAnimEvent(r, 0x4C0B8F3Au);
        const BXVector3 scale = r.H().StepScale();
        EXPECT_EQ(scale.x, 0.0f);
        EXPECT_EQ(scale.y, 1.0f);
        EXPECT_EQ(scale.z, 0.0f);
        BUVector3 at(9.0f, 9.0f, 9.0f);
        gpAPIGameObj->GetPos(r.sb.Handle(r.hero), nullptr, nullptr, nullptr, nullptr, &at);
        const BXVector3 stored = r.H().GetCombatFlow().vStoredPosition;
        EXPECT_EQ(r.H().GetCombatFlow().bHoldPosition, true);
        EXPECT_NEAR(at.z, stored.z, 1e-4f) << r.sb.TraceText();
        // The knock-out event: the enemy target takes a kill's blow from the hero.
        r.sb.BeginFrame();
        SendAnimEvent(r, 0xCB03EA9Du);
        r.Steps(2);
        EXPECT_EQ(r.Lines("dummy DummyA hit node 0 damage 1000 health 0"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyA killed"), 1u);
    });
}

TEST(HeroCombat, TheGrabsPostureHangsTheTargetFromTheHeroAndTheReleaseLetsItGo) {
    test::RunInChildProcess([] {
        CombatRun r;
        SetTarget(r, r.dummyA);
        struct Step {
            const char* name;
            uint32_t message;
            std::vector<uint8_t> payload;
            size_t attaches;  // the hero's attach calls so far
            bool attached;
        };
        const std::vector<Step> steps = {
            {"posture 0: held", kMsg_GrabPostureReset, {0, 0, 0, 0, 0, 0, 0, 0}, 1, true},
            {"release", kMsg_ThrownOnto, {}, 1, false},
            {"posture 0 again", kMsg_GrabPostureReset, {0, 0, 0, 0, 0, 0, 0, 0}, 2, true},
            {"posture 1: let go and dropped", kMsg_GrabPostureReset, {1, 0, 0, 0, 0, 0, 0, 0}, 2, true},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, s.message, s.payload);
            EXPECT_EQ(r.sb.Calls("API3dObj.AddChild").size(), s.attaches);
            EXPECT_EQ(r.H().GetCombatFlow().bTargetAttached, s.attached);
        }
        EXPECT_EQ(r.H().GetCombatTarget(), kInvalidGameObjHandle);
        EXPECT_EQ(r.Lines("kMsg_WebStrikeEnded -> DummyA"), 1u) << r.sb.TraceText();
        // The next move lets a target still hanging from the hero go first.
        const CombatMoveArgs punch = Punch(10);
        r.StartMove(1, &punch);
        r.Steps(1);
        EXPECT_FALSE(r.H().GetCombatFlow().bTargetAttached);
        EXPECT_EQ(r.Lines("kMsg_DetachTarget -> CombatHeroForTest"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroCombat, TheHeldPartnersBodyDoesNotPushTheHeros) {
    test::RunInChildProcess([] {
        CombatRun r;
        SetTarget(r, r.dummyA);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetBodyPrimitive, {});
        r.sb.Send(r.hero, kMsg_CombatCleanupRequest, {1});
        r.sb.Send(r.hero, kMsg_CombatCleanupRequest, {0});
        EXPECT_EQ(r.Lines("kMsg_GetMainPrimitive -> DummyA"), 2u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("ColPrimNoCRFlagsObjAdd"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("ColPrimNoCRFlagsObjRemove"), 1u);
    });
}

TEST(HeroCombat, AHeroAboutToDieFallsInsteadOfFlinchingInAMove) {
    test::RunInChildProcess([] {
        CombatRun r;
        r.sb.BeginFrame();
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetDeathPending, {});
        EXPECT_EQ(r.H().GetPendingState(), uint32_t(kHeroState_FPDeath)) << r.sb.TraceText();
    });
}

TEST(HeroCombat, TheSecondTreeMessagesPlayTheirAnimationAndTheStoppingOnesHoldTheTarget) {
    test::RunInChildProcess([] {
        CombatRun r;
        SetTarget(r, r.dummyA);
        struct Case {
            uint32_t message;
            std::vector<uint32_t> record;  // {animation, tree node, mode}
            size_t plays;                  // the sequence tree's plays so far
            bool stops;
        };
        const Case cases[] = {
            {kMsg_PlayOnSecondTree, {0x4321u, 0x5A82F90Cu, 0x18u}, 1, false},
            {kMsg_PlayOnSecondTree, {0x4321u, 0x5A82F90Cu}, 1, false},  // short: nothing plays
            {kMsg_WebGrabPunchAnim, {}, 1, false},
            {kMsg_WebGrabWebAttack, {}, 1, true},
        };
        const size_t before = r.sb.Calls("APIAnimation.AnimCuePlay").size();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message);
            std::vector<uint8_t> b(4 * c.record.size());
            std::memcpy(b.data(), c.record.data(), b.size());
            const size_t stops = r.sb.Calls("APIPhysic.SetLinearVelocity").size();
            // Posted, so that the hero sees the payload's size.
            r.sb.BeginFrame();
            r.sb.Post(r.hero, -1, c.message, b);
            r.Steps(1);
            EXPECT_EQ(r.sb.Calls("APIAnimation.AnimCuePlay").size() - before, c.plays) << r.sb.TraceText();
            EXPECT_EQ(r.sb.Calls("APIPhysic.SetLinearVelocity").size() > stops, c.stops);
        }
    });
}

namespace {

// A sweep's ray result {tag, size, point, normal, object, primitive, ..., user word (the swept
// primitive)} as the physics sends it, cut to `bytes`.
std::vector<uint8_t> RayResult(uint32_t tag, uint32_t size, GameObjHandle object, uint32_t bytes = 72) {
    PSRayIntersectionOut out;
    out.uiTag = tag;
    out.uiSize = size;
    out.vPoint = BUVector3(0.0f, 1.0f, 1.6f);
    out.hObject = object;
    out.iResult = 2;
    std::vector<uint8_t> b(sizeof out);
    std::memcpy(b.data(), &out, sizeof out);
    b.resize(bytes);
    return b;
}

// A moveset whose opening moves are a press of input 1 (node 1) and a hold of input 2 (node 17,
// its input record's three action lists telling "Listener" actions 1, 2 and 3), and node 18, a
// hold of input 2 whose input record is cut after its charge list.
std::vector<uint8_t> ActionMoves() {
    std::vector<tools::ComboMoveDesc> moves(4);
    const uint32_t listener = BUCRCGenerate("Listener");
    moves[0].next = {1, 17};
    moves[1] = {.uiNode = 1, .uiState = 1, .uiInput1 = 1};
    moves[2] = {.uiNode = 17, .uiState = 2, .uiInput1 = 2, .fMinHold = 0.3f};
    moves[3] = {.uiNode = 18, .uiState = 2, .uiInput1 = 2, .uiInputBytes = 44};
    for (uint32_t i = 0; i < 3; ++i) {
        moves[2].inputActions[i] = {{listener, 1 + i, {}}};
        moves[3].inputActions[i] = {{listener, 11 + i, {}}};
    }
    return tools::WithSizeWord(tools::ComboMovesetBlock(moves));
}

std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &w, 4);
    return b;
}

}  // namespace

TEST(HeroCombat, ASweepsRayResultIsAContactOfTheSweptPrimitiveAndAShortOneIsRefused) {
    test::RunInChildProcess([] {
        const CombatMoveArgs punch = Punch(10);  // outlives the run (the hero points at it)
        CombatRun r;
        const GameObjHandle a = r.sb.Handle(r.dummyA);
        struct Case {
            const char* name;
            std::vector<uint8_t> payload;
            bool posted;  // posted with its size (else sent, sizeless)
            uint32_t hits;
        };
        const Case cases[] = {
            {"size word short", RayResult(PSRayIntersectionOut::kTag, 68, a), false, 0},
            {"another record", RayResult(0x4E3F0003u, 72, a), false, 0},
            {"no object", RayResult(PSRayIntersectionOut::kTag, 72, kInvalidGameObjHandle), false, 0},
            {"posted short", RayResult(PSRayIntersectionOut::kTag, 72, a, 64), true, 0},
            {"whole", RayResult(PSRayIntersectionOut::kTag, 72, a), false, 1},
        };
        uint32_t refused = 0, hits = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new swing; the sweep reports the dummy on two frames of it.
            r.StartMove(1, &punch);
            for (uint32_t k = 0; k < 2; ++k) {
                if (c.posted) {
                    r.sb.Post(r.hero, -1, kMsg_RayHitObject, c.payload);
                } else {
                    r.sb.Send(r.hero, kMsg_RayHitObject, c.payload);
                }
                r.Steps(1);
                r.sb.BeginFrame();
            }
            r.Steps(1);
            refused += c.hits == 0 ? 2 : 0;
            hits += c.hits;
            EXPECT_EQ(r.Lines("ray result refused"), refused) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("dummy DummyA hit node 1 damage 10"), hits);
        }
    });
}

TEST(HeroCombat, TheChargeHoldAndReleaseNoticesRunTheMovesInputActionLists) {
    test::RunInChildProcess([] {
        const std::vector<uint8_t> block = ActionMoves();  // the hero reads its moves from it
        CombatRun r;
        r.sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "Listener"});
        r.sb.Step();
        const uint8_t* at = block.data();
        std::vector<uint8_t> ref(sizeof at);
        std::memcpy(ref.data(), &at, sizeof at);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_LoadMoves, ref);
        r.sb.Send(r.hero, CombatHeroForTest::kTestMsg_SetCurrentMove, Word(0));
        struct Case {
            uint32_t message;
            uint32_t word;     // the node, or the released input
            const char* line;  // the list's line; null: none runs
        };
        const Case cases[] = {
            {kMsg_ComboChargeStarted, 17, "node 17 charge actions"},
            {kMsg_ComboHoldStarted, 17, "node 17 hold actions"},
            {kMsg_ComboHoldCompleted, 17, "node 17 completion actions"},
            {kMsg_ComboChargeStarted, 1, nullptr},  // a move without lists
            {kMsg_ComboChargeStarted, 18, "node 18 charge actions"},
            {kMsg_ComboHoldStarted, 18, nullptr},  // its record ends before the hold list
            {kMsg_ComboHoldCompleted, 18, nullptr},
            {kMsg_ComboInputReleased, 1, nullptr},  // node 1 has no completion list
            {kMsg_ComboInputReleased, 2, "node 17 completion actions"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << std::dec << c.word);
            if (c.message == kMsg_ComboInputReleased) {
                // Released after the move, in Idle (Combo's update would find the target again).
                r.sb.BeginFrame();
                r.sb.Send(r.hero, kMsg_DemoHeroVKSetState, SetState(kHeroState_Idle));
                r.Steps(1);
            }
            SetTarget(r, r.dummyA);
            const size_t before = r.sb.TraceText().size();
            r.sb.BeginFrame();
            r.sb.Post(r.hero, -1, c.message, Word(c.word));
            r.Steps(2);
            const std::string after = r.sb.TraceText().substr(before);
            EXPECT_EQ(after.find(" actions") != std::string::npos, c.line != nullptr) << after;
            if (c.line != nullptr) {
                EXPECT_NE(after.find(c.line), std::string::npos) << after;
                EXPECT_NE(after.find("kMsg_DoAction -> Listener"), std::string::npos) << after;
            }
            // A release also drops the combat target (no move is about to start).
            EXPECT_EQ(r.H().CombatTarget() == kInvalidGameObjHandle, c.message == kMsg_ComboInputReleased);
        }
    });
}
