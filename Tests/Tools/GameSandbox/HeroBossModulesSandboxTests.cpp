// The hero modules of the boss fight on the sandbox's hero: the strafe taken over, the hero turned
// toward his opponent, told of the strafe's hurt and end, and the crawl.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKCrawlToDeathModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineStrafeModule.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Runs a boss-fight hero module against a live logic sandbox and checks the result through the
// module's state, the hero's axes and the text trace. The fixture puts a floor, a boss and a
// registered, activated hero into the sandbox. Each test then gives its module the boss as
// opponent, starts it, steps the sandbox so that messages and updates run, and stops it again.
// Requests made on a module are checked only after a later step.
struct ModulesRun {
    // Declared before the sandbox because the sandbox is built from its path; members are
    // destroyed in reverse, so the directory also outlives the sandbox.
    testsupport::TestTempDir dir{"herobossmodules"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, boss;
    ModulesRun() {
        // A slab 60 by 60 whose top is at y = 0, the height at which Place sets the objects down.
        const float floorLo[3] = {-30.0f, -1.0f, -30.0f}, floorHi[3] = {30.0f, 0.0f, 30.0f};
        sb.World().AddWall(floorLo, floorHi);
        boss = sb.SpawnHelper("Boss", 2);
        hero = sb.Spawn("DemoHeroVK", {}, {.package = 10, .name = "Hero"});
        sb.Step();
        // Static state, not part of the fixture: it outlives a ModulesRun within one process.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        Place(boss, 0.0f, 10.0f);
        Place(hero, 6.0f, 0.0f);
    }
    void Place(sandbox::Obj o, float x, float z) {
        // Front is +z, so a freshly placed hero has a front x of 0 and a later turn shows.
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(x, 0.0f, z);
        gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &pos);
    }
    BUVector3 HeroFront() {
        BUVector3 x, y, z, p;
        gpAPIGameObj->GetPos(sb.Handle(hero), nullptr, &x, &y, &z, &p);
        return z;
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        // A line counts once however often it holds the text, and the whole trace since the
        // sandbox began is searched.
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST(HeroBossModules, StrafeFacesTheOpponentHurtsAndEnds) {
    test::RunInChildProcess([] {
        ModulesRun r;
        // Declared after the run, so the module is destroyed while the sandbox still exists.
        VKSplineStrafeModule strafe;
        strafe.InitData(nullptr);
        strafe.SetOpponent(r.sb.Handle(r.boss));
        strafe.Start();
        r.sb.Step();
        r.sb.Step();
        ASSERT_TRUE(strafe.IsActive()) << r.sb.TraceText();
        EXPECT_EQ(strafe.GetCurrentState(0), uint32_t(VKSplineStrafeModule::kState_Strafe));
        // Turned toward the boss: from (6, 0) to (0, 10).
        const BUVector3 f = r.HeroFront();
        // The offset to the boss is (-6, 10), length about 11.66, so the expected front is about
        // (-0.514, 0.857).
        const float len = std::sqrt(36.0f + 100.0f);
        EXPECT_NEAR(f.x, -6.0f / len, 1e-3f);
        EXPECT_NEAR(f.z, 10.0f / len, 1e-3f);
        // The claw strikes, then the strafe ends: the hero is told each once.
        strafe.RequestHurt();
        // Both requests are made before the same step, so neither may swallow the other.
        strafe.RequestEnd();
        r.sb.Step();
        EXPECT_EQ(r.Count("recv kMsg_SplineStrafeHurt"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Count("recv kMsg_SplineStrafeEnd"), 1u);
        // Stopped: the hero takes his layer back.
        strafe.Stop();
        for (int i = 0; i < 3; ++i) r.sb.Step();
        EXPECT_FALSE(strafe.IsActive()) << r.sb.TraceText();
    });
}

TEST(HeroBossModules, CrawlTakesTheHeroOver) {
    test::RunInChildProcess([] {
        ModulesRun r;
        VKCrawlToDeathModule crawl;
        crawl.InitData(nullptr);
        crawl.SetOpponent(r.sb.Handle(r.boss));
        crawl.Start();
        r.sb.Step();
        r.sb.Step();
        EXPECT_TRUE(crawl.IsActive()) << r.sb.TraceText();
        EXPECT_EQ(crawl.GetCurrentState(0), uint32_t(VKCrawlToDeathModule::kState_Crawl));
        // Two steps have passed, so a count of one also shows that the start is not repeated on
        // the second.
        EXPECT_EQ(r.Count("module VKCrawlToDeathModule start"), 1u);
        crawl.Stop();
        r.sb.Step();
        r.sb.Step();
        EXPECT_FALSE(crawl.IsActive());
    });
}

}  // namespace
