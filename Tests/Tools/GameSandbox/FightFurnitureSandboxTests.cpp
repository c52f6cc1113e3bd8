// Fight furniture in the logic sandbox: the web-shot target's hits and registration, the
// finishing marker's range and removal, the evade clone's states, and the goo spot's view
// radius, hero test, struggle, cooldown, launch and recall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/PromptFinish.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/SchmuSpot.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/WebShotTarget.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

using sandboxtest::FirstFrameWith;
using sandboxtest::TraceLinesWith;

template <class T>
std::string PayloadHexOf(const T& v) {
    // The bytes come in memory order, padding included, which is how they can be compared with a
    // payload in the trace.
    return sandbox::PayloadHex(&v, sizeof v);
}

// Copies the raw bytes of `v`, so T must be trivially copyable. A pointer inside is copied as a
// pointer: what it refers to has to live until the message has been handled.
template <class T>
std::vector<uint8_t> FfBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Up is fixed at +Y, so `front` must not be vertical. Without a `front` the object faces +Z.
void FfPlace(LogicSandbox& sb, sandbox::Obj o, const BXVector3& pos, const BXVector3& front = BXVector3(0.0f, 0.0f, 1.0f)) {
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPosAt(sb.Handle(o), nullptr, &up, &front, &pos);
}

// `at`, when given, receives the facing direction. The position is the return value.
BXVector3 FfPos(LogicSandbox& sb, sandbox::Obj o, BUVector3* at = nullptr) {
    BUVector3 side, up, front, p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(sb.Handle(o), nullptr, &side, &up, &front, &p);
    if (at != nullptr) *at = front;
    return BXVector3(p);
}

// Builds the smallest action record: its size of 12, the action id at byte 4, then four zero
// bytes. `data` points into the local `record`, which works because Send returns the handler's
// result and so is finished before the vector goes away.
int32_t FfAct(LogicSandbox& sb, sandbox::Obj o, uint32_t action) {
    std::vector<uint8_t> record(12, 0);
    const uint32_t size = 12;
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &action, 4);
    DoActionData data{kInvalidGameObjHandle, record.data()};
    return sb.Send(o, kMsg_DoAction, FfBytes(data));
}

// ---------------------------------------------------------------------------------------------
// The web-shot target

constexpr uint32_t kBellProbeCRC = 0x4E2C1D00u;

TEST(FightSandbox, WebShotTargetHitsOfTypeThirteenSendItsActionsAndRegistersOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fight-webshot");
        LogicSandbox sb(dir.Path());
        sb.Spawn("TargetManager");
        // The helper's name is the CRC written in hex, so that an action addressed to
        // kBellProbeCRC has an object to go to and shows up under that name in the trace.
        sb.SpawnHelper("0x4E2C1D00");
        tools::ParamBlockBuilder b(16);
        b.Actions(WebShotTarget::kOffActions, {{kBellProbeCRC, kAction_CuePlay, {}}});
        const sandbox::Obj target = sb.Spawn("WebShotTarget", b.Bytes(), {.name = "Bell"});
        ASSERT_TRUE(sb.Start());
        TargetManager::ResetStatics();
        sb.Step();
        struct Hit {
            uint32_t type;
            const char* line;
            size_t actions;
        };
        // 13 is the type that fires the actions. 12 guards the edge right beside it, and 2 stands
        // for an ordinary other type.
        for (const Hit& h : {Hit{13, "webshot 13 actions", 1}, Hit{2, "webshot 2 ignored", 0}, Hit{12, "webshot 12 ignored", 0}}) {
            SCOPED_TRACE(h.type);
            sb.ClearRecord();
            HitData hit;
            hit.uiType = h.type;
            uint8_t wire[HitData::kWireSize];
            hit.ToBytes(wire);
            // The hit travels in its packed wire form. The answer is 1 for an ignored type as
            // well, so the return value does not tell whether the actions were sent; the trace
            // lines do.
            EXPECT_EQ(sb.Send(target, kMsg_HitData, std::vector<uint8_t>(wire, wire + sizeof wire)), 1);
            sb.Step();
            EXPECT_EQ(TraceLinesWith(sb, h.line), 1u) << sb.TraceText();
            EXPECT_EQ(TraceLinesWith(sb, "kMsg_DoAction -> 0x4E2C1D00"), h.actions) << sb.TraceText();
        }
        struct Step {
            const char* name;
            uint32_t action;  // 0: kMsg_RespawnReset
            uint32_t registered;
        };
        // The order matters, since each row starts from the state the row before left. Enabling
        // twice must still count one target, and after a reset an enable has to register again,
        // which fails if the target still believes it is registered.
        const Step steps[] = {{"enable", kAction_WebShotTargetEnable, 1},
                              {"enable again", kAction_WebShotTargetEnable, 1},
                              {"reset unregisters", 0, 0},
                              {"enable after the reset", kAction_WebShotTargetEnable, 1},
                              {"disable", kAction_WebShotTargetDisable, 0},
                              {"disable again", kAction_WebShotTargetDisable, 0}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            if (s.action == 0) {
                sb.Send(target, kMsg_RespawnReset);
            } else {
                FfAct(sb, target, s.action);
            }
            // The count is read two frames after the message, which leaves time for the
            // registration to reach the manager.
            sb.Step();
            sb.Step();
            EXPECT_EQ(TargetManager::GetTargetCount(WebShotTarget::kTargetType_WebShot), s.registered);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The finishing marker

TEST(FightSandbox, FinishingMarkerTellsTheRangeUpToFourUnitsAndGoesWithItsBoss) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fight-finish");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj master = sb.Spawn("PromptFinish", {}, {.name = "FinishMarker"});
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        const sandbox::Obj boss = sb.SpawnHelper("Boss", 3);
        ASSERT_TRUE(sb.Start());
        // The marker measures to the hero of the controlled universe, so both have to be set
        // before the first update. The hero and the universe are 0 here.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        // The spawned object makes itself the master. Real markers are copies of it, and the test
        // follows one such copy.
        EXPECT_EQ(PromptFinish::smhMasterHandle, GameObjHandle(sb.Handle(master)));
        const GameObjHandle copy = gpAPIGameObj->Copy(sb.Handle(master), nullptr, nullptr, 0);
        ASSERT_NE(copy, kInvalidGameObjHandle);
        FfPlace(sb, boss, BXVector3(0.0f, 0.0f, 0.0f));
        // `setup` holds a pointer to this helper, so it has to stay alive as long as the marker
        // may follow it. Here both share the scope of the whole test.
        PositionHelper follow;
        follow.Init(BXVector3(0.0f, 2.0f, 0.0f));
        PromptFinish::SetupData setup;
        setup.pPosition = &follow;
        setup.hCreator = sb.Handle(boss);
        // A record shorter than its 16 bytes is refused.
        gpAPILogic->PostMessage(copy, nullptr, kMsg_PromptFinishSetup, &setup, 12, kPostQueue_Auto);
        sb.Step();
        sb.Step();
        // No registration means that the short record was dropped as a whole and the marker is
        // still waiting for its setup.
        EXPECT_EQ(TraceLinesWith(sb, "kMsg_RegisterCombatObject"), 0u) << sb.TraceText();
        gpAPILogic->PostMessage(copy, nullptr, kMsg_PromptFinishSetup, &setup, sizeof setup, kPostQueue_Auto);
        struct Case {
            float distance;
            const char* line;
        };
        // The limit is inclusive: 4.0 is in range, 4.1 is not. The 2 units of height in `follow`
        // do not count, or the first case would measure sqrt(16 + 4) = 4.47. Each case flips the
        // answer of the one before, and a single line over two steps shows that an unchanged
        // answer is not repeated.
        for (const Case& c : {Case{4.0f, "range 1"}, Case{4.1f, "range 0"}, Case{3.0f, "range 1"}}) {
            SCOPED_TRACE(c.distance);
            sb.ClearRecord();
            FfPlace(sb, hero, BXVector3(0.0f, 0.0f, c.distance));
            sb.Step();
            sb.Step();
            EXPECT_EQ(TraceLinesWith(sb, c.line), 1u) << sb.TraceText();
        }
        // The master, -1 and a dead marker are left alone.
        PromptFinish::KillPrompt(sb.Handle(master));
        PromptFinish::KillPrompt(kInvalidGameObjHandle);
        sb.Step();
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(master), nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(copy, nullptr));
        // The boss dies: the marker goes at its next update.
        gpAPIGameObj->Kill(sb.Handle(boss), nullptr);
        sb.Step();
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(copy, nullptr));
        // The copy is dead by now. Asking again must have no effect, above all none on the master,
        // from which later markers are copied.
        PromptFinish::KillPrompt(copy);
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(master), nullptr));
    });
}

// ---------------------------------------------------------------------------------------------
// The evade clone

struct CloneRun {
    // Declared before `sb` because the sandbox is built from its path. Members are destroyed in
    // reverse, so the sandbox is gone before the directory is.
    testsupport::TestTempDir dir{"fight-clone"};
    LogicSandbox sb{dir.Path()};
    sandbox::Obj owner, clone;
    explicit CloneRun(bool costumed = false) {
        owner = sb.SpawnHelper("Owner");
        tools::ParamBlockBuilder b(16);
        // The word at 0x0C decides whether the clone follows costume changes.
        b.U32(0x0C, costumed ? 1 : 0);
        clone = sb.Spawn("EvadeClone", b.Bytes(), {.name = "Clone"});
        EXPECT_TRUE(sb.Start());
        sb.Step();
    }
    // Without `withTarget` the coordinates are still sent but must be ignored; one test passes (9,
    // 0, 9) that way and expects no movement.
    void Start(bool withTarget, const BXVector3& target) {
        StartEvadeCloneData start;
        start.afTarget[0] = target.x, start.afTarget[1] = target.y, start.afTarget[2] = target.z;
        start.ucTargetValid = withTarget ? 1 : 0;
        start.hHero = sb.Handle(owner);
        sb.BeginFrame();
        EXPECT_EQ(sb.Send(clone, kMsg_StartEvadeClone, FfBytes(start)), 1);
    }
};

TEST(FightSandbox, EvadeCloneWithATargetWaitsJumpsComesBackAndReportsDone) {
    test::RunInChildProcess([] {
        CloneRun r;
        FfPlace(r.sb, r.owner, BXVector3(0.0f, 0.0f, 0.0f));
        FfPlace(r.sb, r.clone, BXVector3(1.0f, 0.0f, 0.0f));
        r.Start(true, BXVector3(5.0f, 0.0f, 5.0f));
        // Enough frames for the whole path of states: -1 to 0 (wait), 1 (at the target), 0 (wait
        // again), 3 (done).
        for (int i = 0; i < 40; ++i) r.sb.Step();
        const int wait = FirstFrameWith(r.sb, "Clone state -1 -> 0");
        const int enemy = FirstFrameWith(r.sb, "Clone state 0 -> 1");
        const int back = FirstFrameWith(r.sb, "Clone state 1 -> 0");
        const int done = FirstFrameWith(r.sb, "Clone state 0 -> 3");
        // FirstFrameWith gives a negative number when no line matches, so this check has to come
        // before the differences below mean anything.
        ASSERT_GE(wait, 0) << r.sb.TraceText();
        // The wait asks for the next state 3 frames after it began; the next pass enters it.
        EXPECT_EQ(enemy - wait, 4) << r.sb.TraceText();
        EXPECT_GT(back, enemy);
        // The second wait has the same length as the first: three frames, and one more pass to
        // change state.
        EXPECT_EQ(done - back, 4) << r.sb.TraceText();
        EXPECT_EQ(TraceLinesWith(r.sb, "send kMsg_EvadeCloneDone -> Owner"), 1u) << r.sb.TraceText();
        // Back at the owner, facing it from the target.
        const BXVector3 p = FfPos(r.sb, r.clone);
        // The clone started at x = 1, so ending at the owner's origin proves that it was moved
        // back and did not simply stay.
        EXPECT_NEAR(p.x, 0.0f, 1e-4f);
        EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    });
}

TEST(FightSandbox, EvadeCloneWithoutATargetNeverMovesAndACoincidentOwnerFacesPlusZ) {
    test::RunInChildProcess([] {
        {
            CloneRun r;
            FfPlace(r.sb, r.clone, BXVector3(2.0f, 0.0f, 3.0f), BXVector3(1.0f, 0.0f, 0.0f));
            // The path here is -1, 2, 3: the waiting state 0 is never entered, and the clone keeps
            // the place it was put at.
            r.Start(false, BXVector3(9.0f, 0.0f, 9.0f));
            for (int i = 0; i < 30; ++i) r.sb.Step();
            EXPECT_EQ(TraceLinesWith(r.sb, "Clone state -1 -> 2"), 1u) << r.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(r.sb, "Clone state 2 -> 3"), 1u) << r.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(r.sb, "Clone state 0"), 0u) << r.sb.TraceText();
            const BXVector3 p = FfPos(r.sb, r.clone);
            EXPECT_NEAR(p.x, 2.0f, 1e-5f);
            EXPECT_NEAR(p.z, 3.0f, 1e-5f);
        }
    });
    test::RunInChildProcess([] {
        {
            CloneRun r;
            const BXVector3 spot(4.0f, 0.0f, 4.0f);
            FfPlace(r.sb, r.owner, spot, BXVector3(1.0f, 0.0f, 0.0f));
            // Owner and target share one point, so the direction between them has no length and
            // cannot be normalised. The expected facing is +Z, and not the +X that the owner was
            // given.
            r.Start(true, spot);
            for (int i = 0; i < 40; ++i) r.sb.Step();
            ASSERT_EQ(TraceLinesWith(r.sb, "Clone state 0 -> 3"), 1u) << r.sb.TraceText();
            BUVector3 at;
            FfPos(r.sb, r.clone, &at);
            EXPECT_NEAR(at.x, 0.0f, 1e-4f);
            EXPECT_NEAR(at.z, 1.0f, 1e-4f);
        }
    });
}

TEST(FightSandbox, CostumedEvadeCloneTakesOnlyUniverseOnesCostumeChanges) {
    test::RunInChildProcess([] {
        CloneRun r(true);
        // Stands in for the costume manager. Its handle is put into the static by hand, so that a
        // request from the clone has somewhere to go and can be counted by the name "Costumes".
        const sandbox::Obj manager = r.sb.SpawnHelper("Costumes", 3);
        r.sb.Step();
        CostumeManager::smhCostumeManager = GameObjHandle(r.sb.Handle(manager));
        for (uint32_t universe : {0u, 1u}) {
            SCOPED_TRACE(universe);
            r.sb.ClearRecord();
            // Both universes get the answer 1. The difference shows only in whether a message then
            // goes to the manager.
            EXPECT_EQ(r.sb.Send(r.clone, kMsg_CostumeChanged, FfBytes(universe)), 1);
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(TraceLinesWith(r.sb, "-> Costumes"), universe == 1 ? 1u : 0u) << r.sb.TraceText();
        }
        // The static would otherwise keep the handle of an object that goes away with the sandbox.
        CostumeManager::smhCostumeManager = kInvalidGameObjHandle;
    });
}

TEST(FightSandbox, EvadeCloneAsksItsOwnerToShootAtTheWebShotEvent) {
    test::RunInChildProcess([] {
        CloneRun r;
        r.Start(false, BXVector3(0.0f, 0.0f, 0.0f));
        r.sb.Step();
        struct Case {
            uint32_t event;
            size_t shots;
        };
        for (const Case& c : {Case{EvadeClone::kShootEvent, 1}, Case{0x12345678u, 0}}) {
            SCOPED_TRACE(c.event);
            r.sb.ClearRecord();
            AnimEvent_MsgData event{};
            event.uiEventId = c.event;
            event.uiData = 0xFFFFFFFFu;  // no bone named: the owner's default (255)
            r.sb.Post(r.clone, -1, kMsg_AnimEvent, FfBytes(event));
            r.sb.Step();
            const std::string self = PayloadHexOf(GameObjHandle(r.sb.Handle(r.clone)));
            // The payload is the clone's handle followed by the bone as a little-endian word: 255
            // is 0x000000FF and reads "ff000000".
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_EvadeCloneWebShot -> Owner " + self + "ff000000"), c.shots) << r.sb.TraceText();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The goo spot

constexpr uint32_t kSpGeometry = 0x301;
// Animation CRCs of the tuning; the sandbox hands out the CRC's low 12 bits as the handle.
constexpr uint32_t kSpAnimBase = 0x5C000100u;
// `index` counts in the order of SchmuSpot's kAnim_ values, which is also the order in which
// SpTuning writes them.
uint32_t SpAnim(uint32_t index) { return kSpAnimBase + index; }
// For index 3 the CRC is 0x5C000103 and the handle 0x103. This must match the FindResourceFromCRC
// answer in SpotRun, or a forwarded animation end would name an unknown animation.
uint32_t SpAnimHandle(uint32_t index) { return SpAnim(index) & 0xFFFu; }

std::vector<uint8_t> SpTuning() {
    tools::ParamBlockBuilder b(0x64, SchmuSpot::kTuningType);
    // Seventeen animation fields in index order. They are not contiguous: after 0x40 the list goes
    // on at 0x58, so the offsets are written out and not computed.
    const uint32_t offsets[] = {0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40, 0x58, 0x5C, 0x60};
    for (uint32_t i = 0; i < 17; ++i) b.U32(offsets[i], SpAnim(i));
    b.U32(SchmuSpot::kOffCocoonName, 0xFFFFFFFFu);
    const std::vector<uint8_t> body = b.Bytes();
    std::vector<uint8_t> bytes(4, 0);
    // The leading size counts its own four bytes: a body of 100 bytes is announced as 104.
    const uint32_t size = uint32_t(body.size() + 4);
    std::memcpy(bytes.data(), &size, 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// `mashMin` above 0 keeps the struggle meter from falling to nothing, so tests can break free
// without simulated button presses. With 0 and no presses the hero stays caught.
std::vector<uint8_t> SpBlock(bool oneShot, float mashMin) {
    tools::ParamBlockBuilder b(0x58);
    b.F32(SchmuSpot::kOffRadius, 1.5f);
    b.F32(SchmuSpot::kOffMashMin, mashMin);
    b.F32(SchmuSpot::kOffMashMax, 100.0f);
    b.F32(SchmuSpot::kOffSlowRate, 3.0f);
    b.F32(SchmuSpot::kOffFastRate, 6.0f);
    // The decay is negative: it is a change per second that lowers the meter, while the two gains
    // raise it.
    b.F32(SchmuSpot::kOffDecay, -20.0f);
    b.F32(SchmuSpot::kOffSlowGain, 40.0f);
    b.F32(SchmuSpot::kOffFastGain, 80.0f);
    b.U32(SchmuSpot::kOffOneShot, oneShot ? 1 : 0);
    tools::ParamBlockBuilder dot(0x28);
    dot.U32(0x0C, 2);
    dot.U32(0x1C, 2);
    dot.F32(0x24, 0.5f);
    b.Nested(SchmuSpot::kOffDoT, dot);
    return b.Bytes();
}

struct SpotRun {
    testsupport::TestTempDir dir{"fight-goo"};
    LogicSandbox sb{dir.Path()};
    GLParamBlock tuning;
    // Kept as a member because `tuning` is set from a raw pointer into it.
    std::vector<uint8_t> tuningBytes = SpTuning();
    sandbox::Obj spot, hero, holder;
    explicit SpotRun(bool oneShot = false, float mashMin = 0.0f, bool withTuning = true) {
        hero = sb.SpawnHelper("Hero");
        holder = sb.SpawnHelper("Holder");
        sb.Spawn("DoTManager", {}, {.package = 3, .name = "DoTManager"});
        spot = sb.Spawn("SchmuSpot", SpBlock(oneShot, mashMin), {.name = "GooSpot"});
        EXPECT_TRUE(tuning.SetParamBlock(tuningBytes.data()));
        // With no tuning neither query is answered, which is how a test makes the spot find none
        // and remove itself.
        if (withTuning) {
            sb.AnswerValue("API3dObj.GeometryGet", Value::Int(kSpGeometry));
            GLParamBlock* p = &tuning;
            sb.Answer("APIResource.GetParamBlock", [p](const sandbox::Call& call) -> std::optional<Value> {
                // Arguments are compared as decimal text, so 0x301 is looked for as "769". A query
                // for another resource gets null.
                return Value::Ptr(call.args == std::to_string(kSpGeometry) ? p : nullptr);
            });
        }
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<Value> {
            // Accepts resource type 23 and CRCs whose upper 20 bits match the tuning's. Returning
            // no value leaves other lookups to the sandbox's normal answer.
            if (c.values[0].i == 23 && (uint32_t(c.values[1].i) & 0xFFFFF000u) == (kSpAnimBase & 0xFFFFF000u)) {
                return Value::Int(c.values[1].i & 0xFFF);
            }
            return std::nullopt;
        });
        // The lens: 60 degrees, 5:3.
        sb.AnswerValue("APICamera.GetFOVAngle", Value::Float(1.0472));
        sb.AnswerValue("APICamera.GetAspectRatio", Value::Float(5.0 / 3.0));
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::Hero(0)->hCameraHolder = sb.Handle(holder);
        // Thirty units from the spot, so that the hero cannot be caught before a test moves him.
        FfPlace(sb, hero, BXVector3(0.0f, 0.0f, -20.0f));
        FfPlace(sb, spot, BXVector3(0.0f, 0.0f, 10.0f));
        Look(true);
        sb.Step();
    }
    // The camera holder at the origin, looking at the spot or away.
    void Look(bool atSpot) { FfPlace(sb, holder, BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, atSpot ? 1.0f : -1.0f)); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step();
    }
    // The hero's end of an animation, forwarded as the held hero does.
    void HeroAnimEnd(uint32_t index) {
        AnimCueEnd_MsgData end;
        end.hResource = SpAnimHandle(index);
        // Sender, message kind and a pointer to the end record. `end` is a local, which is enough
        // because the message is sent and not posted.
        struct {
            GameObjHandle hFrom;
            uint32_t uiKind;
            void* pData;
        } forward = {sb.Handle(hero), kMsg_AnimCueEnd, &end};
        sb.Send(spot, kMsg_ForwardAnimEvent, FfBytes(forward));
    }
    // In view long enough, then the hero walks onto the spot.
    void Trap(float dx = 0.5f, float dy = 0.0f) {
        // The radius needs about 22 frames in view to grow to full size, so 30 frames have it
        // complete before the hero arrives.
        Steps(30);
        FfPlace(sb, hero, BXVector3(dx, dy, 10.0f));
        Steps(2);
    }
};

TEST(FightSandbox, GooSpotOffScreenTrapsWithinATenthAndInViewAfterThreeQuartersOfASecond) {
    test::RunInChildProcess([] {
        SpotRun r;
        r.Look(false);
        r.Steps(3);
        // A tenth of the block's radius: 1.5 * 0.1 = 0.15.
        EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot radius 0.15"), 1u) << r.sb.TraceText();
        // Off screen: 1.0 away is outside a tenth of the radius.
        FfPlace(r.sb, r.hero, BXVector3(1.0f, 0.0f, 10.0f));
        r.Steps(3);
        EXPECT_EQ(TraceLinesWith(r.sb, "state 2 -> 3"), 0u) << r.sb.TraceText();
        // Moves the hero out again before the camera turns. At 1.0 away he would be caught as the
        // radius grows past him, and the growth could not be timed.
        FfPlace(r.sb, r.hero, BXVector3(0.0f, 0.0f, -20.0f));
        r.Steps(1);
        r.Look(true);
        r.sb.Step();
        const int seen = int(r.sb.Frame());
        r.Steps(40);
        const int full = FirstFrameWith(r.sb, "GooSpot radius 1.5");
        ASSERT_GE(full, 0) << r.sb.TraceText();
        // Three quarters of a second at 30 frames a second is 22.5 frames, hence 22 with one frame
        // of tolerance.
        EXPECT_NEAR(full - seen, 22, 1) << r.sb.TraceText();
    });
}

TEST(FightSandbox, GooSpotTrapsAHeroWithinTheRadiusBelowATenthAbove) {
    struct Case {
        const char* name;
        float dx, dy;
        bool trapped;
    };
    // 1.4 and 1.6 lie on either side of the 1.5 radius. Height is limited upwards only: 0.09 above
    // is caught and 0.1 is not, while 0.8 below still is.
    const Case cases[] = {{"centre", 0.0f, 0.0f, true},        {"inside", 1.4f, 0.0f, true},
                          {"outside", 1.6f, 0.0f, false},      {"0.1 above", 0.5f, 0.1f, false},
                          {"just below 0.1", 0.5f, 0.09f, true}, {"below", 0.5f, -0.8f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpotRun r;
            r.Trap(c.dx, c.dy);
            EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot state 2 -> 3"), c.trapped ? 1u : 0u) << r.sb.TraceText();
            // Leaves the child's function for this case; the messages below are sent only when a
            // trap happened.
            if (!c.trapped) return;
            EXPECT_EQ(TraceLinesWith(r.sb, "send kMsg_ExternalControl -> Hero"), 1u) << r.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_ApplyDoT -> DoTManager"), 1u) << r.sb.TraceText();
        });
    }
}

TEST(FightSandbox, GooSpotLowThresholdFreesAtOneWhereTheNormalOneNeedsFifteenHundred) {
    for (const bool low : {true, false}) {
        SCOPED_TRACE(low);
        test::RunInChildProcess([low] {
            // A meter whose minimum is 5 adds about 5 a frame once it is up.
            SpotRun r(false, 5.0f);
            // Sent before the trap, so the low threshold is in force when the struggle begins.
            if (low) r.sb.Send(r.spot, kMsg_SchmuSpotLowThreshold);
            r.Trap();
            ASSERT_EQ(TraceLinesWith(r.sb, "GooSpot state 2 -> 3"), 1u) << r.sb.TraceText();
            // The struggle starts when the hero's caught animation ends. The test has to report
            // that end itself, in the way the held hero forwards it.
            r.HeroAnimEnd(SchmuSpot::kAnim_HeroCaught);
            // Six frames at about 5 each add up to some 30: well past a threshold of 1 and far
            // below 1500.
            r.Steps(6);
            EXPECT_EQ(TraceLinesWith(r.sb, "freed"), low ? 1u : 0u) << r.sb.TraceText();
        });
    }
}

TEST(FightSandbox, GooSpotReusableIsBackThreeSecondsAfterTheTrapAndOneShotDies) {
    for (const bool oneShot : {false, true}) {
        SCOPED_TRACE(oneShot);
        test::RunInChildProcess([oneShot] {
            SpotRun r(oneShot, 5.0f);
            r.sb.Send(r.spot, kMsg_SchmuSpotLowThreshold);
            r.Trap();
            r.HeroAnimEnd(SchmuSpot::kAnim_HeroCaught);
            r.Steps(3);
            ASSERT_EQ(TraceLinesWith(r.sb, "freed"), 1u) << r.sb.TraceText();
            // The hero is taken off the spot before the trap ends, or he would be caught again as
            // soon as it is active.
            FfPlace(r.sb, r.hero, BXVector3(0.0f, 0.0f, -20.0f));
            r.HeroAnimEnd(SchmuSpot::kAnim_HeroBreakFree);
            // Longer than the three seconds (90 frames) of cooldown, so the return to state 2
            // falls inside the run.
            r.Steps(100);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_RemoveTargetDoT -> DoTManager"), 1u) << r.sb.TraceText();
            if (oneShot) {
                EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot killed"), 1u) << r.sb.TraceText();
                EXPECT_TRUE(gpAPIGameObj->IsKilled(r.sb.Handle(r.spot), nullptr));
                // A one-shot spot has no cooldown to measure, so the rest does not apply to it.
                return;
            }
            const int cooldown = FirstFrameWith(r.sb, "GooSpot state 3 -> 0");
            const int active = FirstFrameWith(r.sb, "GooSpot state 0 -> 2");
            ASSERT_GE(cooldown, 0) << r.sb.TraceText();
            // Three seconds at 30 frames a second are 90 frames, from entering state 0 to entering
            // state 2.
            EXPECT_NEAR(active - cooldown, 90, 3) << r.sb.TraceText();
            // External control given back at the end of the trap.
            EXPECT_EQ(TraceLinesWith(r.sb, "send kMsg_ExternalControl -> Hero"), 2u) << r.sb.TraceText();
        });
    }
}

TEST(FightSandbox, GooSpotEndsTheTrapOnlyForAnOwnersHit) {
    struct Case {
        const char* name;
        uint32_t attackerGroup;
        bool ends;
    };
    const Case cases[] = {{"a boss of group 14", 14, true}, {"anyone else", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpotRun r;
            const sandbox::Obj attacker = r.sb.SpawnHelper("Attacker");
            r.sb.Step();
            // The group is what the spot judges the attacker by, so it is set before the hit is
            // forwarded. The two cases differ in nothing else.
            gpAPIGameObj->SetGroupId(r.sb.Handle(attacker), nullptr, c.attackerGroup);
            r.Trap();
            ASSERT_EQ(TraceLinesWith(r.sb, "GooSpot state 2 -> 3"), 1u) << r.sb.TraceText();
            HitData hit;
            hit.hAttacker = r.sb.Handle(attacker);
            // Here the hit itself follows the sender and the kind, from byte 8 on, whereas a
            // forwarded animation end carries a pointer in that place.
            uint8_t forward[8 + HitData::kWireSize] = {};
            const uint32_t from = r.sb.Handle(r.hero), kind = kMsg_HitData;
            std::memcpy(forward, &from, 4);
            std::memcpy(forward + 4, &kind, 4);
            uint8_t wire[HitData::kWireSize];
            hit.ToBytes(wire);
            std::memcpy(forward + 8, wire, sizeof wire);
            r.sb.Send(r.spot, kMsg_ForwardAnimEvent, std::vector<uint8_t>(forward, forward + sizeof forward));
            r.Steps(2);
            EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot state 3 -> 0"), c.ends ? 1u : 0u) << r.sb.TraceText();
        });
    }
}

TEST(FightSandbox, GooSpotWithoutItsTuningRemovesItselfAndRefusesShortRecords) {
    test::RunInChildProcess([] {
        SpotRun r(false, 0.0f, false);
        r.Steps(2);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(r.sb.Handle(r.spot), nullptr));
    });
    test::RunInChildProcess([] {
        SpotRun r;
        // Three records that are too short: a recall is a four-byte float and gets 3 bytes, and a
        // forwarded event starts with an eight-byte head and gets 7. Acting on one of them would
        // show as a change out of state 2.
        r.sb.Post(r.spot, -1, kMsg_SchmuSpotLaunch, std::vector<uint8_t>(7, 0));
        r.sb.Post(r.spot, -1, kMsg_SchmuSpotRecall, std::vector<uint8_t>(3, 0));
        r.sb.Post(r.spot, -1, kMsg_ForwardAnimEvent, std::vector<uint8_t>(7, 0));
        // Material animations are not chained: a zero handle matches nothing.
        MaterialAnimEnd_MsgData end{};
        EXPECT_EQ(r.sb.Send(r.spot, kMsg_MaterialAnimEnded, FfBytes(end)), 1);
        r.Steps(3);
        EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot state 2 ->"), 0u) << r.sb.TraceText();
    });
}

TEST(FightSandbox, GooSpotRecallOfZeroSecondsStoresNoSpeedAndDiesAtTheNextUpdate) {
    test::RunInChildProcess([] {
        SpotRun r;
        for (const float t : {0.0f, NAN}) {
            SCOPED_TRACE(t);
            r.sb.ClearRecord();
            r.sb.Send(r.spot, kMsg_SchmuSpotRecall, FfBytes(t));
            r.Steps(3);
            if (std::isnan(t)) break;
            EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot state 2 -> 4"), 1u) << r.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(r.sb, "GooSpot killed"), 1u) << r.sb.TraceText();
        }
    });
    struct Case {
        float distance, time, speed;
    };
    // Speed is distance over time, 5 / 2 = 2.5. A time of 0, one close to 0 and NaN must give 0
    // instead: 5 / 1e-7 would be 50 million units a second, and a NaN speed would spoil the
    // position.
    for (const Case& c : {Case{5.0f, 0.0f, 0.0f}, Case{5.0f, 1.0e-7f, 0.0f}, Case{5.0f, NAN, 0.0f}, Case{5.0f, 2.0f, 2.5f}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(SchmuSpot::RecallSpeed(c.distance, c.time), c.speed);
    }
}

TEST(GooSpotLaunch, UnreachableTargetsAreFlownAtStraightAtTwenty) {
    const BXVector3 gravity(0.0f, -9.81f, 0.0f);
    // At speed 20 a flat shot carries at most 20 * 20 / 9.81, about 40.8 units, so 1000 cannot be
    // reached. The fallback is speed 20 along the straight line to the target, all of it in z.
    const BXVector3 far = SchmuSpot::LaunchVelocity(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1000.0f), gravity);
    EXPECT_NEAR(far.x, 0.0f, 1e-5f);
    EXPECT_NEAR(far.z, 20.0f, 1e-4f);
    // Near: the first speed that reaches it, a ballistic flight (upward).
    const BXVector3 near = SchmuSpot::LaunchVelocity(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 3.0f), gravity);
    const float speed = std::sqrt(near.x * near.x + near.y * near.y + near.z * near.z);
    EXPECT_LT(speed, 20.0f);
    EXPECT_GT(near.y, 0.0f);
}

}  // namespace
