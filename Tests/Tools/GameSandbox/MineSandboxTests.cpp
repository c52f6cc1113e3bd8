// Mines and the soldier rocket in the logic sandbox: contacts set a mine off once and never a
// projectile's, an exploded mine refuses activation until it respawns, the sight ray behind a
// wall and its 16-frame reuse, the web-shot shield, a seeker's tracking of a killed target and its
// laser switched off, its hum and homing sound with the hum's speed variable; the rocket's speed
// bounds, the miss mode's permission given back when a rocket that holds it ends, the missile
// marker's three notices in order, the explode timer at half speed beyond 15 units, the hero
// with his main ability passed and the in-front burst's hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMineIndicator.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SoldierQUELMRocket/SoldierQUELMRocket.h"
#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

namespace minetest {

constexpr uint32_t kDesignCRC = 0x4D494E45u, kObjectCRC = 0x4D494E4Fu, kShieldCRC = 0x53484C44u;

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

std::vector<uint8_t> Design(bool webShotExplodes) {
    using D = MineDesignArgs;
    tools::ParamBlockBuilder b(D::kSize);
    b.F32(D::kOffDetectionRadius, 8.0f);
    b.U32(D::kOffWebShotExplodes, webShotExplodes ? 1 : 0);
    b.F32(D::kOffHomingMaxSpeed, 10.0f);
    b.F32(D::kOffHomingAccelTime, 2.0f);
    b.F32(D::kOffHomingDelay, 1.5f);
    b.SelfOffset(D::kOffExplosionHit, b.Record({0, 0, 0, 7, 1, Bits(1.0f), 0, 20, Bits(0.5f), Bits(4.0f), Bits(0.3f), 0, 0}));
    return b.Bytes();
}

constexpr uint32_t kSpeedVarCRC = 0x53504444u;

// The object block; with `sounds` the idle hum "MineHum", the homing sound "MineGo" and the
// hum's speed variable.
std::vector<uint8_t> ObjectBlock(bool sounds = false) {
    using O = MineObjectArgs;
    tools::ParamBlockBuilder b(O::kSize, O::kTypeCRC);
    for (uint32_t off : {O::kOffActivateFX, O::kOffExplodeFX, O::kOffOpenFX, O::kOffIdleSound, O::kOffHomingSound, O::kOffSoundSpeedVar}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    if (sounds) {
        b.U32(O::kOffIdleSound, BUCRCGenerate("MineHum"));
        b.U32(O::kOffHomingSound, BUCRCGenerate("MineGo"));
        b.U32(O::kOffSoundSpeedVar, kSpeedVarCRC);
    }
    b.U32(O::kOffWebShotShield, kShieldCRC);
    b.U32(O::kOffUpdateFrequency, 0);
    return b.Bytes();
}

std::vector<uint8_t> MineParams() {
    tools::ParamBlockBuilder b(HomingMine::kOffMineDesign + 4);
    b.U32(HomingMine::kOffMineDesign, kDesignCRC);
    return b.Bytes();
}

// The blocks as resources (the object block as the mine's geometry's), the controlled hero.
void Prepare(sandbox::LogicSandbox& sb, bool webShotExplodes, bool sounds = false) {
    sb.World().SetBinary(kDesignCRC, Design(webShotExplodes));
    const uint32_t object = sb.World().SetBinary(kObjectCRC, ObjectBlock(sounds));
    sb.AnswerValue("API3dObj.GeometryGet", sandbox::Value::Int(object));
}

void Control(sandbox::LogicSandbox& sb, sandbox::Obj hero) {
    PlayerData::RegisterHero(sb.Handle(hero), 0);
    UniverseManager::smuiControlledUniverse = 0;
    GameManager::smuiSpawnStatus = 2;
    PlayerData::SetHeroAimBone(0, PlayerData::kNoBone);
}

void Place(sandbox::LogicSandbox& sb, sandbox::Obj o, float x, float y, float z) {
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), p(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &p);
}

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// A rocket without cues or primitives: a straight leg of 0.5 s, then 6 m/s; the missile marker
// when `marker`.
std::vector<uint8_t> RocketParams(bool marker) {
    tools::ParamBlockBuilder p(SoldierRocketParams::kSize);
    for (uint32_t off : {SoldierRocketParams::kOffFlightCue, SoldierRocketParams::kOffLaunchCue, SoldierRocketParams::kOffSensorPrim,
                         SoldierRocketParams::kOffBodyPrim, SoldierRocketParams::kOffExplosionCue}) {
        p.U32(off, 0xFFFFFFFFu);
    }
    p.F32(SoldierRocketParams::kOffTriggerTime, 0.5f);
    p.F32(SoldierRocketParams::kOffSpeed, 6.0f);
    p.U32(SoldierRocketParams::kOffUseMissileHUD, marker ? 1 : 0);
    return p.Bytes();
}

// Launches a pooled rocket from `shooter` at `target` (launch flag 1: it may burst in front).
void LaunchRocket(sandbox::LogicSandbox& sb, sandbox::Obj rocket, sandbox::Obj shooter, sandbox::Obj target, uint32_t flags = 0) {
    SimpleProjectileData d;
    d.hShooter = sb.Handle(shooter);
    d.uiUserWord = sb.Handle(target);
    d.oHitData.iDamage = 10;
    d.uiLaunchFlags = flags;
    std::vector<uint8_t> v(sizeof d);
    std::memcpy(v.data(), &d, sizeof d);
    sb.Send(rocket, kMsg_SetPooled);
    sb.Send(rocket, kMsg_LaunchProjectile, v);
}

int FirstFrame(const sandbox::LogicSandbox& sb, const std::string& part) {
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos && l.size() > 1 && l[0] == 'F') return std::atoi(l.c_str() + 1);
    }
    return -1;
}

std::vector<uint8_t> Contact(uint32_t other) {
    std::vector<uint8_t> v(40, 0);
    std::memcpy(v.data() + 12, &other, 4);
    return v;
}

std::vector<uint8_t> Action(uint32_t id, std::vector<uint8_t>& keep) {
    keep = std::vector<uint8_t>(12, 0);
    std::memcpy(keep.data() + 4, &id, 4);
    DoActionData d{0xFFFFFFFFu, keep.data()};
    std::vector<uint8_t> v(sizeof d);
    std::memcpy(v.data(), &d, sizeof d);
    return v;
}

}  // namespace minetest

// Contacts with a ground mine: a projectile's never sets it off; two contacts in one frame make
// one explosion and one area request; the hero's sets it off.
TEST(MineSandbox, ContactsSetTheMineOffOnce) {
    struct Case {
        const char* name;
        uint32_t group;
        int contacts;
        size_t explosions;
    };
    const Case cases[] = {{"projectile", BaseMine::kGroupProjectile, 2, 0}, {"crate, twice", 5, 2, 1}, {"hero", 13, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("minecontact");
            sandbox::LogicSandbox sb(dir.Path());
            minetest::Prepare(sb, true);
            const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
            const sandbox::Obj other = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = c.group, .name = "Other"});
            sb.Spawn("AoeManager", {}, {.package = 2, .name = "AoeManager"});
            const sandbox::Obj mine = sb.Spawn("StaticMine", minetest::MineParams(), {.package = 2, .name = "Mine"});
            ASSERT_TRUE(sb.Start());
            minetest::Control(sb, hero);
            minetest::Place(sb, hero, 0.0f, 0.0f, 50.0f);
            sb.Step();
            const uint32_t who = sb.Handle(c.group == 13 ? hero : other);
            for (int i = 0; i < c.contacts; ++i) sb.Send(mine, 7, minetest::Contact(who));
            for (int i = 0; i < 3; ++i) sb.Step();
            EXPECT_EQ(minetest::Count(sb, "Mine explode"), c.explosions) << sb.TraceText();
            EXPECT_EQ(minetest::Count(sb, "kMsg_AoeRequest"), c.explosions) << sb.TraceText();
        });
    }
}

// An exploded mine refuses kAction_MineActivate; kMsg_Respawned makes it explodable again.
TEST(MineSandbox, ExplodedMineWaitsForRespawn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("minerespawn");
        sandbox::LogicSandbox sb(dir.Path());
        minetest::Prepare(sb, true);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
        const sandbox::Obj mine = sb.Spawn("StaticMine", minetest::MineParams(), {.package = 2, .name = "Mine"});
        ASSERT_TRUE(sb.Start());
        minetest::Control(sb, hero);
        minetest::Place(sb, hero, 0.0f, 0.0f, 50.0f);
        sb.Step();
        sb.Send(mine, kMsg_Explode);
        sb.Step();
        ASSERT_EQ(minetest::Count(sb, "Mine explode"), 1u) << sb.TraceText();
        std::vector<uint8_t> keep;
        EXPECT_EQ(sb.Send(mine, kMsg_DoAction, minetest::Action(kAction_MineActivate, keep)), 0);
        sb.Send(mine, kMsg_Explode);
        sb.Step();
        EXPECT_EQ(minetest::Count(sb, "Mine explode"), 1u);
        sb.Send(mine, kMsg_Respawned);
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(mine), nullptr));
        sb.Send(mine, kMsg_Explode);
        sb.Step();
        EXPECT_EQ(minetest::Count(sb, "Mine explode"), 2u) << sb.TraceText();
    });
}

// The hero inside the radius behind a wall is not seen; stepping clear of it, he is seen at the
// next sight test, which comes at most 16 frames after the last (one ray per test).
TEST(MineSandbox, SightBehindWallReusedForFifteenFrames) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("minesight");
        sandbox::LogicSandbox sb(dir.Path());
        minetest::Prepare(sb, true);
        const float lo[3] = {-1.0f, -1.0f, 2.5f}, hi[3] = {1.0f, 4.0f, 3.0f};
        sb.World().AddWall(lo, hi);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
        sb.Spawn("HomingMine", minetest::MineParams(), {.package = 2, .name = "Seeker"});
        ASSERT_TRUE(sb.Start());
        minetest::Control(sb, hero);
        minetest::Place(sb, hero, 0.0f, 0.0f, 6.0f);
        for (int i = 0; i < 40; ++i) sb.Step();
        EXPECT_EQ(minetest::Count(sb, "Seeker state Idle -> TargetDetected"), 0u) << sb.TraceText();
        const size_t rays = minetest::Count(sb, "GLAPIPhysic.RayIntersect");
        EXPECT_GE(rays, 2u);
        EXPECT_LE(rays, 3u);
        const int moved = int(sb.Frame());
        minetest::Place(sb, hero, 5.0f, 0.0f, 5.0f);
        for (int i = 0; i < 20; ++i) sb.Step();
        const int seen = minetest::FirstFrame(sb, "Seeker state Idle -> TargetDetected");
        ASSERT_GE(seen, 0) << sb.TraceText();
        EXPECT_GT(seen, moved);
        EXPECT_LE(seen, moved + 16);
    });
}

// Web shots off: the shield object is copied and hung on the mine, and web-shot hits change
// nothing; web shots on: no shield, and a web-shot hit sets the mine off.
TEST(MineSandbox, WebShotShield) {
    for (bool explodes : {false, true}) {
        SCOPED_TRACE(explodes ? "web shots explode" : "shielded");
        test::RunInChildProcess([explodes] {
            testsupport::TestTempDir dir("mineshield");
            sandbox::LogicSandbox sb(dir.Path());
            minetest::Prepare(sb, explodes);
            const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
            sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "0x53484C44", .type = 258});
            const sandbox::Obj mine = sb.Spawn("StaticMine", minetest::MineParams(), {.package = 2, .name = "Mine"});
            ASSERT_TRUE(sb.Start());
            minetest::Control(sb, hero);
            minetest::Place(sb, hero, 0.0f, 0.0f, 50.0f);
            sb.Step();
            EXPECT_EQ(minetest::Count(sb, "API3dObj.AddChild"), explodes ? 0u : 1u) << sb.TraceText();
            HitData web;
            web.uiType = 13;
            std::vector<uint8_t> bytes(HitData::kWireSize);
            std::memcpy(bytes.data(), &web, HitData::kWireSize);
            sb.Send(mine, kMsg_HitData, bytes);
            sb.Step();
            EXPECT_EQ(minetest::Count(sb, "Mine explode"), explodes ? 1u : 0u) << sb.TraceText();
        });
    }
}

// The indicator's direction: towards the mine, (0, 0, 1) when the points meet.
TEST(MineSandbox, IndicatorDirection) {
    struct Case {
        BUVector3 from, to, expected;
    };
    const Case cases[] = {{{0, 1, 0}, {0, 1, 4}, {0, 0, 1}}, {{1, 0, 0}, {-2, 0, 0}, {-1, 0, 0}}, {{3, 3, 3}, {3, 3, 3}, {0, 0, 1}},
                          {{0, 0, 0}, {0, 0, 5e-7f}, {0, 0, 1}}};
    for (const Case& c : cases) {
        const BUVector3 d = HomingMineIndicator::Direction(c.from, c.to);
        EXPECT_NEAR(d.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(d.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(d.z, c.expected.z, 1e-6f);
    }
    EXPECT_EQ(HomingMine::SpeedPercent(5.0f, 10.0f), 50.0f);
    EXPECT_EQ(HomingMine::SpeedPercent(5.0f, 0.0f), 0.0f);
}

// The rocket's Attack speed: at least fSpeed, the distance plus 0.15 of the target's speed, the
// web-strike factor before the cap of 140.
TEST(RocketSandbox, SpeedBounds) {
    struct Case {
        float distance, targetSpeed, minSpeed;
        bool webStriking;
        float expected;
    };
    const Case cases[] = {{2.0f, 0.0f, 6.0f, false, 6.0f},     {20.0f, 10.0f, 6.0f, false, 21.5f},
                          {20.0f, 10.0f, 6.0f, true, 10.75f},  {300.0f, 0.0f, 6.0f, false, 140.0f},
                          {300.0f, 0.0f, 6.0f, true, 140.0f},  {1.0f, 0.0f, 6.0f, true, 3.0f}};
    for (const Case& c : cases) {
        const float s = SoldierQUELMRocket::CappedSpeed(SoldierQUELMRocket::AttackSpeed(c.distance, c.targetSpeed, c.minSpeed),
                                                        c.webStriking, 0.5f);
        EXPECT_FLOAT_EQ(s, c.expected) << c.distance << " " << c.webStriking;
    }
}

// One rocket at a time enters miss mode; a miss-mode rocket that explodes gives the permission
// back, so the next rocket at an evading target misses too.
TEST(RocketSandbox, MissModePermissionGivenBackAtTheEnd) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rocketmiss");
        sandbox::LogicSandbox sb(dir.Path());
        const std::vector<uint8_t> p = minetest::RocketParams(false);
        const sandbox::Obj soldier = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Soldier", .type = 258});
        const sandbox::Obj target = sb.Spawn("SandboxEvader", {}, {.package = 2, .name = "Target", .type = 258});
        const sandbox::Obj first = sb.Spawn("SoldierSIEGERocket", p, {.package = 2, .name = "First"});
        const sandbox::Obj second = sb.Spawn("SoldierSIEGERocket", p, {.package = 2, .name = "Second"});
        ASSERT_TRUE(sb.Start());
        minetest::Place(sb, target, 0.0f, 0.0f, 400.0f);
        minetest::Place(sb, second, 10.0f, 0.0f, 0.0f);
        auto launch = [&](sandbox::Obj rocket) { minetest::LaunchRocket(sb, rocket, soldier, target); };
        launch(first);
        for (int i = 0; i < 30; ++i) sb.Step();
        ASSERT_EQ(minetest::Count(sb, "First evade miss"), 1u) << sb.TraceText();
        EXPECT_EQ(SoldierQUELMRocket::smbCanExplodeInFront, 0);
        const float now = 0.0f;
        sb.Send(first, kMsg_Explode, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&now), reinterpret_cast<const uint8_t*>(&now) + 4));
        for (int i = 0; i < 3; ++i) sb.Step();
        ASSERT_EQ(minetest::Count(sb, "First explode at"), 1u) << sb.TraceText();
        EXPECT_EQ(SoldierQUELMRocket::smbCanExplodeInFront, 1);
        launch(second);
        for (int i = 0; i < 30; ++i) sb.Step();
        EXPECT_EQ(minetest::Count(sb, "Second evade miss"), 1u) << sb.TraceText();
    });
}

// A rocket with the missile marker tells the marker's object (the HUD element 27 registered) in
// order: it flies (kMsg_MissileHUDAdd), at its target (kMsg_MissileHUDSetTarget), and it is gone
// once it has exploded (kMsg_MissileHUDRemove).
TEST(RocketSandbox, TheMissileMarkerHearsTheRocketAddedAimedAndRemovedInOrder) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rocketmarker");
        sandbox::LogicSandbox sb(dir.Path());
        const std::vector<uint8_t> p = minetest::RocketParams(true);
        const sandbox::Obj soldier = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Soldier", .type = 258});
        const sandbox::Obj target = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Target", .type = 258});
        const sandbox::Obj marker = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Marker"});
        const sandbox::Obj rocket = sb.Spawn("SoldierSIEGERocket", p, {.package = 2, .name = "Rocket"});
        ASSERT_TRUE(sb.Start());
        std::vector<HUDElementData> elements(kHUDElementCount);
        std::vector<HUDLayerData> layers(kHUDLayerCount);
        HUDManager::UseArrays(elements.data(), layers.data());
        elements[27].hElement = sb.Handle(marker);
        minetest::Place(sb, target, 0.0f, 0.0f, 400.0f);
        minetest::LaunchRocket(sb, rocket, soldier, target);
        for (int i = 0; i < 30; ++i) sb.Step();
        const float now = 0.0f;
        sb.Send(rocket, kMsg_Explode, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&now), reinterpret_cast<const uint8_t*>(&now) + 4));
        for (int i = 0; i < 3; ++i) sb.Step();
        const int added = minetest::FirstFrame(sb, "kMsg_MissileHUDAdd -> Marker");
        const int aimed = minetest::FirstFrame(sb, "kMsg_MissileHUDSetTarget -> Marker");
        const int removed = minetest::FirstFrame(sb, "kMsg_MissileHUDRemove -> Marker");
        ASSERT_GE(added, 0) << sb.TraceText();
        EXPECT_GE(aimed, added) << sb.TraceText();
        EXPECT_GT(removed, aimed) << sb.TraceText();
        EXPECT_EQ(minetest::Count(sb, "kMsg_MissileHUDRemove -> Marker"), 1u);
        HUDManager::UseArrays(nullptr, nullptr);
    });
}

// A seeker whose target is killed while it tracks stops looking and updating its laser, but its
// timer still sends it homing; leaving the tracking switches the laser off in a later message
// pass.
TEST(MineSandbox, SeekerTrackingAndLaser) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("seekerlaser");
        sandbox::LogicSandbox sb(dir.Path());
        minetest::Prepare(sb, true);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
        sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "0x5E38B645", .type = 258});
        const sandbox::Obj seeker = sb.Spawn("HomingMine", minetest::MineParams(), {.package = 2, .name = "Seeker"});
        ASSERT_TRUE(sb.Start());
        minetest::Control(sb, hero);
        minetest::Place(sb, hero, 0.0f, 0.0f, 6.0f);
        GOGameObj* o = GOGameObjMgrBC::GetObj(sb.Handle(seeker), nullptr, nullptr, kGOType_Any);
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        const HomingMine* mine = static_cast<const HomingMine*>(o->GetLogicInstance()->GetLogicObj());
        ASSERT_NE(mine->Laser(), kInvalidGameObjHandle);
        for (int i = 0; i < 10; ++i) sb.Step();
        const int detected = minetest::FirstFrame(sb, "Seeker state Idle -> TargetDetected");
        ASSERT_GE(detected, 0) << sb.TraceText();
        EXPECT_TRUE(gpAPIGameObj->IsActive(mine->Laser(), nullptr));
        const size_t updates = minetest::Count(sb, "kMsg_WeaponUpdate");
        EXPECT_GE(updates, 5u);
        gpAPIGameObj->Kill(sb.Handle(hero), nullptr);
        for (int i = 0; i < 5; ++i) sb.Step();
        const size_t afterKill = minetest::Count(sb, "kMsg_WeaponUpdate");
        int homing = -1;
        for (int i = 0; i < 60 && homing < 0; ++i) {
            sb.Step();
            homing = minetest::FirstFrame(sb, "Seeker state TargetDetected -> Homing");
            if (homing < 0) EXPECT_TRUE(gpAPIGameObj->IsActive(mine->Laser(), nullptr));
        }
        ASSERT_GE(homing, 0) << sb.TraceText();
        EXPECT_NEAR(homing - detected, 45, 2);
        EXPECT_LE(minetest::Count(sb, "kMsg_WeaponUpdate"), afterKill + 1) << "tracking a killed target";
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsActive(mine->Laser(), nullptr));
    });
}

// The seeker's sounds: its hum starts as it idles, its variable at 0; the homing sound starts as
// it sets off; while it homes the hum's variable is its speed in percent of the top speed, rising
// to 100 and no further; its blast stops both.
TEST(MineSandbox, SeekerHumFollowsTheSpeed) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("seekerhum");
        sandbox::LogicSandbox sb(dir.Path());
        minetest::Prepare(sb, true, true);
        sb.World().SetCue("MineHum", 100.0f);
        sb.World().SetCue("MineGo", 100.0f);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .group = 13, .name = "Hero"});
        sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "0x5E38B645", .type = 258});
        sb.Spawn("HomingMine", minetest::MineParams(), {.package = 2, .name = "Seeker"});
        ASSERT_TRUE(sb.Start());
        minetest::Control(sb, hero);
        minetest::Place(sb, hero, 0.0f, 0.0f, 6.0f);
        for (int i = 0; i < 10; ++i) sb.Step();
        ASSERT_GE(minetest::FirstFrame(sb, "Seeker state Idle -> TargetDetected"), 0) << sb.TraceText();
        // Far off, so that the seeker reaches its top speed before it gets there.
        minetest::Place(sb, hero, 0.0f, 0.0f, 30.0f);
        for (int i = 0; i < 240 && minetest::Count(sb, "Seeker explode") == 0; ++i) sb.Step();
        ASSERT_EQ(minetest::Count(sb, "Seeker explode"), 1u) << sb.TraceText();
        const int homing = minetest::FirstFrame(sb, "Seeker state TargetDetected -> Homing");
        ASSERT_GE(homing, 0) << sb.TraceText();
        const std::vector<sandbox::Call> plays = sb.Calls("APIAudio.PlayCueEx");
        ASSERT_EQ(plays.size(), 2u) << sb.TraceText();
        EXPECT_LT(int(plays[0].frame), homing);
        EXPECT_NEAR(int(plays[1].frame), homing, 1);
        const std::vector<sandbox::Call> vars = sb.Calls("APIAudio.SetVariableAtHandle");
        ASSERT_GE(vars.size(), 3u) << sb.TraceText();
        const int64_t hum = vars[0].values[0].i;
        EXPECT_DOUBLE_EQ(vars[0].values[2].f, 0.0);
        EXPECT_LT(int(vars[0].frame), homing);
        double last = 0.0;
        for (const sandbox::Call& c : vars) {
            EXPECT_EQ(c.values[0].i, hum);
            EXPECT_EQ(uint32_t(c.values[1].i), minetest::kSpeedVarCRC);
            EXPECT_GE(c.values[2].f, last) << "frame " << c.frame;
            EXPECT_LE(c.values[2].f, 100.0) << "frame " << c.frame;
            last = c.values[2].f;
        }
        EXPECT_GT(vars[1].values[2].f, 0.0);
        EXPECT_LT(vars[1].values[2].f, 10.0);
        EXPECT_DOUBLE_EQ(last, 100.0);
        std::vector<int64_t> stopped;
        for (const sandbox::Call& c : sb.Calls("APIAudio.StopHandle")) stopped.push_back(c.values[0].i);
        EXPECT_NE(std::find(stopped.begin(), stopped.end(), hum), stopped.end()) << sb.TraceText();
        EXPECT_EQ(stopped.size(), 2u) << sb.TraceText();
    });
}

// The rocket's explode timer (8 s) runs at half speed while its target is more than 15 units
// off: of two rockets launched together, one whose target is kept 10 units ahead bursts 8 s into
// its Attack leg (the sandbox's logic steps run a little over 1/30 s: some 234 frames), one whose
// target is kept 20 ahead twice as late.
TEST(RocketSandbox, TheTimerRunsAtHalfSpeedBeyondFifteenUnits) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rockettimer");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj soldier = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Soldier", .type = 258});
        struct Chase {
            const char* name;
            float ahead;
            sandbox::Obj target{}, rocket{};
        };
        Chase chases[] = {{"Near", 10.0f}, {"Far", 20.0f}};
        for (Chase& c : chases) {
            c.target = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = std::string(c.name) + "Target", .type = 258});
            c.rocket = sb.Spawn("SoldierSIEGERocket", minetest::RocketParams(false), {.package = 2, .name = c.name});
        }
        ASSERT_TRUE(sb.Start());
        minetest::Place(sb, chases[1].rocket, 100.0f, 0.0f, 0.0f);
        for (Chase& c : chases) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(sb.Handle(c.rocket), nullptr, nullptr, nullptr, nullptr, &pos);
            minetest::Place(sb, c.target, pos.x, pos.y, pos.z + c.ahead);
            minetest::LaunchRocket(sb, c.rocket, soldier, c.target);
        }
        for (int i = 0; i < 600 && minetest::Count(sb, "Far explode at") == 0; ++i) {
            for (Chase& c : chases) {
                BUVector3 front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(sb.Handle(c.rocket), nullptr, nullptr, nullptr, &front, &pos);
                const BUVector3 ahead = pos + front * c.ahead;
                minetest::Place(sb, c.target, ahead.x, ahead.y, ahead.z);
            }
            sb.Step();
        }
        int run[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const std::string name = chases[i].name;
            const int attack = minetest::FirstFrame(sb, name + " attack");
            const int burst = minetest::FirstFrame(sb, name + " explode at");
            ASSERT_GE(attack, 0) << sb.TraceText();
            ASSERT_GE(burst, 0) << sb.TraceText();
            run[i] = burst - attack;
        }
        EXPECT_NEAR(run[0], 8.0 * 30 / 1.026, 3) << sb.TraceText();
        EXPECT_NEAR(run[1], 2 * run[0], 2) << sb.TraceText();
    });
}

// A hero whose main ability is active is passed: no hit and no explosion; the rocket homes no
// more (it flies on straight while he steps aside) and ends on its timer.
TEST(RocketSandbox, TheMainAbilityIsPassedAndEndsTheHoming) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rocketability");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj soldier = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Soldier", .type = 258});
        const sandbox::Obj hero = sb.Spawn("SandboxShielded", {}, {.package = 2, .name = "Hero", .type = 258});
        const sandbox::Obj rocket = sb.Spawn("SoldierSIEGERocket", minetest::RocketParams(false), {.package = 2, .name = "Rocket"});
        ASSERT_TRUE(sb.Start());
        minetest::Place(sb, hero, 0.0f, 0.0f, 8.0f);
        minetest::LaunchRocket(sb, rocket, soldier, hero);
        for (int i = 0; i < 90 && minetest::Count(sb, "Rocket pass Hero") == 0; ++i) sb.Step();
        ASSERT_EQ(minetest::Count(sb, "Rocket pass Hero"), 1u) << sb.TraceText();
        BUVector3 front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(sb.Handle(rocket), nullptr, nullptr, nullptr, &front, &pos);
        // He steps aside; the rocket keeps its heading.
        minetest::Place(sb, hero, pos.x + 20.0f, pos.y, pos.z);
        for (int i = 0; i < 30; ++i) sb.Step();
        BUVector3 later(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(sb.Handle(rocket), nullptr, nullptr, nullptr, &later, nullptr);
        EXPECT_NEAR(later.Dot(front), 1.0f, 1e-4f);
        EXPECT_EQ(minetest::Count(sb, "Rocket explode"), 0u) << sb.TraceText();
        EXPECT_EQ(minetest::Count(sb, "kMsg_HitData -> Hero"), 0u) << sb.TraceText();
        for (int i = 0; i < 240 && minetest::Count(sb, "Rocket explode at") == 0; ++i) sb.Step();
        EXPECT_EQ(minetest::Count(sb, "Rocket explode at"), 1u) << sb.TraceText();
        EXPECT_EQ(minetest::Count(sb, "kMsg_HitData -> Hero"), 0u) << sb.TraceText();
    });
}

// A rocket allowed to burst in front of an evading target, out of the camera's view, moves next
// to the camera and runs to a point ahead of the target, where it bursts for 2 s: the target
// standing within 5 units of that point is hit in every frame of the burst, one left 50 units
// behind it never.
TEST(RocketSandbox, TheInFrontBurstHitsEveryFrameWithinFiveUnitsForTwoSeconds) {
    for (const bool standsInIt : {true, false}) {
        SCOPED_TRACE(standsInIt);
        test::RunInChildProcess([standsInIt] {
            testsupport::TestTempDir dir("rocketinfront");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj soldier = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Soldier", .type = 258});
            const sandbox::Obj target = sb.Spawn("SandboxEvader", {}, {.package = 2, .name = "Target", .type = 258});
            const sandbox::Obj rocket = sb.Spawn("SoldierSIEGERocket", minetest::RocketParams(false), {.package = 2, .name = "Rocket"});
            ASSERT_TRUE(sb.Start());
            sb.AnswerValue("API3dObj.IsVisibleInCam", sandbox::Value::Int(0));
            minetest::Place(sb, target, 0.0f, 0.0f, 30.0f);
            minetest::LaunchRocket(sb, rocket, soldier, target, 1);
            for (int i = 0; i < 90 && minetest::Count(sb, "Rocket evade infront") == 0; ++i) sb.Step();
            ASSERT_EQ(minetest::Count(sb, "Rocket evade infront"), 1u) << sb.TraceText();
            // On to its point: it comes to rest there and bursts.
            BUVector3 pos(0.0f, 0.0f, 0.0f), last(1e9f, 0.0f, 0.0f);
            int rest = -1;
            for (int i = 0; i < 60 && rest < 0; ++i) {
                sb.Step();
                gpAPIGameObj->GetPos(sb.Handle(rocket), nullptr, nullptr, nullptr, nullptr, &pos);
                if ((pos - last).Length() < 1e-4f) rest = int(sb.Frame());
                last = pos;
            }
            ASSERT_GE(rest, 0) << sb.TraceText();
            if (standsInIt) minetest::Place(sb, target, pos.x, 0.0f, pos.z);
            const size_t before = minetest::Count(sb, "kMsg_HitData -> Target");
            int removed = -1;
            for (int i = 0; i < 90 && removed < 0; ++i) {
                sb.Step();
                removed = minetest::FirstFrame(sb, "kMsg_RemoveExploded");
            }
            ASSERT_GE(removed, 0) << sb.TraceText();
            const size_t hits = minetest::Count(sb, "kMsg_HitData -> Target") - before;
            if (standsInIt) {
                EXPECT_NEAR(double(hits), double(removed - rest), 2.0) << sb.TraceText();
                EXPECT_NEAR(removed - rest, 2.0 * 30 / 1.026, 3) << sb.TraceText();
            } else {
                EXPECT_EQ(hits, 0u) << sb.TraceText();
            }
        });
    }
}
