// The free-fall level objects in the logic sandbox: the start trigger sends once until the fall
// ends or the level re-arms it, and a busy game neither respawns nor sends the end actions; the
// car spawner refuses a missing spline and a gap that is not positive, and fills its spline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Trigger/FreefallObjects.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::Call;
using sandbox::Value;

// The directory is declared before the sandbox because members are built in that order and
// destroyed in reverse: its path exists for the sandbox's constructor, and the sandbox goes first
// at the end. The objects that the parameter blocks name by hash, Fall and EndLight, are spawned
// here; a test adds its own before calling Start.
struct FallRun {
    testsupport::TestTempDir dir{"freefallobjects"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    FallRun() {
        hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
        sb.Spawn("", {}, {.package = 3, .name = "Fall", .type = 263});
        sb.Spawn("", {}, {.package = 3, .name = "Bottom"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "EndLight"});
    }
    void Start() {
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
    }
    void Steps(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) sb.Step();
    }
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

// Builds the trigger's block of 0x50 bytes, where a null name is written as 0xFFFFFFFF instead of
// a hash. Both callers pass a null respawn, so a fall ends without a respawn object; withActions
// adds one end action aimed at EndLight.
std::vector<uint8_t> StartBlock(const char* spline, const char* respawn, bool withActions) {
    tools::ParamBlockBuilder b(0x50);
    b.U32(0x0C, spline != nullptr ? tools::PakCrc(spline) : 0xFFFFFFFFu);
    b.U32(0x14, respawn != nullptr ? tools::PakCrc(respawn) : 0xFFFFFFFFu);
    b.U32(0x18, 0xFFFFFFFFu);
    b.F32(0x38, 1.0f);
    if (withActions) b.Actions(0x44, {{tools::PakCrc("EndLight"), 0x1234u, {}, true}});
    b.U32(0x48, 0xFFFFFFFFu);
    b.U32(0x4C, 1);
    return b.Bytes();
}

void StartAction(FallRun& r, sandbox::Obj trigger) {
    // DoActionData goes out as raw bytes, so the message carries the pointer to this record and
    // not its content. Being static, the record stays valid after this function returns, whenever
    // the message is read. Its first word, 24, equals its own size: six words of 4 bytes.
    static uint32_t record[6] = {24, GameMessages::kAction_StartFreefall, 0, 0, 0, 0};
    const DoActionData data{kInvalidGameObjHandle, record};
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    r.sb.Send(trigger, GameMessages::kMsg_DoAction, bytes);
}

TEST(FreefallObjectsSandbox, StartFreefallSendsOnceUntilTheFallEnds) {
    test::RunInChildProcess([] {
        FallRun r;
        const sandbox::Obj trigger = r.sb.Spawn("StartFreefall", StartBlock("Fall", nullptr, true), {.package = 4, .name = "Start"});
        const sandbox::Obj lost = r.sb.Spawn("StartFreefall", StartBlock("Nowhere", nullptr, false), {.package = 5, .name = "Lost"});
        r.Start();
        r.sb.BeginFrame();
        // Both starts reach the trigger before a step runs, so the single send expected below
        // shows that the second one is dropped. The lost trigger names a spline that was not
        // spawned.
        StartAction(r, trigger);
        StartAction(r, trigger);
        StartAction(r, lost);
        r.Steps(1);
        // Sends are counted from the beginning of the run, so the expected totals grow as 1, 2, 3
        // and 4 through the test, and a start that is refused leaves them unchanged.
        EXPECT_EQ(r.Lines("send kMsg_StartFreefall -> Hero"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("StartFreefall crc:"), 2u) << r.sb.TraceText();  // one start, one refusal
        EXPECT_EQ(r.Lines("no spline"), 1u);
        // The fall ends (no respawn object): its actions; re-armed, a second start.
        r.sb.Send(trigger, GameMessages::kMsg_FreefallEnded, {0, 0, 0, 0});
        r.Steps(2);
        EXPECT_EQ(r.Lines("kMsg_DoAction -> EndLight"), 1u) << r.sb.TraceText();
        StartAction(r, trigger);
        r.Steps(1);
        EXPECT_EQ(r.Lines("send kMsg_StartFreefall -> Hero"), 2u);
        // Busy (flag 13): the end neither sends the actions nor respawns.
        const uint32_t busy = GameStateManager::AddBusyFlag(BusyFlag_e(13));
        r.sb.Send(trigger, GameMessages::kMsg_FreefallEnded, {0, 0, 0, 0});
        r.Steps(2);
        EXPECT_EQ(r.Lines("kMsg_DoAction -> EndLight"), 1u) << r.sb.TraceText();
        GameStateManager::RemoveBusyFlag(busy);
        // The level's re-arm lets it start again.
        StartAction(r, trigger);
        r.Steps(1);
        // The third send comes before Respawned is sent, so the end that arrived while busy did
        // re-arm the trigger although it ran no actions. The next start, with neither message in
        // between, leaves the total at 3.
        EXPECT_EQ(r.Lines("send kMsg_StartFreefall -> Hero"), 3u);
        StartAction(r, trigger);
        r.Steps(1);
        EXPECT_EQ(r.Lines("send kMsg_StartFreefall -> Hero"), 3u);
        r.sb.Send(trigger, GameMessages::kMsg_Respawned, {});
        StartAction(r, trigger);
        r.Steps(1);
        EXPECT_EQ(r.Lines("send kMsg_StartFreefall -> Hero"), 4u);
    });
}

std::vector<uint8_t> SpawnerBlock(const char* spline, float gapMin, float gapMax) {
    tools::ParamBlockBuilder b(0x3C);
    b.U32(0x0C, tools::PakCrc("CarA"));
    b.U32(0x10, spline != nullptr ? tools::PakCrc(spline) : 0xFFFFFFFFu);
    b.U32(0x14, 0xFFFFFFFFu);
    b.U32(0x18, 0xFFFFFFFFu);
    b.F32(0x24, gapMin);
    b.F32(0x28, gapMax);
    b.F32(0x2C, 8.0f);
    b.F32(0x30, 0.5f);
    b.F32(0x34, 1.0f);
    return b.Bytes();
}

TEST(FreefallObjectsSandbox, FlyingCarSpawnerRefusesBadBlocksAndFillsItsSpline) {
    test::RunInChildProcess([] {
        FallRun r;
        r.sb.Spawn("", {}, {.package = 3, .name = "CarA", .type = 258});
        // Fixed answers make the fill predictable: with a spline length of 16 and a random value
        // of 0 the gap is the minimum, 6, giving cars at 0, 6 and 12, while the next at 18 is past
        // the end.
        r.sb.AnswerValue("APIBSpline.GetLength", Value::Float(16.0));
        r.sb.AnswerValue("APIUtil.Rand", Value::Int(0));
        struct Case {
            const char* name;
            const char* spline;
            float gapMin, gapMax;
            bool killed;
        };
        // Each killed row has one bad value: NoSpline keeps good gaps, and the two bad gaps keep a
        // valid spline and a maximum of 10, so the minimum alone decides.
        const Case cases[] = {
            {"Filled", "Fall", 6.0f, 10.0f, false},
            {"NoSpline", nullptr, 6.0f, 10.0f, true},
            {"ZeroGap", "Fall", 0.0f, 10.0f, true},
            {"NegativeGap", "Fall", -2.0f, 10.0f, true},
        };
        std::vector<sandbox::Obj> objs;
        uint32_t package = 10;
        for (const Case& c : cases) {
            objs.push_back(r.sb.Spawn("FlyingCarSpawner", SpawnerBlock(c.spline, c.gapMin, c.gapMax), {.package = package++, .name = c.name}));
        }
        r.Start();
        r.Steps(3);
        for (size_t i = 0; i < objs.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(gpAPIGameObj->IsKilled(r.sb.Handle(objs[i]), nullptr), cases[i].killed);
        }
        // Gaps of 6 from 0 over 16 m: three cars, each copied from the template.
        EXPECT_EQ(r.Lines("cars 3"), 1u) << r.sb.TraceText();
        // Three spawners are killed but two lines hold this word, so the total is not the number
        // of kills.
        EXPECT_EQ(r.Lines("refused"), 2u);
    });
}

}  // namespace
