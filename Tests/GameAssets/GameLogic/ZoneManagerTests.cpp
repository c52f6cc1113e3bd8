// Zone watchers and the universe manager on the logic sandbox.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Returns the frame numbers of the trace lines that contain `part`, in trace order. The number is
// read from the line's leading "F<n>", and a line without it is skipped. Each matching line adds
// one entry, so the size of the result counts messages, and a frame may appear twice.
std::vector<int> FramesOf(const LogicSandbox& sb, const std::string& part) {
    std::vector<int> out;
    for (const std::string& l : sb.Trace()) {
        int frame = 0;
        if (l.find(part) != std::string::npos && std::sscanf(l.c_str(), "F%d", &frame) == 1) out.push_back(frame);
    }
    return out;
}

TEST(ZoneManager, AListenerIsToldAtMostOncePerInterval) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zones");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj watcher = sb.Spawn("ZoneManager");
        const sandbox::Obj zone = sb.SpawnHelper("Fountain");
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        const sandbox::Obj listener = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Listener"});
        sb.World().Package(2).bLoaded = true;
        // The hero is inside on every other frame.
        sb.Answer("APIZone.IsPointInZone", [&sb](const sandbox::Call&) -> std::optional<Value> {
            // True on odd frames and false on even ones, so the watched object crosses the border
            // on every frame. Only the listener's interval can keep the messages apart.
            return Value::Int(sb.Frame() % 2 == 1);
        });
        ASSERT_TRUE(sb.Start());
        ZoneManager::Setup setup{};
        setup.hZone = sb.Handle(zone);
        // The listener slots are filled by hand because the zeroed struct would hold handle 0,
        // which is not written here as the invalid handle.
        for (ZoneManager::ListenerData& l : setup.aListeners) {
            l.hListener = kInvalidGameObjHandle;
            l.cInside = 0;
        }
        setup.hWatched = sb.Handle(hero);
        setup.ucFlags = 0;
        // Messages carry raw bytes, so the struct is copied whole into a byte vector of exactly
        // its size. This holds only while Setup stays trivially copyable.
        std::vector<uint8_t> bytes(sizeof setup);
        std::memcpy(bytes.data(), &setup, sizeof setup);
        EXPECT_EQ(sb.Send(watcher, kMsg_Activate, bytes), 1);
        ZoneManager::AddListenerData add{sb.Handle(listener), nullptr, 0.5f};
        std::vector<uint8_t> addBytes(sizeof add);
        std::memcpy(addBytes.data(), &add, sizeof add);
        sb.Send(watcher, kMsg_AddZoneListener, addBytes);
        // Forty steps of 0.1 s make 4 seconds, room for about eight messages at one per 0.5 s.
        for (int i = 0; i < 40; ++i) sb.Step(0.1f);
        // Entered and exited messages share one interval, so both lists are merged and sorted
        // before the gaps are measured.
        std::vector<int> told = FramesOf(sb, "kMsg_ZoneEntered -> Listener");
        const std::vector<int> exited = FramesOf(sb, "kMsg_ZoneExited -> Listener");
        told.insert(told.end(), exited.begin(), exited.end());
        std::sort(told.begin(), told.end());
        // With fewer than two entries the loop below would compare nothing and pass.
        ASSERT_GE(told.size(), 3u);
        // The listener's interval of 0.5 s is five steps of 0.1 s, hence the gap of at least 5
        // frames.
        for (size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i] - told[i - 1], 5) << i;
        char entered[64];
        // The trace names objects by the CRC of their name, the zone first and then the watched
        // object, as eight upper-case hex digits. The text has to match that format exactly.
        std::snprintf(entered, sizeof entered, "[zone] entered crc:%08X crc:%08X", BUCRCGenerate("Fountain"),
                      BUCRCGenerate("Hero"));
        // The crossings outnumber the messages, so equal counts show that the line is traced when
        // the listener is told and not at each crossing.
        EXPECT_EQ(FramesOf(sb, entered).size(), FramesOf(sb, "kMsg_ZoneEntered -> Listener").size());
        EXPECT_FALSE(FramesOf(sb, "[zone] exited").empty());
    });
}

TEST(UniverseManager, PackagesFindTheirUniverseThroughTheirDependencies) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zones");
        LogicSandbox sb(dir.Path());
        // Package 31 reaches package 10 only through 30, so the expected universe 0 takes two
        // steps along the dependencies. Package 999 has none and falls to index 2.
        sb.World().Package(31).dependencies = {30};
        sb.World().Package(30).dependencies = {2, 10};
        sb.World().Package(999);
        ASSERT_TRUE(sb.Start());
        EXPECT_EQ(UniverseManager::FindUniverse(31), 0u);
        EXPECT_EQ(UniverseManager::FindUniverse(11), 1u);
        EXPECT_EQ(UniverseManager::FindUniverse(999), 2u);
    });
}

TEST(UniverseManager, SettingTheCurrentUniverseOnlySetsTheReferenceAndTheListener) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zones");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        // The static is written directly, so the call below asks for the universe that is already
        // current.
        UniverseManager::smuiControlledUniverse = 0;
        // Drops what Start recorded. The call counts below run on from here: 1 after the first
        // set, 2 after the second.
        sb.ClearRecord();
        UniverseManager::SetControlledUniverse(0);
        EXPECT_EQ(sb.Calls("APIAudio.Set2DListenerIndex").size(), 1u);
        EXPECT_TRUE(FramesOf(sb, "kMsg_UniverseChanged").empty());
        UniverseManager::SetControlledUniverse(1);
        EXPECT_EQ(UniverseManager::smuiControlledUniverse, 1u);
        EXPECT_EQ(sb.Calls("APIAudio.Set2DListenerIndex").size(), 2u);
        UniverseManager::smuiControlledUniverse = 2;
    });
}

TEST(UniverseManager, ASwitchPausesTheUniverseLeftAndHandsTheHeroesOver) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zones");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        const sandbox::Obj first = sb.Spawn("SandboxEcho", {}, {.package = 10, .name = "FirstHero"});
        const sandbox::Obj second = sb.Spawn("SandboxEcho", {}, {.package = 11, .name = "SecondHero"});
        sb.Step();
        for (uint32_t p : {10u, 11u, 12u, 999u}) sb.World().Package(p).bLoaded = true;
        // Packages 12 and 999 get the same dependency on 10, yet only 12 may pause when universe 0
        // is left. This shows that 999 is treated apart and is not just unconnected.
        sb.World().Package(12).dependencies = {10};
        sb.World().Package(999).dependencies = {10};
        PlayerData::RegisterHero(sb.Handle(first), 0);
        PlayerData::RegisterHero(sb.Handle(second), 1);
        UniverseManager::smuiControlledUniverse = 0;
        // The status is set by hand as the starting point: a hand-over between two active heroes
        // must leave it alone, while the last switch must change it to kSpawn_Respawning.
        GameManager::smuiSpawnStatus = GameManager::kSpawn_Spawned;
        sb.BeginFrame();
        UniverseManager::SetControlledUniverse(1);
        EXPECT_EQ(FramesOf(sb, "controlled universe 0 -> 1").size(), 1u) << sb.TraceText();
        // Only the bit with value 2 is tested on paused packages, whatever other bits are set. The
        // packages that must keep running are compared with a whole mask of 0.
        EXPECT_EQ(sb.World().Package(10).uiPausedMask & 2u, 2u);
        EXPECT_EQ(sb.World().Package(12).uiPausedMask & 2u, 2u) << "through its dependency";
        EXPECT_EQ(sb.World().Package(999).uiPausedMask, 0u) << "the HUD never pauses";
        EXPECT_EQ(sb.World().Package(11).uiPausedMask, 0u);
        // Both heroes active: the one left is told to go.
        EXPECT_EQ(FramesOf(sb, "kMsg_Activate -> FirstHero 00").size(), 1u) << sb.TraceText();
        EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Spawned);
        // Back: universe 0 runs again, universe 1 pauses.
        UniverseManager::SetControlledUniverse(0);
        EXPECT_EQ(FramesOf(sb, "controlled universe 1 -> 0").size(), 1u);
        EXPECT_EQ(sb.World().Package(10).uiPausedMask & 2u, 0u);
        EXPECT_EQ(sb.World().Package(11).uiPausedMask & 2u, 2u);
        EXPECT_EQ(FramesOf(sb, "kMsg_Activate -> SecondHero 00").size(), 1u) << sb.TraceText();
        // Over again with universe 1's hero inactive: the game respawns instead of handing over.
        gpAPIGameObj->Activate(sb.Handle(second), nullptr, 0);
        UniverseManager::SetControlledUniverse(1);
        EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Respawning);
        UniverseManager::smuiControlledUniverse = 2;
    });
}

}  // namespace
