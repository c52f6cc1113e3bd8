// The pickable, vacuum, anti-gravity and essence-launcher managers in the logic sandbox: the
// pick-up reach and its line of sight, the table's capacity, the pull's fall-off, the lift's
// batches, the burst's delays and the direct grant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AntiGravityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VacuumManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace pickable_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// The tests spawn a manager and its objects in a LogicSandbox, start it, drive it with messages,
// actions and steps, and judge it by its trace lines, its recorded engine calls and its own
// entries. Objects are spawned before the start and placed after it, since the handles and the
// game API are used only once the sandbox runs. ClearRecord marks the start of a measured phase,
// so that later counts leave out the setup. Each body runs in a child process, so the managers'
// static state does not pass from one case to the next.
constexpr uint32_t k3d = 258;

// Whole lines come back in trace order, so a caller can take the first one as the earliest event
// and cut a frame number or a trailing value out of it.
std::vector<std::string> LinesWith(const LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// The orientation arguments are null, so only a position is handed over.
void PlaceAt(LogicSandbox& sb, sandbox::Obj o, float x, float y, float z) {
    const BUVector3 p(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, nullptr, nullptr, &p);
}

void SendAction(LogicSandbox& sb, sandbox::Obj o, uint32_t action) {
    // The message carries only the address of this record, not its content, so the record has to
    // outlive the call. Being static, it is shared: the next SendAction overwrites the action that
    // an earlier message still points to.
    static uint32_t record[4];
    record[0] = 12;
    record[1] = action;
    record[2] = 0;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    std::vector<uint8_t> bytes(sizeof data);
    // This copies the struct with the pointer inside it, which holds only because sender and
    // receiver share one address space.
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

// The copy is byte for byte, padding included, so T has to be trivially copyable.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A pickable manager (pick-up distance 2), the hero whose pick-up bone stands at `bone`, a gem.
struct PickRig {
    // The two answers below capture `this`, so a rig has to stay where it was built; copying or
    // moving it would leave them reading the old object.
    explicit PickRig(const std::string& dir) : sb(dir) {
        tools::ParamBlockBuilder b(28);
        b.F32(PickableManager::kOffPickUpDist, 2.0f);
        b.F32(PickableManager::kOffPickUpParam, 0.5f);
        b.U32(PickableManager::kOffHalos, 1);
        manager = sb.Spawn("PickableManager", b.Bytes(), {.name = "0xE691EA88"});
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero", .type = k3d});
        gems[0] = sb.Spawn("SandboxEcho", {}, {.name = "GemA", .type = k3d});
        gems[1] = sb.Spawn("SandboxEcho", {}, {.name = "GemB", .type = k3d});
        sb.Answer("API3dObj.BoneGetWorldPos", [this](const Call& c) -> std::optional<Value> {
            // The seventh argument is the caller's output vector. Values hold const pointers,
            // hence the cast, and a caller that wants no position may pass null.
            if (c.values[6].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[6].p)) = bone;
            return Value::Int(0);
        });
        // The flag is read at each call, so a test can raise the wall after the rig is built. Any
        // ray is then reported as hitting, whatever its end points.
        sb.Answer("APIPhysic.RayIntersect", [this](const Call&) -> std::optional<Value> { return Value::Int(wall ? 1 : 0); });
    }
    void Start() {
        // On failure ASSERT_TRUE leaves this function at once, so no hero is registered with a
        // sandbox that did not start.
        ASSERT_TRUE(sb.Start());
        // The controlled universe has to be the index under which the hero and the carry bone are
        // registered below, here 0 for all three.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        PlayerData::SetHeroCarryBone(0, 3);
    }
    void Register(sandbox::Obj gem, uint32_t kind) { PickableManager::RegisterPickableObject(sb.Handle(gem), kind); }
    LogicSandbox sb;
    sandbox::Obj manager, hero, gems[2];
    // The tests place a gem at height 1 too, so its distance from the bone is simply its x
    // coordinate.
    BUVector3 bone{0.0f, 1.0f, 0.0f};
    bool wall = false;
};

TEST(PickableManagerSandbox, ReachIsStrictShortForKindTwoAndAWallBlocks) {
    {
        struct Case {
            const char* what;
            float distance;
            uint32_t kind;
            bool wall;
            bool picked;
        };
        const Case cases[] = {
            {"exactly the pick-up distance: not picked", 2.0f, 0, false, false},
            {"within it: picked", 1.9f, 0, false, true},
            {"short reach, beyond 1.5", 1.6f, PickableManager::kKind_ShortReach, false, false},
            {"short reach, within 1.5", 1.4f, PickableManager::kKind_ShortReach, false, true},
            {"within reach behind a wall", 1.0f, 0, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A process per case is needed because the controlled universe, the hero and the carry
            // bone are statics that would otherwise carry over.
            test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pickreach");
            PickRig r(dir.Path());
            r.Start();
            r.wall = c.wall;
            // The gem is level with the bone at (0, 1, 0), so c.distance is the exact reach: 2.0
            // against a pick-up distance of 2.0 shows that the comparison is strict, and 1.6 lies
            // inside the normal reach but outside the short one.
            PlaceAt(r.sb, r.gems[0], c.distance, 1.0f, 0.0f);
            r.Register(r.gems[0], c.kind);
            // No step has run yet, so the registration has to take effect within the call.
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "register GemA kind"), 1u) << r.sb.TraceText();
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "picked GemA"), c.picked ? 1u : 0u) << r.sb.TraceText();
            // The payload is the 0.5 set at kOffPickUpParam: as a float it is 0x3f000000, stored
            // low byte first as 00 00 00 3f. Two steps still give one message, because a picked
            // gem leaves the table.
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_PickablePickedUp -> GemA 0000003f"), c.picked ? 1u : 0u) << r.sb.TraceText();
            // A blocked gem stays registered and is tried again, so two steps trace two lines.
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "blocked GemA"), c.wall ? 2u : 0u);
            EXPECT_EQ(sandboxtest::LogicOf<PickableManager>(r.sb, r.manager)->Count(), c.picked ? 0u : 1u);
            });
        }
    }
}

TEST(PickableManagerSandbox, CapacityTwiceRegisteredOnceRemovedAndHalos) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pickcap");
        PickRig r(dir.Path());
        r.Start();
        // Both gems stand far beyond the pick-up distance of 2, so the step further down cannot
        // pick one up and disturb the counts.
        PlaceAt(r.sb, r.gems[0], 50.0f, 0.0f, 0.0f);
        PlaceAt(r.sb, r.gems[1], 60.0f, 0.0f, 0.0f);
        // The same gem fills the whole table: a repeated registration is not merged but takes
        // another entry.
        for (uint32_t i = 0; i < PickableManager::kCapacity; ++i) r.Register(r.gems[0], 0);
        r.Register(r.gems[1], 0);  // the 321st
        PickableManager* m = sandboxtest::LogicOf<PickableManager>(r.sb, r.manager);
        EXPECT_EQ(m->Count(), PickableManager::kCapacity);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "register GemB"), 0u);
        // One removal takes out one entry, not every duplicate. The first match, entry 0, becomes
        // a hole and the later entries keep their places, so 320 goes to 319 while entry 1 still
        // holds the gem.
        PickableManager::RemovePickableObject(r.sb.Handle(r.gems[0]));
        EXPECT_EQ(m->Count(), PickableManager::kCapacity - 1);
        EXPECT_EQ(m->Entry(0).hObject, kInvalidGameObjHandle);
        EXPECT_EQ(m->Entry(1).hObject, r.sb.Handle(r.gems[0]));
        // A registration shorter than its 8 bytes is refused.
        r.sb.Post(r.manager, -1, kMsg_RegisterObject, {1, 2, 3, 4});
        r.sb.Step();
        EXPECT_EQ(m->Count(), PickableManager::kCapacity - 1);
        HaloParams halo;
        r.sb.Answer("API3dObj.HaloParamsSet", [&halo](const Call& c) -> std::optional<Value> {
            // The record is copied during the call, since the pointer need not be valid
            // afterwards. With many calls the last one is kept.
            halo = *static_cast<const HaloParams*>(c.values[2].p);
            return Value::Int(0);
        });
        r.sb.ClearRecord();
        r.sb.Send(r.manager, kMsg_PickableHalosOn);
        // The number counts entries, not distinct objects: one gem fills all 319 that are left.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "halos on 319"), 1u) << r.sb.TraceText();
        EXPECT_EQ(halo.aucFlags[0], 1);
        EXPECT_NEAR(halo.afColour[0], 218.0 / 255.0, 1e-6);
        EXPECT_NEAR(halo.afColour[1], 178.0 / 255.0, 1e-6);
        EXPECT_NEAR(halo.afColour[2], 20.0 / 255.0, 1e-6);
    });
}

TEST(VacuumManagerSandbox, PullFallsOffWithTheSquaredDistance) {
    test::RunInChildProcess([] {
        struct Case {
            float d2;
            float factor;
        };
        // Beyond the nearest case the factor is 1 - d2 / 10000: 2500 gives 0.75, 10000 gives 0,
        // and 12100 gives -0.21, so the value turns negative past 100 units instead of stopping at
        // 0. At 100 the same formula would give 0.99, but the full 1 is expected.
        for (const Case& c : {Case{100.0f, 1.0f}, Case{2500.0f, 0.75f}, Case{10000.0f, 0.0f}, Case{12100.0f, -0.21f}}) {
            SCOPED_TRACE(c.d2);
            EXPECT_NEAR(VacuumManager::Magnitude(c.d2, 2.0f), 2.0f * c.factor, 1e-5);
        }
        testsupport::TestTempDir dir("vacuum");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj vacuum = sb.Spawn("VacuumManager");
        // Both gems carry the group the vacuum works on.
        const sandbox::Obj near = sb.Spawn("SandboxEcho", {}, {.group = VacuumManager::kGroupId, .name = "GemA", .type = k3d});
        const sandbox::Obj mid = sb.Spawn("SandboxEcho", {}, {.group = VacuumManager::kGroupId, .name = "GemB", .type = k3d});
        ASSERT_TRUE(sb.Start());
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        // The gems are placed relative to where the vacuum really stands, so the distances hold
        // wherever it was spawned.
        gpAPIGameObj->GetPos(sb.Handle(vacuum), nullptr, nullptr, nullptr, nullptr, &centre);
        PlaceAt(sb, near, centre.x + 10.0f, centre.y, centre.z);
        // Ten units away is d2 = 100, the full pull; fifty units is d2 = 2500, three quarters of
        // it.
        PlaceAt(sb, mid, centre.x, centre.y, centre.z + 50.0f);
        SendAction(sb, vacuum, kAction_VacuumStart);
        sb.ClearRecord();
        sb.Step(1.0f / 30.0f);
        sb.Step(1.0f / 30.0f);
        const std::vector<std::string> a = LinesWith(sb, "vacuum 1 GemA ");
        const std::vector<std::string> b = LinesWith(sb, "vacuum 1 GemB ");
        ASSERT_FALSE(a.empty()) << sb.TraceText();
        ASSERT_FALSE(b.empty());
        // The pull is the last field of the line, so it is read from behind the last space.
        const float full = std::stof(a[0].substr(a[0].rfind(' ') + 1));
        const float far = std::stof(b[0].substr(b[0].rfind(' ') + 1));
        // The traced value is scaled by the step: 5000 / 30 is about 166.7.
        EXPECT_NEAR(full, 5000.0f / 30.0f, 0.5f);
        EXPECT_NEAR(far / full, 0.75f, 1e-3);
        SendAction(sb, vacuum, kAction_VacuumStop);
        // One step is allowed for the stop to take effect before the record is cleared; only the
        // step after it has to be free of pulls.
        sb.Step();
        sb.ClearRecord();
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "vacuum 1 "), 0u);
    });
}

std::vector<uint8_t> LiftBlock(float start, float end, uint32_t steps) {
    tools::ParamBlockBuilder b(24);
    b.F32(AntiGravityManager::kOffStartTime, start);
    b.F32(AntiGravityManager::kOffEndTime, end);
    b.U32(AntiGravityManager::kOffSteps, steps);
    return b.Bytes();
}

// The frame number follows one leading character, and stoul stops at the first character that is
// not a digit. A line without a number there would throw.
uint32_t FrameOf(const std::string& line) { return uint32_t(std::stoul(line.substr(1))); }

TEST(AntiGravityManagerSandbox, BatchesAtTheirTimesAndTheRestoreSpinsAgain) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("lift");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj lift = sb.Spawn("AntiGravityManager", LiftBlock(1.0f, 3.0f, 3), {.name = "LiftField"});
        std::vector<sandbox::Obj> barrels;
        for (int i = 0; i < 10; ++i) barrels.push_back(sb.Spawn("", {}, {.name = "Barrel" + std::to_string(i), .type = k3d}));
        ASSERT_TRUE(sb.Start());
        // The mask needs live handles, so it is added after the start; it is what makes the
        // barrels count as the ten to lift.
        for (const sandbox::Obj& o : barrels) gpAPIGameObj->AddGroupMask(sb.Handle(o), nullptr, AntiGravityManager::kGroupMask);
        sb.ClearRecord();
        SendAction(sb, lift, kAction_AntiGravityStart);
        const uint32_t start = sb.Frame();
        // 120 steps of 1/30 s are 4 s, which passes the end time of 3 s.
        for (int i = 0; i < 120; ++i) sb.Step(1.0f / 30.0f);
        // Ten objects in three steps give a batch of 4, so the releases total 4, 8 and then 10,
        // the last batch holding only 2.
        const std::vector<std::string> lifts = LinesWith(sb, "lift 10 batch 4");
        ASSERT_EQ(lifts.size(), 1u) << sb.TraceText();
        EXPECT_LE(FrameOf(lifts[0]) - start, 2u);
        const char* releases[] = {"release 4 of 10", "release 8 of 10", "release 10 of 10"};
        for (uint32_t k = 0; k < 3; ++k) {
            const std::vector<std::string> l = LinesWith(sb, releases[k]);
            ASSERT_EQ(l.size(), 1u) << releases[k];
            // The three releases are spread evenly from 1 s to 3 s, so they are due 30, 60 and 90
            // frames after the lift. They are measured from the lift's own line, which leaves out
            // the delay of the action.
            EXPECT_NEAR(double(FrameOf(l[0]) - FrameOf(lifts[0])), 30.0 * (k + 1), 2.0) << releases[k];
        }
        EXPECT_EQ(sb.Calls("APIPhysic.SetAngularVelocity").size(), 10u);
        SendAction(sb, lift, kAction_GravityRestore);
        sb.Step();
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "gravity restore 10"), 1u);
        // The record was not cleared in between, so 20 is the 10 spins of the lift and 10 more
        // from the restore.
        EXPECT_EQ(sb.Calls("APIPhysic.SetAngularVelocity").size(), 20u);
        // A level respawn returns it to no state.
        sb.Send(lift, kMsg_LevelRespawned);
        sb.Step();
        EXPECT_NE(sb.TraceText().find("state 3 -> 0"), std::string::npos);
    });
}

TEST(AntiGravityManagerSandbox, ZeroStepsAreTakenAsOne) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("liftzero");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj lift = sb.Spawn("AntiGravityManager", LiftBlock(0.5f, 0.5f, 0), {.name = "LiftField"});
        ASSERT_TRUE(sb.Start());
        // The correction is reported during the start, before any action arrives.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "has 0 steps: taken as 1"), 1u) << sb.TraceText();
        SendAction(sb, lift, kAction_AntiGravityStart);
        for (int i = 0; i < 30; ++i) sb.Step(1.0f / 30.0f);
        // No object carries the group mask here, yet the batch is 1 and the release is still
        // traced, as 0 of 0.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "lift 0 batch 1"), 1u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "release 0 of 0"), 1u);
    });
}

// Fields that are not set here stay as default initialisation leaves them.
LaunchVelkarEssencesData Request(uint32_t health, uint8_t orbs) {
    LaunchVelkarEssencesData d;
    d.uiHealthCount = health;
    d.uiHealthAmount = 5;
    d.ucOrbs = orbs;
    return d;
}

TEST(VelkarEssenceLauncherSandbox, DelaysGrantsAndNoTemplate) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("launch");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj launcher = sb.Spawn("VelkarEssenceLauncher");
        // This object serves as the orb template; the test below leaves it out and gets no grant.
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x35962CB7", .type = k3d});
        ASSERT_TRUE(sb.Start());
        EXPECT_EQ(PlayerData::smhVelkarEssenceLauncher, sb.Handle(launcher));
        // Three health orbs: the first at once, then gaps within 0.6 and 1.0 of 0.2 s.
        for (int32_t rand : {0, 32767, 16000}) {
            SCOPED_TRACE(rand);
            sb.AnswerValue("APIUtil.Rand", Value::Int(rand));
            // The count is static and decides the path: at 5 the launcher grants directly, as
            // checked further down, so each round starts from 0.
            VelkarEssenceLauncher::smuiLiveOrbs = 0;
            sb.ClearRecord();
            EXPECT_EQ(sb.Send(launcher, kMsg_LaunchVelkarEssences, Bytes(Request(3, 1))), 1);
            const std::vector<std::string> orbs = LinesWith(sb, "orb 1 delay ");
            ASSERT_EQ(orbs.size(), 3u) << sb.TraceText();
            float d[3];
            // Each traced delay counts from the launch, so the gap between two orbs is the
            // difference of neighbouring delays.
            for (int i = 0; i < 3; ++i) d[i] = std::stof(orbs[size_t(i)].substr(orbs[size_t(i)].rfind(' ') + 1));
            EXPECT_FLOAT_EQ(d[0], 0.0f);
            for (int i = 1; i < 3; ++i) {
                // The bounds are 0.6 x 0.2 = 0.12 and 1.0 x 0.2 = 0.2, with a small margin for the
                // rounding of the traced text.
                EXPECT_GE(d[i] - d[i - 1], 0.12f - 1e-3f);
                EXPECT_LE(d[i] - d[i - 1], 0.2f + 1e-3f);
            }
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_PushHeldObject"), 3u);
        }
        // The orbs flag clear, or 5 orbs alive: every reward granted through the template.
        for (uint8_t orbsFlag : {uint8_t(0), uint8_t(1)}) {
            // Each round meets one condition only: flag clear with no orb alive, then flag set
            // with 5 alive. Either one is enough for direct grants.
            VelkarEssenceLauncher::smuiLiveOrbs = orbsFlag == 0 ? 0 : 5;
            sb.ClearRecord();
            sb.Send(launcher, kMsg_LaunchVelkarEssences, Bytes(Request(3, orbsFlag)));
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "grant 1 5"), 3u) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_VelkarEssenceGrant -> "), 3u) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "orb 1 delay"), 0u);
        }
        // A request shorter than 48 bytes is refused.
        sb.ClearRecord();
        // The bytes are all 1 rather than 0, so the request is not empty and its length is what
        // gets it refused.
        sb.Post(launcher, -1, kMsg_LaunchVelkarEssences, std::vector<uint8_t>(20, 1));
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "launch health"), 0u) << sb.TraceText();
    });
}

TEST(VelkarEssenceLauncherSandbox, NoTemplateNoGrant) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("launchnone");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj launcher = sb.Spawn("VelkarEssenceLauncher");
        ASSERT_TRUE(sb.Start());
        // With the orbs flag clear the rewards would be granted directly, and even that path needs
        // the template.
        sb.Send(launcher, kMsg_LaunchVelkarEssences, Bytes(Request(3, 0)));
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "launch without an orb template"), 1u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "grant "), 0u);
    });
}

}  // namespace pickable_tests
