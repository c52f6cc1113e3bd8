// Debris in the logic sandbox: chunks made from a breaking object's sub-models within the creation
// budget, the rings of live chunks and their evictions, the hit impulse, the rain of chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZGeometry.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DestructibleChunkManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/RainChunkSpawnerManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace debris_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// Checks debris logic by watching it from outside: a test spawns objects, starts the sandbox,
// triggers a break, a ring insertion or an action, then reads the trace, the recorded engine
// calls, the static ring arrays and the kill state. The engine's geometry questions are answered
// by lambdas that read BreakRig's fields when called, so changing a field between two breaks
// changes the second. Rings, presets and cycle indexes are static, which is why each test body
// runs in a child process. Counts cover everything since the last ClearRecord, so clearing belongs
// just before the step being measured.
constexpr uint32_t k3d = 258;

// Runs `fn` as the logic of object `o` (the calling object of the static operations).
template <class Fn>
void AsObject(LogicSandbox& sb, sandbox::Obj o, Fn fn) {
    // A failed assertion here leaves only this helper: `fn` is not run and the calling test
    // carries on, so results set inside `fn` keep their initial values.
    GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    ASSERT_NE(obj, nullptr);
    // Push and pop must stay paired around `fn`. An ASSERT inside the lambda returns from the
    // lambda only, so the pop still happens.
    GLLogicMgrBC::PushLogicInstance(obj->GetLogicInstance());
    fn();
    GLLogicMgrBC::PopLogicInstance();
}

// Lines of the trace holding `part`, in order.
std::vector<std::string> LinesWith(const LogicSandbox& sb, const std::string& part) {
    // Plain substring match: "Piece1" would also find "Piece10", so callers end a name with a
    // space where that matters. The lines are copies and outlive a later ClearRecord.
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// A breaking object with 15 sub-models and chunks to hand out as the copies.
struct BreakRig {
    // The answers capture `this`, so a rig must stay where it was constructed and not be copied or
    // moved.
    explicit BreakRig(const std::string& dir) : sb(dir) {
        manager = sb.Spawn("DestructibleChunkManager");
        breaker = sb.Spawn("SandboxEcho", {}, {.name = "Breaker", .type = k3d});
        // Copies are handed out in this order, Piece0 first, so a test can tell which sub-model
        // became which piece.
        for (int i = 0; i < 24; ++i) chunks.push_back(sb.Spawn("", {}, {.name = "Piece" + std::to_string(i), .type = k3d}));
        sb.AnswerValue("API3dObj.GeometryGet", Value::Int(7));
        sb.Answer("API3dObj.GetNbSubModel", [this](const Call&) -> std::optional<Value> { return Value::Int(subModels); });
        // Fills the caller's struct through the recorded pointer, hence the const_cast. Value 1 is
        // the sub-model index and value 2 the output. A sub-model past the end of `flags` gets 0,
        // an ordinary chunk, and sub-model j sits at x = j.
        sb.Answer("API3dObj.GetSubModelInfo", [this](const Call& c) -> std::optional<Value> {
            auto* info = const_cast<SubModelInfo*>(static_cast<const SubModelInfo*>(c.values[2].p));
            const uint32_t j = uint32_t(c.values[1].i);
            info->uiFlags = j < flags.size() ? flags[j] : 0;
            info->avTransform[3] = BUVector3(float(j), 0.0f, 0.0f);
            return Value::Int(1);
        });
        // `next` is not reset between breaks: after nine copies the following break starts at
        // Piece9. Once the pieces run out the answer is the invalid handle.
        sb.Answer("API3dObj.CopyAndSetHierarchy", [this](const Call&) -> std::optional<Value> {
            return Value::Int(next < chunks.size() ? sb.Handle(chunks[next++]) : kInvalidGameObjHandle);
        });
        // The radius pointer may be null, so it is tested before the write. The radius picks the
        // ring: the default 0.5 goes small, 1.0 goes big.
        sb.Answer("API3dObj.GetBSphere", [this](const Call& c) -> std::optional<Value> {
            if (c.values[3].p != nullptr) *static_cast<float*>(const_cast<void*>(c.values[3].p)) = radius;
            return Value::Int(0);
        });
    }
    // `made` is set only inside the lambda, so a breaker that cannot be found also reads as false,
    // with `count` left untouched.
    bool Break(uint32_t* count) {
        bool made = false;
        AsObject(sb, breaker, [&] { made = ChunkHelper::CreateSubModelChunk(nullptr, 10.0f, count, nullptr, true, nullptr); });
        return made;
    }
    LogicSandbox sb;
    sandbox::Obj manager, breaker;
    std::vector<sandbox::Obj> chunks;
    std::vector<uint32_t> flags;
    uint32_t subModels = 15;
    size_t next = 0;
    float radius = 0.5f;
};

TEST(ChunkHelperSandbox, BudgetSkipsFlagsAndPresets) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("chunks");
        BreakRig r(dir.Path());
        // 0: not a chunk; 1: out of the rings; 2: SuperLight and Medium asked (only Medium set),
        // the chunk flag and a lifetime.
        r.flags = {0x1u, 0x4u, 0x10000u | 0x40000u | 0x8u | 0x10u};
        ASSERT_TRUE(r.sb.Start());
        DestructibleChunkManager::ResetAll();
        ParamDescBlocks::PhysicsParamsArgs medium;
        // A marker value, easy to recognise in the message bytes checked further down.
        medium.afValues[0] = 42.0f;
        ChunkHelper::smpPhysicsParamsSuperLight = nullptr;
        ChunkHelper::smpPhysicsParamsMedium = &medium;
        r.sb.Step();
        // Starts at a value no break here produces, so a call that forgets to write the count is
        // noticed.
        uint32_t count = 99;
        EXPECT_TRUE(r.Break(&count));
        EXPECT_EQ(count, 9u) << r.sb.TraceText();  // 10 considered, the first skipped without a replacement
        // The walk stops at the budget of 10 although the object has 15 sub-models; a skipped
        // sub-model uses up its place, so 10 looked at minus 1 skipped gives 9.
        EXPECT_EQ(r.sb.Calls("API3dObj.GetSubModelInfo").size(), 10u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "chunks 9 of 15 slots 10"), 1u);
        // Sub-model 0 makes no copy, so sub-model 1 becomes Piece0 and sub-model 2, the one with
        // the preset flags, becomes Piece1.
        const std::vector<std::string> presets = LinesWith(r.sb, "send kMsg_SetPhysicsParams -> Piece1 ");
        ASSERT_EQ(presets.size(), 1u) << r.sb.TraceText();
        // 42.0f is 0x42280000, and its bytes in little-endian order read 00 00 28 42.
        EXPECT_NE(presets[0].find("00002842"), std::string::npos);  // 42.0f, the Medium block
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_SetLifetime -> Piece1 "), 1u);
        // Counted without a name, this shows that no other chunk was sent physics parameters.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_SetPhysicsParams"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_ChunkFlag -> Piece1 01000000"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_ChunkStart"), 9u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "post q2 kMsg_ThrowChunk"), 9u);
        // The chunk out of the rings (Piece0) is never stored; the others fill the small ring.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "ring small slot"), 8u);
        for (const std::string& l : LinesWith(r.sb, "[debris] ")) EXPECT_EQ(l.find(" Piece0"), std::string::npos) << l;
        // A second break within the same 20 frames gets nothing; 20 frames later the budget is back.
        count = 99;
        EXPECT_FALSE(r.Break(&count));
        EXPECT_EQ(count, 0u);
        for (int i = 0; i < 20; ++i) r.sb.Step();
        r.subModels = 3;
        // With the old flags sub-model 0 would be skipped again and the count would be 2 instead
        // of 3.
        r.flags.clear();
        EXPECT_TRUE(r.Break(&count));
        EXPECT_EQ(count, 3u);
        // `medium` is local to this lambda, so the static pointer must not outlive it.
        ChunkHelper::smpPhysicsParamsMedium = nullptr;
    });
}

// Follows the big ring's index: ten insertions fill slots 0 to 9 and wrap it to 0, the eleventh
// replaces Piece0 there, and the twelfth meets Piece1 in slot 1.
TEST(ChunkHelperSandbox, RingsEvictTheOldestAndARespawnLeavesTheCustomRing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rings");
        BreakRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        DestructibleChunkManager::ResetAll();
        r.radius = 1.0f;  // exactly 1.0 goes big
        auto h = [&](size_t i) { return r.sb.Handle(r.chunks[i]); };
        for (size_t i = 0; i < 10; ++i) DestructibleChunkManager::AddChunk(h(i));
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "ring big slot"), 10u) << r.sb.TraceText();
        // A dead chunk in another slot does not save the one at the index.
        gpAPIGameObj->Kill(h(3), nullptr);
        // Drops the messages of the filling phase, so sent[0] and sent[1] belong to this one
        // eviction and their order can be checked.
        r.sb.ClearRecord();
        DestructibleChunkManager::AddChunk(h(10));
        const std::vector<std::string> sent = LinesWith(r.sb, "send ");
        ASSERT_GE(sent.size(), 2u) << r.sb.TraceText();
        EXPECT_NE(sent[0].find("kMsg_StopAndRemove -> Piece0"), std::string::npos) << sent[0];
        EXPECT_NE(sent[1].find("kMsg_ChunkEvicted -> Piece0"), std::string::npos) << sent[1];
        EXPECT_EQ(DestructibleChunkManager::smhBigChunkList[0], h(10));
        // Keep mode: the occupant is frozen into the physics-free ring.
        r.sb.ClearRecord();
        DestructibleChunkManager::AddChunkToList(h(11), false, DestructibleChunkManager::smhBigChunkList,
                                                 DestructibleChunkManager::kBigCount, DestructibleChunkManager::smuiBigCycleIndex);
        // The trailing space keeps Piece10 and Piece11 from matching.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_PhysicsBodyFreeze -> Piece1 "), 1u) << r.sb.TraceText();
        EXPECT_EQ(DestructibleChunkManager::smhPhysicFreeChunkList[0], h(1));
        // The custom ring keeps its chunk through a level respawn; the others are killed.
        DestructibleChunkManager::AddChunkToAnyList(h(12), true);
        // The radius is still 1.0, so it is the `true` argument and not the size that puts this
        // chunk in the custom ring.
        EXPECT_EQ(DestructibleChunkManager::smhCustomChunkList[0], h(12));
        r.sb.Send(r.manager, kMsg_LevelRespawned);
        EXPECT_EQ(DestructibleChunkManager::smhCustomChunkList[0], h(12));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(h(12), nullptr));
        // One chunk from each of two rings: h(10) sat in big slot 0, h(1) had been moved to the
        // physics-free ring.
        EXPECT_TRUE(gpAPIGameObj->IsKilled(h(10), nullptr));
        EXPECT_TRUE(gpAPIGameObj->IsKilled(h(1), nullptr));
        EXPECT_EQ(DestructibleChunkManager::smhBigChunkList[0], kInvalidGameObjHandle);
        EXPECT_EQ(DestructibleChunkManager::smuiBigCycleIndex, 0u);
    });
}

TEST(ChunkHelperSandbox, HitImpulse) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hit");
        BreakRig r(dir.Path());
        ASSERT_TRUE(r.sb.Start());
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        // The origins in the table are relative, so the breaker's real position is needed to turn
        // them into world positions.
        gpAPIGameObj->GetPos(r.sb.Handle(r.breaker), nullptr, nullptr, nullptr, nullptr, &pos);
        struct Case {
            const char* what;
            uint32_t flags;
            float dir[3];
            float origin[3];  // relative to the chunk
            float want[3];
        };
        // With 0x3 the origin plays no part: (1,0,0) plus 1 on y gives (1,1,0). With 0x1 the
        // direction plays no part: from z = -2 to the chunk is (0,0,2), normalised to (0,0,1). At
        // zero distance there is nothing to normalise, so a fixed axis is expected.
        const Case cases[] = {
            {"0x3: the direction rule, +1 on y", 0x3u, {1, 0, 0}, {0, 0, -2}, {1, 1, 0}},
            {"0x1: away from the origin", 0x1u, {1, 0, 0}, {0, 0, -2}, {0, 0, 1}},
            {"0x1 at zero distance: +Z", 0x1u, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}},
            {"no rule: zero", 0x0u, {1, 0, 0}, {0, 0, -2}, {0, 0, 0}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            HitData hit;
            hit.uiFlags = c.flags;
            // Damage and the 0.5 factor are the same in all cases, so differences in the result
            // come from the flags and the origin.
            hit.iDamage = 2;
            for (int k = 0; k < 3; ++k) hit.afDirection[k] = c.dir[k];
            hit.afOrigin[0] = pos.x + c.origin[0];
            hit.afOrigin[1] = pos.y + c.origin[1];
            hit.afOrigin[2] = pos.z + c.origin[2];
            BXVector3 v;
            // Runs as the breaker because the calling object's position is the one the hit is
            // measured against.
            AsObject(r.sb, r.breaker, [&] { v = ChunkHelper::CalculateHit(&hit, 0.5f); });
            EXPECT_NEAR(v.x, c.want[0], 1e-5);
            EXPECT_NEAR(v.y, c.want[1], 1e-5);
            EXPECT_NEAR(v.z, c.want[2], 1e-5);
        }
    });
}

// Builds the spawner's parameters: the ranges, then a separate record of template name CRCs that
// the fixed part refers to.
std::vector<uint8_t> RainBlock(const std::vector<std::string>& templates) {
    tools::ParamBlockBuilder b(36);
    b.F32(RainChunkSpawnerManager::kOffRangeX, 3.0f);
    b.F32(RainChunkSpawnerManager::kOffRangeY, 0.5f);
    b.F32(RainChunkSpawnerManager::kOffRangeZ, 3.0f);
    std::vector<uint32_t> crcs;
    for (const std::string& t : templates) crcs.push_back(BUCRCGenerate(t.c_str()));
    const size_t list = b.Record(crcs);
    // The offset is relative to the field itself, not to the block: a record starting 16 bytes
    // after the field is stored as 16. The distance must fit in 16 bits, and the entry count
    // follows it.
    b.U16(RainChunkSpawnerManager::kOffTemplates, uint16_t(list - RainChunkSpawnerManager::kOffTemplates));
    b.U16(RainChunkSpawnerManager::kOffTemplates + 2, uint16_t(crcs.size()));
    b.U32(RainChunkSpawnerManager::kOffTrack1, 0xFFFFFFFFu);
    b.U32(RainChunkSpawnerManager::kOffTrack2, 0xFFFFFFFFu);
    return b.Bytes();
}

void Action(LogicSandbox& sb, sandbox::Obj o, uint32_t action) {
    // The message carries only a pointer to this record, so it is static to remain valid after the
    // return. Each call overwrites the previous action.
    static uint32_t record[4];
    record[0] = 12;
    record[1] = action;
    record[2] = 0;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

TEST(RainChunkSpawnerSandbox, OnePerUpdateTemplatesInTurnAndThroughARespawn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rain");
        LogicSandbox sb(dir.Path());
        const char* names[] = {"RockA", "RockB", "RockC", "RockD", "RockE", "RockF"};
        for (const char* n : names) sb.Spawn("", {}, {.name = n, .type = k3d});
        const sandbox::Obj manager = sb.Spawn("DestructibleChunkManager");
        const sandbox::Obj rain = sb.Spawn("RainChunkSpawnerManager", RainBlock({"RockA", "RockB", "RockC", "RockD", "RockE", "RockF"}),
                                           {.name = "RockRain"});
        ASSERT_TRUE(sb.Start());
        DestructibleChunkManager::ResetAll();
        // Six names are given, yet only the first four are kept.
        EXPECT_EQ(sandboxtest::LogicOf<RainChunkSpawnerManager>(sb, rain)->TemplateCount(), 4u);
        Action(sb, rain, kAction_RainChunksStart);
        sb.Step(0.1f);  // exactly 0.1: not yet
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, " rain "), 0u);
        sb.ClearRecord();
        // Updates of 0.25 s (the frame time is limited to 0.1 s, the time scale is not).
        sb.SetTimeScale(2.5f);
        // Each update covers 0.25 s, more than twice the 0.1 s interval, so a spawner that caught
        // up on lost time would make more than five chunks.
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
        const std::vector<std::string> lines = LinesWith(sb, " rain ");
        ASSERT_EQ(lines.size(), 5u) << sb.TraceText();  // one per update, never two
        // Four templates in turn (the list's fifth and sixth are not used): the fifth chunk is RockA's.
        const std::string want[] = {"RockA", "RockB", "crc:", "crc:", "RockA"};
        // Chunk i uses template i % 4, so i = 4 is back at RockA. The third and fourth are matched
        // by their "crc:" prefix alone.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_NE(lines[i].find("rain " + want[i]), std::string::npos) << lines[i];
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(lines[i].substr(lines[i].find(" at ") + 4).c_str(), "%f %f %f", &x, &y, &z), 3);
            // The limits are the three ranges written by RainBlock.
            EXPECT_LE(std::abs(x), 3.0f);
            EXPECT_LE(std::abs(y), 0.5f);
            EXPECT_LE(std::abs(z), 3.0f);
        }
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "ring custom slot"), 5u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_ThrowChunk"), 5u);
        // A respawn stops neither the rain nor empties the custom ring.
        const GameObjHandle first = DestructibleChunkManager::smhCustomChunkList[0];
        // Both objects get the message, since the manager looks after the rings and the spawner
        // after its own running state.
        sb.Send(manager, kMsg_LevelRespawned);
        sb.Send(rain, kMsg_LevelRespawned);
        EXPECT_EQ(DestructibleChunkManager::smhCustomChunkList[0], first);
        sb.ClearRecord();
        // The time scale is still 2.5, so this single update is long enough for exactly one chunk.
        sb.Step(0.1f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, " rain "), 1u);
        Action(sb, rain, kAction_RainChunksStop);
        // Cleared after the stop, so the three updates below, each long enough for a chunk, are
        // counted alone.
        sb.ClearRecord();
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, " rain "), 0u);
    });
}

TEST(RainChunkSpawnerSandbox, TemplatesThatNameNothingAreSkippedAndNoneLeftRemovesIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rainbad");
        LogicSandbox sb(dir.Path());
        sb.Spawn("", {}, {.name = "RockA", .type = k3d});
        // No spawned object is called "Nothing", so this spawner keeps one template of two and
        // goes on.
        const sandbox::Obj some = sb.Spawn("RainChunkSpawnerManager", RainBlock({"Nothing", "RockA"}), {.name = "RainSome"});
        const sandbox::Obj none = sb.Spawn("RainChunkSpawnerManager", RainBlock({"Nothing"}), {.name = "RockRain"});
        ASSERT_TRUE(sb.Start());
        EXPECT_EQ(sandboxtest::LogicOf<RainChunkSpawnerManager>(sb, some)->TemplateCount(), 1u);
        // One skipped name from each of the two spawners.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "not found: skipped"), 2u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "rain RockRain has no template: removed"), 1u);
        // Already killed after Start, without a single Step.
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(none), nullptr));
    });
}

}  // namespace debris_tests
