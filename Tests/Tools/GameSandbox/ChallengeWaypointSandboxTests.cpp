// The challenge waypoint in the logic sandbox: the distance along its sub-waypoints, its own
// challenge's start and end, and its registration with the sense ability.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Challenge/ChallengeWaypoint.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Offsets here count from the start of the whole block, size word included. The caller must have
// sized the buffer to at least at + 4 bytes, since nothing checks it.
void Put(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The waypoint's block (the sandbox writes its size word): challenge 7, auto-activate, the
// sub-waypoints by name.
std::vector<uint8_t> WaypointBlock(const std::vector<std::string>& subs) {
    // The header takes 24 bytes, size word included, and each name adds a 4-byte CRC: two names
    // give 32 bytes.
    std::vector<uint8_t> b(24 + 4 * subs.size(), 0);
    Put(b, 12, 7);
    Put(b, 16, 1);
    // The list field at 20 holds an offset relative to itself, then the count: 20 + 4 = 24, where
    // the first CRC is written. An empty list keeps the offset and has a count of 0.
    const uint16_t rel = 4, n = uint16_t(subs.size());
    std::memcpy(b.data() + 20, &rel, 2);
    std::memcpy(b.data() + 22, &n, 2);
    for (size_t i = 0; i < subs.size(); ++i) Put(b, uint32_t(24 + 4 * i), BUCRCGenerate(subs[i].c_str()));
    // Drops the room left for the size word, which the sandbox puts back. Returning it as well
    // would shift every field by four bytes.
    return std::vector<uint8_t>(b.begin() + 4, b.end());
}

// The same four payload bytes carry the question and the answer. The caller's distance goes in,
// and the waypoint overwrites it or leaves it, so getting the input back means the waypoint did
// not lower it.
float Ask(LogicSandbox& sb, sandbox::Obj w, float in) {
    std::vector<uint8_t> p(4);
    std::memcpy(p.data(), &in, 4);
    sb.SendQuery(w, kMsg_WaypointDistance, &p);
    float out = 0.0f;
    std::memcpy(&out, p.data(), 4);
    return out;
}

TEST(ChallengeWaypoint, DistanceAlongTheSubWaypoints) {
    struct Case {
        const char* szName;
        std::vector<std::string> subs;
        uint32_t uiChallenge;
        float fIn;
        // With sub-waypoints the legs add up: 5 + 3 + 4 = 12. Without them it is the straight line
        // from (-5, 0, 0) to (0, 0, 7), the root of 25 + 49, about 8.60233.
        float fOut;
    };
    // A at the origin, B 3 ahead, the waypoint 4 beyond B, the hero 5 to A's side.
    const Case cases[] = {
        {"A then B: 5 to A, 3 to B, 4 to the waypoint", {"WayA", "WayB"}, 7, 100.0f, 12.0f},
        {"a smaller payload is kept", {"WayA", "WayB"}, 7, 10.0f, 10.0f},
        {"another challenge leaves it", {"WayA", "WayB"}, 8, 100.0f, 100.0f},
        {"no sub-waypoints: straight to the waypoint", {}, 7, 100.0f, 8.60233f},
        {"an unknown name is skipped", {"WayA", "Nowhere", "WayB"}, 7, 100.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // The hero registration, the controlled universe and the current challenge are static
        // state. A child process per row keeps one row's values out of the next.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("waypoint");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj w = sb.Spawn("ChallengeWaypoint", WaypointBlock(c.subs), {.name = "Beacon"});
            const sandbox::Obj a = sb.SpawnHelper("WayA"), b = sb.SpawnHelper("WayB"), hero = sb.SpawnHelper("Hero");
            ASSERT_TRUE(sb.Start());
            const BUVector3 pa(0, 0, 0), pb(0, 0, 3), pw(0, 0, 7), ph(-5, 0, 0);
            gpAPIGameObj->SetPos(sb.Handle(a), nullptr, nullptr, nullptr, &pa);
            gpAPIGameObj->SetPos(sb.Handle(b), nullptr, nullptr, nullptr, &pb);
            gpAPIGameObj->SetPos(sb.Handle(w), nullptr, nullptr, nullptr, &pw);
            gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, nullptr, nullptr, &ph);
            // The hero is registered under the same index that is then made the controlled
            // universe, so the distance is measured from this object.
            PlayerData::RegisterHero(sb.Handle(hero), 0);
            UniverseManager::smuiControlledUniverse = 0;
            // The block names challenge 7. The row with 8 therefore gets its 100 back unchanged.
            GameManager::smuiCurrentChallenge = c.uiChallenge;
            // The level respawn recomputes the path from the block, with the points placed.
            sb.Send(w, kMsg_LevelRespawned);
            const float out = Ask(sb, w, c.fIn);
            EXPECT_NEAR(out, c.fOut, 1e-4f) << sb.TraceText();
        });
    }
}

TEST(ChallengeWaypoint, ChallengeStartRegistersWithTheSenseAbilityAndEndLeavesIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("waypoint-sense");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj w = sb.Spawn("ChallengeWaypoint", WaypointBlock({}), {.name = "Beacon"});
        // The echo object stands in for the sense ability, so messages sent to it can be counted
        // in the trace under its name.
        const sandbox::Obj sense = sb.Spawn("SandboxEcho", {}, {.name = "Sense"});
        ASSERT_TRUE(sb.Start());
        PlayerData::SetSenseObject(0, sb.Handle(sense));
        UniverseManager::smuiControlledUniverse = 0;
        // Challenge 8 differs from the block's 7, so this first start has to be ignored. Checking
        // for zero lines here ties the later count of 1 to the second start.
        GameManager::smuiCurrentChallenge = 8;
        sb.Send(w, kMsg_WaypointChallengeStarted);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "waypoint Beacon on"), 0u) << "another challenge's start";
        GameManager::smuiCurrentChallenge = 7;
        sb.Send(w, kMsg_WaypointChallengeStarted);
        sb.Step();
        // No visual block: no look, but the registration all the same.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "waypoint Beacon on"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_RegisterVelkarSenseObject -> Sense"), 1u) << sb.TraceText();
        sb.Send(w, kMsg_WaypointChallengeEnded);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "waypoint Beacon off"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_UnregisterVelkarSenseHandle -> Sense"), 1u) << sb.TraceText();
        // The level respawn deactivates the object without telling the sense ability again.
        sb.Send(w, kMsg_LevelRespawned);
        // Trace counts are cumulative, so still 1 means that the respawn added no second
        // unregistration.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_UnregisterVelkarSenseHandle -> Sense"), 1u);
    });
}

}  // namespace
