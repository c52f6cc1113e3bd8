// Projectiles and stands in the logic sandbox: a pooled shot hits on contact (directly, or
// through the area-hit manager) and goes back to its pool, and passes an object that lets it
// pass; a launch's extra delay lengthens that shot only
// (the template's block is shared by its copies and stays as loaded); a stand copies the weapons
// of its data up to the first weapon CRC of -1 and switches them on once however often asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

namespace turrettest {

int FirstFrameOf(const sandbox::LogicSandbox& sb, const std::string& part, int from) {
    int frame = -1;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) == std::string::npos || l.size() < 2 || l[0] != 'F') continue;
        const int f = std::atoi(l.c_str() + 1);
        if (f >= from) return f;
        frame = f;
    }
    (void)frame;
    return -1;
}

std::vector<uint8_t> Launch(float extraDelay) {
    SimpleProjectileData d;
    d.fExtraDelay = extraDelay;
    std::vector<uint8_t> v(sizeof d);
    std::memcpy(v.data(), &d, sizeof d);
    return v;
}

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The tracer "Tracer": 40 m/s for 2 s, an area hit of `areaRadius` (0: a direct hit); the
// helpers Gunner and Hero beside it.
sandbox::Obj SpawnTracer(sandbox::LogicSandbox& sb, float areaRadius) {
    using P = SimpleProjectileParams;
    tools::ParamBlockBuilder b(P::kSize);
    b.F32(P::kOffSpeed, 40.0f);
    b.F32(P::kOffMaxLifeTime, 2.0f);
    b.F32(P::kOffAreaRadius, areaRadius);
    const sandbox::Obj shot = sb.Spawn("SimpleProjectile", b.Bytes(), {.package = 2, .name = "Tracer"});
    sb.SpawnHelper("Gunner", 2);
    sb.SpawnHelper("Hero", 2);
    return shot;
}

// Once started: the hero hittable, the tracer pooled, then launched by the Gunner at him with a
// hit of 5; the hero's handle.
uint32_t LaunchAtHero(sandbox::LogicSandbox& sb, sandbox::Obj shot) {
    const uint32_t hero = sb.Handle(sb.Find("Hero"));
    gpAPIGameObj->AddGroupMask(hero, nullptr, 0x20);
    sb.Send(shot, kMsg_SetPooled);
    sb.Step();
    SimpleProjectileData d;
    d.hShooter = sb.Handle(sb.Find("Gunner"));
    d.hTarget = hero;
    d.bUseHitData = 1;
    d.oHitData.iDamage = 5;
    std::vector<uint8_t> launch(sizeof d);
    std::memcpy(launch.data(), &d, sizeof d);
    sb.Send(shot, kMsg_LaunchProjectile, launch);
    sb.Step();
    return hero;
}

// A contact of the shot with `other`, then three frames.
void Touch(sandbox::LogicSandbox& sb, sandbox::Obj shot, uint32_t other) {
    PhysicPrimCollision_MsgData contact;
    contact.hOther = other;
    std::vector<uint8_t> bytes(sizeof contact);
    std::memcpy(bytes.data(), &contact, sizeof contact);
    sb.Send(shot, 7, bytes);
    for (int i = 0; i < 3; ++i) sb.Step();
}

}  // namespace turrettest

// A pooled bullet resolving its shot at launch against a wall, with a delay of 0.2 s in its block and
// 0.5 s more from each of two launches: both area hits come 0.7 s after their contacts.
TEST(TurretSandbox, ExtraDelayLengthensOneShotOnly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("turretdelay");
        sandbox::LogicSandbox sb(dir.Path());
        using P = SimpleProjectileParams;
        tools::ParamBlockBuilder b(P::kSize);
        b.F32(P::kOffSpeed, 20.0f);
        b.F32(P::kOffMaxLifeTime, 2.0f);
        b.F32(P::kOffAreaRadius, 3.0f);
        b.F32(P::kOffDelay, 0.2f);
        b.U32(P::kOffRaycastMode, 1);
        b.F32(P::kOffRayLength, 25.0f);
        b.U32(P::kOffUpdatedShot, 1);
        const float lo[3] = {-2.0f, 0.0f, 10.0f}, hi[3] = {2.0f, 3.0f, 11.0f};
        sb.World().AddWall(lo, hi);
        const sandbox::Obj shot = sb.Spawn("SimpleProjectile", b.Bytes(), {.package = 2, .name = "Shot"});
        ASSERT_TRUE(sb.Start());
        sb.Send(shot, kMsg_SetPooled);  // parked between the launches, as the bullet pools keep them
        sb.Step();
        for (int k = 0; k < 2; ++k) {
            const int launch = int(sb.Frame()) - 1;
            sb.Send(shot, kMsg_LaunchProjectile, turrettest::Launch(0.5f));
            for (int i = 0; i < 40; ++i) sb.Step();
            const int contact = turrettest::FirstFrameOf(sb, "Shot end", launch);
            const int area = turrettest::FirstFrameOf(sb, "Shot area 3", launch);
            ASSERT_GE(contact, 0) << sb.TraceText();
            EXPECT_NEAR(area - contact, 21, 1) << "launch " << k << "\n" << sb.TraceText();
        }
    });
}

// A tracer touching an object that answers its question with "let it pass" flies on: no hit is
// posted and the flight does not end; the hero after it is hit.
TEST(TurretSandbox, AShotPassesAnObjectThatLetsItPassAndHitsTheNext) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tracer-pass");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj shot = turrettest::SpawnTracer(sb, 0.0f);
        const sandbox::Obj friendly = sb.Spawn("SandboxPassThrough", {}, {.package = 2, .groupMask = 0x20, .name = "Friend"});
        ASSERT_TRUE(sb.Start());
        const uint32_t hero = turrettest::LaunchAtHero(sb, shot);
        turrettest::Touch(sb, shot, sb.Handle(friendly));
        EXPECT_EQ(turrettest::Count(sb, "Tracer pass Friend"), 1u) << sb.TraceText();
        EXPECT_EQ(turrettest::Count(sb, "kMsg_HitData -> Friend"), 0u);
        EXPECT_EQ(turrettest::Count(sb, "Tracer end"), 0u);
        turrettest::Touch(sb, shot, hero);
        EXPECT_EQ(turrettest::Count(sb, "Tracer hit Hero at "), 1u) << sb.TraceText();
        EXPECT_EQ(turrettest::Count(sb, "Tracer end"), 1u);
    });
}

// Stand data of four weapons whose third CRC is -1 makes two copies; kAction_StandWeaponsOn
// twice starts them once; off then stops them once.
TEST(TurretSandbox, StandWeaponsUpToTheEndMarkOnceOn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("turretstand");
        sandbox::LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder data(BaseStand::kOffIdleAnim + 4);
        const std::vector<size_t> weapons = data.List(BaseStand::kOffWeapons, 4, 24);
        const uint32_t crcs[4] = {0x11111111u, 0x22222222u, 0xFFFFFFFFu, 0x44444444u};
        for (int i = 0; i < 4; ++i) data.U32(weapons[i] + 16, crcs[i]);
        data.U32(BaseStand::kOffIdleAnim, 0xFFFFFFFFu);
        sb.World().SetBinary(0x5A5A5A5Au, data.Bytes());
        tools::ParamBlockBuilder p(BaseStand::kOffStartActive + 4);
        p.U32(BaseStand::kOffStandData, 0x5A5A5A5Au);
        p.U32(BaseStand::kOffStartActive, 0);
        const sandbox::Obj stand = sb.Spawn("BaseStand", p.Bytes(), {.package = 2, .name = "Stand"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_EQ(turrettest::Count(sb, "kMsg_WeaponSetOwnerData"), 2u) << sb.TraceText();
        std::vector<uint8_t> keep;
        auto action = [&](uint32_t id) {
            keep = std::vector<uint8_t>(12, 0);
            std::memcpy(keep.data() + 4, &id, 4);
            DoActionData d{0xFFFFFFFFu, keep.data()};
            std::vector<uint8_t> v(sizeof d);
            std::memcpy(v.data(), &d, sizeof d);
            sb.Send(stand, kMsg_DoAction, v);
            sb.Step();
        };
        action(kAction_StandWeaponsOn);
        action(kAction_StandWeaponsOn);
        EXPECT_EQ(turrettest::Count(sb, "kMsg_WeaponStart"), 2u) << sb.TraceText();
        action(kAction_StandWeaponsOff);
        action(kAction_StandWeaponsOff);
        EXPECT_EQ(turrettest::Count(sb, "kMsg_WeaponStop"), 2u) << sb.TraceText();
    });
}

// A pooled tracer launched with a gun's hit record: a contact with the hero gives him that hit
// directly and the bullet goes back to its pool (Inactive); with an area radius in its block the
// contact asks the area-hit manager instead.
TEST(TurretSandbox, APooledShotHitsOnContactAndReturnsToItsPool) {
    struct Case {
        const char* name;
        float areaRadius;
        const char* hitLine;
        const char* message;
    };
    const Case rows[] = {{"direct", 0.0f, "Tracer hit Hero at ", "kMsg_HitData -> Hero"},
                         {"area", 3.0f, "Tracer area 3", "kMsg_AoeRequest -> AoeManager"}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("tracer-contact");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj shot = turrettest::SpawnTracer(sb, c.areaRadius);
            sb.Spawn("AoeManager", {}, {.package = 2, .name = "AoeManager"});
            ASSERT_TRUE(sb.Start());
            turrettest::Touch(sb, shot, turrettest::LaunchAtHero(sb, shot));
            EXPECT_EQ(turrettest::Count(sb, c.hitLine), 1u) << sb.TraceText();
            EXPECT_GE(turrettest::Count(sb, c.message), 1u);
            EXPECT_EQ(turrettest::Count(sb, "Tracer park"), 1u);
        });
    }
}
