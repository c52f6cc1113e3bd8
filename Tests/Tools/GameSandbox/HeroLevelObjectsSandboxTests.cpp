// The hero's level objects in the logic sandbox: the teleport zone's leading zones and its one
// teleport until re-armed, the crawl camera override told once on entry and once on exit, the
// running start's record and the initializer's lock; the confined crawl on a spline only, its
// start actions.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

struct LevelRun {
    testsupport::TestTempDir dir{"heroobjects"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    bool bInside = true;  // what the zone query answers (the sandbox's zones hold nothing)
    LevelRun() {
        sb.Answer("APIZone.IsObjInZone", [this](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(bInside ? 1 : 0);
        });
        hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Pit", .type = 262});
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

std::vector<uint8_t> Zones(uint32_t first, uint32_t second) {
    tools::ParamBlockBuilder b(32);
    b.U32(12, first);
    b.U32(16, second);
    for (uint32_t at = 20; at < 32; at += 4) b.U32(at, 0xFFFFFFFFu);
    return b.Bytes();
}

TEST(HeroLevelObjectsSandbox, TeleportZoneCountsLeadingZonesAndSleepsAfterATeleport) {
    test::RunInChildProcess([] {
        LevelRun r;
        const uint32_t pit = BUCRCGenerate("Pit");
        // The first CRC names nothing: no zones at all, though the second names the pit.
        r.sb.Spawn("TeleportZone", Zones(BUCRCGenerate("Nowhere"), pit), {.package = 4, .name = "NoZones"});
        r.sb.Spawn("TeleportZone", Zones(pit, 0xFFFFFFFFu), {.package = 5, .name = "Teleport"});
        r.Start();
        r.Steps(5);
        EXPECT_EQ(r.Lines("teleport"), 1u) << r.sb.TraceText();
        EXPECT_FLOAT_EQ(PlayerData::smPlayerSpecificData[0].afRespawnTransform[11], 0.0f);  // the teleport's own place
    });
}

TEST(HeroLevelObjectsSandbox, CrawlCameraOverrideOnceInOnceOut) {
    test::RunInChildProcess([] {
        LevelRun r;
        tools::ParamBlockBuilder b(28);
        b.F32(12, 20.0f);
        b.F32(16, 10.0f);
        b.U32(20, 1);
        b.U32(24, 0);
        r.sb.Spawn("CrawlCamOverrideZone", b.Bytes(), {.package = 4, .name = "CrawlCam", .type = 262});
        r.sb.Spawn("CrawlCamOverrideZone", b.Bytes(), {.package = 5, .name = "NotAZone"});  // kills itself
        r.Start();
        r.Steps(20);
        r.bInside = false;
        r.Steps(20);
        // Once in and once out, from the zone only (the other killed itself).
        EXPECT_EQ(r.Lines("crawlcam crc:7D540764 in"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("crawlcam crc:7D540764 out"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("crawlcam"), 2u);
    });
}

TEST(HeroLevelObjectsSandbox, ConfinedCrawlStaysOnlyOnASplineAndSendsItsActions) {
    test::RunInChildProcess([] {
        LevelRun r;
        r.sb.Spawn("SandboxEcho", {}, {.package = 6, .name = "DuctLight"});
        // Start actions: one kMsg_Activate-like action to DuctLight; no stop actions.
        tools::ParamBlockBuilder b(56);
        b.U32(12, 0xFFFFFFFFu);
        b.U16(16, 12);
        b.Actions(20, {{tools::PakCrc("DuctLight"), 0x1234u, {}, true}});
        b.U32(24, 0);
        const sandbox::Obj spline = r.sb.Spawn("ConfinedCrawl", b.Bytes(), {.package = 4, .name = "Duct", .type = 263});
        const sandbox::Obj other = r.sb.Spawn("ConfinedCrawl", b.Bytes(), {.package = 5, .name = "NotASpline"});
        r.Start();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(r.sb.Handle(spline), nullptr));
        EXPECT_TRUE(gpAPIGameObj->IsKilled(r.sb.Handle(other), nullptr)) << "on anything but a spline it goes";
        r.sb.BeginFrame();
        r.sb.Send(spline, kMsg_ConfinedCrawlStarted, {});
        r.Steps(2);
        const std::string started = "kMsg_DoAction -> DuctLight";
        EXPECT_EQ(r.Lines(started), 1u) << r.sb.TraceText();
        r.sb.Send(spline, kMsg_ConfinedCrawlStopped, {});
        r.Steps(2);
        EXPECT_EQ(r.Lines(started), 1u) << "no stop actions";
    });
}

TEST(HeroLevelObjectsSandbox, RunningStartAndInitializer) {
    test::RunInChildProcess([] {
        LevelRun r;
        tools::ParamBlockBuilder b(24);
        b.F32(12, 2.0f);
        b.F32(16, 0.5f);
        b.U32(20, 7);
        const sandbox::Obj trigger = r.sb.Spawn("RunningStartTrigger", b.Bytes(), {.package = 4, .name = "RunStart"});
        r.sb.Spawn("BaseHeroInitializer", {}, {.package = 5, .name = "Init"});
        r.Start();
        r.sb.BeginFrame();
        r.sb.Send(trigger, kMsg_Activate, {});
        r.Steps(2);
        // {u32 7, f32 0.5, f32 2.0}
        EXPECT_EQ(r.Lines("send kMsg_RunningStart -> Hero"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("initializer lock 6"), 1u);
    });
}

}  // namespace
