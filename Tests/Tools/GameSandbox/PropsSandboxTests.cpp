// The level's props in the logic sandbox: the material animation scrubbed by the hero's distance
// to its reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace props_tests {

using sandbox::LogicSandbox;
using sandbox::Value;

template <class T>
T* LogicOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) return nullptr;
    return static_cast<T*>(g->GetLogicInstance()->GetLogicObj());
}

// A trigger action record {size, action, 0, argument} sent as kMsg_DoAction; its answer.
int32_t Action(LogicSandbox& sb, sandbox::Obj o, uint32_t action, uint32_t argument) {
    static uint32_t record[4];
    record[0] = 16;
    record[1] = action;
    record[2] = 0;
    record[3] = argument;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    return sb.Send(o, kMsg_DoAction, bytes);
}

void Place(LogicSandbox& sb, sandbox::Obj o, const BXVector3& p) {
    const BXVector3 up(0, 1, 0), front(0, 0, 1);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &p);
}

TEST(FXMatAnimByDistance, TargetFromTheSquaredDistance) {
    struct Case {
        const char* szName;
        float fQ, fRange2, fMin2, fTarget;
    };
    const Case cases[] = {
        {"4 m with R 6, M 1", 16.0f, 36.0f, 1.0f, 1.0f - 15.0f / 36.0f},
        {"at M: almost the end", 1.0f, 36.0f, 1.0f, FXMatAnimByDistance::kMaxTarget},
        {"at R² + M²: the start", 37.0f, 36.0f, 1.0f, 0.0f},
        {"beyond: clamped to the start", 60.0f, 36.0f, 1.0f, 0.0f},
        {"a range of 0 is never in range", 0.5f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        EXPECT_NEAR(FXMatAnimByDistance::TargetFor(c.fQ, c.fRange2, c.fMin2), c.fTarget, 1e-5f);
    }
}

std::vector<uint8_t> GlowBlock(float range, float minDistance) {
    tools::ParamBlockBuilder b(FXMatAnimByDistance::kBlockSize);
    b.U32(FXMatAnimByDistance::kOffMaterial, 0xA0);
    b.U32(FXMatAnimByDistance::kOffMatAnim, 0xB0);
    b.F32(FXMatAnimByDistance::kOffRange, range);
    b.F32(FXMatAnimByDistance::kOffMinDistance, minDistance);
    return b.Bytes();
}

// The panel, the hero and the reference at the origin; the hero stands at `distances` in turn
// for a second each. The panel's target after each stand and the material calls.
struct GlowRun {
    std::vector<float> targets;
    std::vector<bool> playing;
    size_t plays = 0, stops = 0, setTimes = 0;
    int32_t firstSet = 0, secondSet = 0;
};

GlowRun RunGlow(const std::string& dir, float range, const std::vector<float>& distances) {
    GlowRun out;
    LogicSandbox sb(dir);
    const sandbox::Obj panel = sb.Spawn("FXMatAnimByDistance", GlowBlock(range, 1.0f), {.name = "GlowPanel"});
    const sandbox::Obj hero = sb.SpawnHelper("Hero");
    const sandbox::Obj reference = sb.SpawnHelper("GlowRef");
    sb.SpawnHelper("OtherRef");
    sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(2));
    sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(0x10007));
    sb.AnswerValue("API3dObj.MaterialAnimGetDuration", Value::Float(1.0));
    EXPECT_TRUE(sb.Start());
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
    Place(sb, reference, BXVector3(0, 0, 0));
    sb.Step();
    out.firstSet = Action(sb, panel, kAction_MatAnimSetReference, BUCRCGenerate("GlowRef"));
    out.secondSet = Action(sb, panel, kAction_MatAnimSetReference, BUCRCGenerate("OtherRef"));
    for (float d : distances) {
        Place(sb, hero, BXVector3(0, 0, d));
        for (int i = 0; i < 30; ++i) sb.Step();
        const FXMatAnimByDistance* logic = LogicOf<FXMatAnimByDistance>(sb, panel);
        out.targets.push_back(logic != nullptr ? logic->TargetTime() : -1.0f);
        out.playing.push_back(logic != nullptr && logic->Playing());
    }
    const FXMatAnimByDistance* logic = LogicOf<FXMatAnimByDistance>(sb, panel);
    EXPECT_TRUE(logic != nullptr && logic->Reference() == sb.Handle(reference)) << "the first reference kept";
    out.plays = sb.Calls("API3dObj.MaterialAnimPlay").size();
    out.stops = sb.Calls("API3dObj.MaterialAnimStop").size();
    out.setTimes = sb.Calls("API3dObj.MaterialAnimSetTime").size();
    return out;
}

TEST(FXMatAnimByDistance, FollowsTheHeroStopsBeyondItsRangeAndNeverRunsWithoutOne) {
    struct Case {
        const char* szName;
        float fRange;
        std::vector<float> distances;
        std::vector<float> targets;
        std::vector<bool> playing;
        size_t plays, stops;
    };
    const float at4 = 1.0f - 15.0f / 36.0f;
    const Case cases[] = {
        {"4 m, 1 m, then beyond √2·R: stopped and reset", 6.0f, {4.0f, 1.0f, 0.5f, 9.0f},
         {at4, FXMatAnimByDistance::kMaxTarget, FXMatAnimByDistance::kMaxTarget, 0.0f}, {true, true, true, false}, 1, 1},
        {"back in range plays again", 6.0f, {9.0f, 4.0f}, {0.0f, at4}, {false, true}, 1, 0},
        {"a range of 0: never in range", 0.0f, {0.0f, 4.0f}, {0.0f, 0.0f}, {false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("matanimdist");
            const GlowRun run = RunGlow(dir.Path(), c.fRange, c.distances);
            EXPECT_EQ(run.firstSet, 1);
            EXPECT_EQ(run.secondSet, 0) << "a reference is already set";
            ASSERT_EQ(run.targets.size(), c.targets.size());
            for (size_t i = 0; i < c.targets.size(); ++i) {
                EXPECT_NEAR(run.targets[i], c.targets[i], 1e-4f) << "stand " << i;
                EXPECT_EQ(run.playing[i], c.playing[i]) << "stand " << i;
            }
            EXPECT_EQ(run.plays, c.plays);
            EXPECT_EQ(run.stops, c.stops);
            if (c.plays != 0) EXPECT_GT(run.setTimes, 0u) << "the time follows while it plays";
        });
    }
}

}  // namespace props_tests
