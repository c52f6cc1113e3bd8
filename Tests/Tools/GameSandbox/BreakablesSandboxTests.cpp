// Breakable props, their debris chunks and the self-removing interactive object in the logic
// sandbox: damage stages and the explosion, who may damage, held hit points, the push of a hit,
// the respawn and checkpoint rule; the chunk's throw, impact clicks, settling, lifetime and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/Destructible.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DestructibleChunk/DestructibleChunk.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace breakables_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;
using sandboxtest::LogicOf;
using sandboxtest::TraceLinesWith;

// Drives breakable props, their chunks and an interactive object with messages in a logic sandbox,
// and judges them by trace lines, recorded engine calls and the state of the logic objects.
// CrateBlock and ChunkBlock write parameter blocks by byte offset, so they must match the layout
// the logic classes read; HitBytes and Contact build message payloads. The sandbox tests spawn
// their objects before Start and run in a child process each. The volume test calls a static
// function directly and needs no sandbox.
constexpr uint32_t k3d = 258;
// The crate in the group test allows A and B, so an attacker in C is the outsider.
constexpr uint32_t kGroupA = 41, kGroupB = 42, kGroupC = 43;

// A destructible's block: the stages' hit points and the allowed groups.
std::vector<uint8_t> CrateBlock(const std::vector<uint32_t>& stages, const std::vector<uint32_t>& allowed = {}) {
    tools::ParamBlockBuilder b(96);
    b.F32(32, 50.0f);
    b.U32(56, 0xFFFFFFFFu);
    b.U32(88, 0xFFFFFFFFu);
    b.U32(92, 0xFFFFFFFFu);
    // Adds one 20-byte entry per stage and returns where each begins; the hit points go at byte 12
    // of an entry. An empty vector gives a crate without stages.
    const std::vector<size_t> e = b.List(60, uint32_t(stages.size()), 20);
    for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, stages[i]);
    // Without groups the offset and count are left unwritten. Such a crate takes damage even from
    // a hit with no attacker, as the first test shows.
    if (!allowed.empty()) {
        const size_t list = b.Record(allowed);
        // The fixed part holds an offset to the group list at byte 84, with the 16-bit count right
        // behind it at byte 86.
        b.SelfOffset(84, list);
        b.U16(86, uint16_t(allowed.size()));
    }
    return b.Bytes();
}

// Uses HitData's own wire form rather than a copy of the struct's memory. Fields not set here keep
// the defaults of HitData.
std::vector<uint8_t> HitBytes(GameObjHandle attacker, int32_t damage) {
    HitData hit;
    hit.hAttacker = attacker;
    hit.iDamage = damage;
    uint8_t out[HitData::kWireSize];
    hit.ToBytes(out);
    return std::vector<uint8_t>(out, out + sizeof out);
}

std::vector<std::string> LinesWith(const LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// Answers the count of collision primitives with 1, so that a prop appears to have a physics body.
void GiveBody(LogicSandbox& sb) {
    sb.Answer("APIPhysic.ColPrimGetNb", [](const Call&) -> std::optional<Value> { return Value::Int(1); });
}

TEST(DestructibleSandbox, StagesThenExplosionAndTheCheckpointRule) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("stages");
        LogicSandbox sb(dir.Path());
        GiveBody(sb);
        // Two crates with the same stages get the same hits; the checkpoint message further down
        // is the one difference between them.
        const sandbox::Obj kept = sb.Spawn("Destructible", CrateBlock({30, 20}), {.name = "CrateKept", .type = k3d});
        const sandbox::Obj rebuilt = sb.Spawn("Destructible", CrateBlock({30, 20}), {.name = "CrateRebuilt", .type = k3d});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        for (sandbox::Obj o : {kept, rebuilt}) {
            // 30 damage uses up the first stage exactly, and the crate goes on with the 20 points
            // of the second. That is why the trace reads "30 -> 20" and not "30 -> 0".
            sb.Send(o, kMsg_HitData, HitBytes(kInvalidGameObjHandle, 30));
            EXPECT_EQ(LogicOf<Destructible>(sb, o)->HitPoints(), 20u);
            // Uses up the last stage. The explosion is looked for two frames later, not straight
            // after the hit.
            sb.Send(o, kMsg_HitData, HitBytes(kInvalidGameObjHandle, 20));
            sb.Step();
            sb.Step();
            // The exploded crate has to remain an object with its logic: LogicOf gives null for
            // one that is gone, and the checks after the respawn use it again.
            EXPECT_NE(LogicOf<Destructible>(sb, o)->Flags() & Destructible::kFlag_Exploded, 0);
        }
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept hit dmg 30 hp 30 -> 20 code 1"), 1u) << sb.TraceText();
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept stage 1 hp 20"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept hit dmg 20 hp 20 -> 0 code 1"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept explode"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept hit type 2 dmg 30"), 1u);  // the hits line
        // Hits on the wreck do nothing (code 3).
        sb.Send(kept, kMsg_HitData, HitBytes(kInvalidGameObjHandle, 5));
        // Code 3 marks a hit that takes no points, here because none are left; the group test gets
        // the same code for an attacker that is not allowed.
        EXPECT_EQ(TraceLinesWith(sb, "CrateKept hit dmg 5 hp 0 -> 0 code 3"), 1u);
        // A checkpoint after the explosion keeps it exploded through the respawn.
        sb.Send(kept, kMsg_CheckpointReachedBroadcast);
        for (sandbox::Obj o : {kept, rebuilt}) sb.Send(o, kMsg_LevelRespawned);
        // The respawn leaves this crate at 0 points, while the other goes back to its first stage
        // with 30.
        EXPECT_EQ(LogicOf<Destructible>(sb, kept)->HitPoints(), 0u);
        EXPECT_EQ(LogicOf<Destructible>(sb, rebuilt)->HitPoints(), 30u);
        EXPECT_EQ(LogicOf<Destructible>(sb, rebuilt)->StageIndex(), 0u);
    });
}

TEST(DestructibleSandbox, AllowedGroupsInvulnerabilityAndThePush) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("allowed");
        LogicSandbox sb(dir.Path());
        GiveBody(sb);
        const sandbox::Obj crate = sb.Spawn("Destructible", CrateBlock({100}, {kGroupA, kGroupB}), {.name = "CrateG", .type = k3d});
        const sandbox::Obj inB = sb.Spawn("", {}, {.group = kGroupB, .name = "AttackerB", .type = k3d});
        const sandbox::Obj inC = sb.Spawn("", {}, {.group = kGroupC, .name = "AttackerC", .type = k3d});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // B is on the list, so 100 becomes 90; the hit from C leaves 90.
        sb.Send(crate, kMsg_HitData, HitBytes(sb.Handle(inB), 10));
        sb.Send(crate, kMsg_HitData, HitBytes(sb.Handle(inC), 10));
        EXPECT_EQ(TraceLinesWith(sb, "hit dmg 10 hp 100 -> 90 code 1"), 1u) << sb.TraceText();
        EXPECT_EQ(TraceLinesWith(sb, "hit dmg 10 hp 90 -> 90 code 3"), 1u);
        // Held twice, given back once: the first held value returns.
        sb.Send(crate, kMsg_DestructibleInvulnerable);
        sb.Send(crate, kMsg_DestructibleInvulnerable);
        // Drops the earlier hits, so that the counts below cover a single hit on the held crate.
        sb.ClearRecord();
        sb.Send(crate, kMsg_HitData, HitBytes(sb.Handle(inB), 10));
        EXPECT_EQ(TraceLinesWith(sb, "code 3"), 1u);
        EXPECT_EQ(sb.Calls("APIPhysic.ApplyImpulse").size(), 1u);  // pushed all the same
        sb.Send(crate, kMsg_DestructibleVulnerable);
        // The second hold must not save the held value over the first, or the crate would not
        // return to 90 here.
        EXPECT_EQ(LogicOf<Destructible>(sb, crate)->HitPoints(), 90u);
        // The push: damage x 15 capped at 30000; no attacker pushes along +Z.
        struct Case {
            int32_t damage;
            const char* want;
        };
        // 3000 x 15 = 45000 is cut to 30000; 2 x 15 = 30 stays under the cap.
        for (const Case& c : {Case{3000, "z=30000"}, Case{2, "z=30"}}) {
            // Cleared for each case, so that the one push found belongs to this hit.
            sb.ClearRecord();
            sb.Send(crate, kMsg_HitData, HitBytes(kInvalidGameObjHandle, c.damage));
            const std::vector<Call> pushes = sb.Calls("APIPhysic.ApplyImpulse");
            ASSERT_EQ(pushes.size(), 1u);
            EXPECT_NE(pushes[0].args.find(c.want), std::string::npos) << pushes[0].args;
            EXPECT_NE(pushes[0].args.find("x=0,"), std::string::npos) << pushes[0].args;
        }
        // The group question.
        std::vector<uint8_t> answer(1, 0);
        sb.SendQuery(crate, kMsg_QueryDamageableBy, &answer);
        EXPECT_EQ(answer[0], 0);  // the sandbox's sender is no object of the list
    });
}

TEST(DestructibleSandbox, NextStageWithoutStagesNeitherSendsNorExplodes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("nostages");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj crate = sb.Spawn("Destructible", CrateBlock({}), {.name = "CrateN", .type = k3d});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        uint32_t record[3] = {12, kAction_DestructibleNextStage, 0};
        // The message carries a pointer to the record, not its contents, so the record has to stay
        // alive until the message has been handled.
        DoActionData data{kInvalidGameObjHandle, record};
        std::vector<uint8_t> bytes(sizeof data);
        std::memcpy(bytes.data(), &data, sizeof data);
        sb.Send(crate, kMsg_DoAction, bytes);
        // The same two frames after which the first test finds its explosion, so one set off here
        // would show by now.
        sb.Step();
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "CrateN stage"), 0u) << sb.TraceText();
        EXPECT_EQ(TraceLinesWith(sb, "CrateN explode"), 0u);
        EXPECT_EQ(LogicOf<Destructible>(sb, crate)->Flags() & Destructible::kFlag_Exploded, 0);
    });
}

// A chunk's block: settle-or-remove after `settleAfter` (0: off), the lifetime and the minimum
// travel between clicks; the nested preset gives body mass `mass`.
std::vector<uint8_t> ChunkBlock(float settleAfter, float lifetime, float minTravel, float mass) {
    tools::ParamBlockBuilder b(96);
    for (uint32_t off : {12u, 16u, 20u, 32u, 36u, 40u, 44u}) b.U32(off, 0xFFFFFFFFu);
    b.F32(24, 10.0f);
    b.F32(48, minTravel);
    b.U32(52, settleAfter > 0.0f ? 1u : 0u);
    b.F32(56, settleAfter);
    b.F32(60, 2.0f);
    b.F32(64, 0.1f);
    b.F32(88, lifetime);
    // The preset is fifteen words, all zero but the last, which holds the bits of the mass at byte
    // 56.
    std::vector<uint32_t> preset(15, 0);
    float m = mass;
    std::memcpy(&preset[14], &m, 4);
    const size_t at = b.Record(preset);
    // Links the fixed part to the preset record through the offset at byte 92.
    b.SelfOffset(92, at);
    return b.Bytes();
}

// A contact with an upward normal and all other fields zero, copied as raw struct memory.
std::vector<uint8_t> Contact() {
    PhysicPrimCollisionWithEnv_MsgData c{};
    c.vNormal = BUVector3(0.0f, 1.0f, 0.0f);
    std::vector<uint8_t> out(sizeof c);
    std::memcpy(out.data(), &c, sizeof c);
    return out;
}

TEST(DestructibleChunkSandbox, ThrowIsCappedAndAMassOfNothingThrowsNothing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("throw");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj heavy = sb.Spawn("DestructibleChunk", ChunkBlock(0, 0, 0, 1.0f), {.name = "ChunkOne", .type = k3d});
        const sandbox::Obj none = sb.Spawn("DestructibleChunk", ChunkBlock(0, 0, 0, 1e-6f), {.name = "ChunkNil", .type = k3d});
        ASSERT_TRUE(sb.Start());
        ThrowDestrutibleChunkData t;
        // With no throw speed of its own, the result comes from the base velocity alone and can be
        // compared exactly.
        t.fSpeed = 0.0f;
        t.vBaseVelocity = BXVector3(0.0f, 300.0f, 0.0f);
        std::vector<uint8_t> bytes(sizeof t);
        std::memcpy(bytes.data(), &t, sizeof t);
        sb.Send(heavy, kMsg_ThrowChunk, bytes);
        sb.Send(none, kMsg_ThrowChunk, bytes);
        const std::vector<Call> set = sb.Calls("APIPhysic.SetLinearVelocity");
        // Two throws but one call: the chunk with a mass of 1e-6 gets no velocity. The other asked
        // for 300 upwards and gets 250.
        ASSERT_EQ(set.size(), 1u) << sb.TraceText();
        EXPECT_NE(set[0].args.find("x=0,y=250,z=0"), std::string::npos) << set[0].args;
    });
}

TEST(DestructibleChunkSandbox, OneClickAFrameAndOnlyAfterTravel) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("clicks");
        LogicSandbox sb(dir.Path());
        // A click needs at least 0.5 of travel since the last one.
        const sandbox::Obj chunk = sb.Spawn("DestructibleChunk", ChunkBlock(0, 0, 0.5f, 1.0f), {.name = "ChunkC", .type = k3d});
        ASSERT_TRUE(sb.Start());
        sb.Send(chunk, kMsg_ChunkStart);
        sb.Step();
        const GameObjHandle h = sb.Handle(chunk);
        BUVector3 p(0.0f, 0.0f, 0.0f);
        sb.Send(chunk, PSColModelBC::kMsg_PhysicPrimCollisionWithEnv, Contact());
        EXPECT_EQ(TraceLinesWith(sb, "impact vol"), 0u);  // not moved yet
        p = BUVector3(1.0f, 0.0f, 0.0f);
        // Moves the chunk by 1.0, more than the 0.5 it needs.
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &p);
        sb.Step();
        sb.Send(chunk, PSColModelBC::kMsg_PhysicPrimCollisionWithEnv, Contact());
        // A second contact in the same frame must not add a click, so the count below stays at 1.
        sb.Send(chunk, PSColModelBC::kMsg_PhysicPrimCollisionWithEnv, Contact());
        EXPECT_EQ(TraceLinesWith(sb, "impact vol"), 1u) << sb.TraceText();
    });
}

TEST(DestructibleChunkSandbox, SettleOnScreenRemoveOffScreenAndTheFade) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("settle");
        LogicSandbox sb(dir.Path());
        // The first two settle after 0.5 s and differ in visibility alone. The other two have
        // settling and lifetime off, and one of them is told to go.
        const sandbox::Obj seen = sb.Spawn("DestructibleChunk", ChunkBlock(0.5f, 0, 0, 1.0f), {.name = "ChunkSeen", .type = k3d});
        const sandbox::Obj hidden = sb.Spawn("DestructibleChunk", ChunkBlock(0.5f, 0, 0, 1.0f), {.name = "ChunkHidden", .type = k3d});
        const sandbox::Obj forever = sb.Spawn("DestructibleChunk", ChunkBlock(0, 0, 0, 1.0f), {.name = "ChunkForever", .type = k3d});
        const sandbox::Obj killed = sb.Spawn("DestructibleChunk", ChunkBlock(0, 0, 0, 1.0f), {.name = "ChunkKilled", .type = k3d});
        ASSERT_TRUE(sb.Start());
        const GameObjHandle seenHandle = sb.Handle(seen);
        // Only ChunkSeen is on screen (the call names the running object as itself).
        sb.Answer("API3dObj.IsVisible", [seenHandle](const Call&) -> std::optional<Value> {
            // The call brings no object with it, so the answer depends on whose logic is running.
            return Value::Int(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) == seenHandle ? 1 : 0);
        });
        for (sandbox::Obj o : {seen, hidden, forever, killed}) sb.Send(o, kMsg_ChunkStart);
        sb.Step();
        sb.Send(killed, kMsg_StopAndRemove);
        // Handles are taken while the objects still exist, as the checks come after their removal.
        const GameObjHandle hiddenHandle = sb.Handle(hidden), killedHandle = sb.Handle(killed);
        // 16 x 0.05 = 0.8 s. The next loop brings the time to 1.0 s and the last to 1.2 s, so the
        // fade must end after 0.8 s and by 1.2 s.
        for (int i = 0; i < 16; ++i) sb.Step(0.05f);
        EXPECT_FALSE(gpAPIGameObj->IsKilled(killedHandle, nullptr));  // still fading at 0.8 s
        // The fade sets the opacity step by step, so many calls are expected rather than one.
        EXPECT_GE(sb.Calls("API3dObj.SetObjectOpacity").size(), 10u);
        for (int i = 0; i < 4; ++i) sb.Step(0.05f);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(hiddenHandle, nullptr)) << sb.TraceText();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(seenHandle, nullptr));
        // On screen, settling takes gravity away and leaves the chunk where it lies; the hidden
        // one is removed instead.
        EXPECT_NE(LogicOf<DestructibleChunk>(sb, seen)->Flags() & DestructibleChunk::kFlag_GravityRemoved, 0);
        for (int i = 0; i < 4; ++i) sb.Step(0.05f);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(killedHandle, nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(forever), nullptr));  // a lifetime of 0 never fades
        // The one fade belongs to the chunk told to go: the hidden chunk went without fading.
        EXPECT_EQ(TraceLinesWith(sb, "fade"), 1u);
    });
}

TEST(DestructibleChunkVolume, ClampsAndANaNFullSpeed) {
    struct Case {
        float speed, full, minimum, want;
    };
    // The volume is speed / full x 100 within bounds. For 1 and 10 that is 10, raised to the
    // minimum, which was itself cut from 150 to 99. With full speed 0 the divisor becomes 0.1, and
    // 0.05 / 0.1 gives 50.
    const Case cases[] = {
        {5.0f, 10.0f, 0.0f, 50.0f},     // half the full-volume speed
        {50.0f, 10.0f, 0.0f, 100.0f},   // at most 100
        {0.0f, 10.0f, 20.0f, 20.0f},    // at least the minimum
        {1.0f, 10.0f, 150.0f, 99.0f},   // the minimum clamped to 99
        {0.05f, 0.0f, 0.0f, 50.0f},     // full speed clamped to 0.1
        {0.05f, NAN, 0.0f, 50.0f},      // NaN counts as the lower bound
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DestructibleChunk::ImpactVolume(c.speed, c.full, c.minimum), c.want) << c.speed << " " << c.full;
    }
}

TEST(InteractiveObjectSandbox, GoneAfterTheFirstFrame) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("interactive");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj o = sb.Spawn("InteractiveObject", {}, {.name = "Leftover", .type = k3d});
        ASSERT_TRUE(sb.Start());
        // Taken before the frame in which the object removes itself.
        const GameObjHandle h = sb.Handle(o);
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(h, nullptr));
        // It must go without having registered as a target or entered a state, so neither text may
        // appear in the trace.
        EXPECT_EQ(TraceLinesWith(sb, "RegisterTarget"), 0u);
        EXPECT_EQ(TraceLinesWith(sb, "state "), 0u);
    });
}

}  // namespace breakables_tests
