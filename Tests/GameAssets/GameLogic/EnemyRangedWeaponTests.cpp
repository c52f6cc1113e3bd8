// The enemies' ranged weapon: the pool size (with intervals that are zero, negative or give no
// finite quotient), the spread and the sure miss, the shot request record, and on the logic
// sandbox the salvo's timing (a shot on entry, then one per interval, at most one an update),
// the interval taken from the weapon's own word, the endless interval mended, a stop that keeps a
// pending drop, the bullet pool of a run-time weapon and none for a named one, the shot sound by
// distance and a contact with a victim already hit; the shot sound an element of its holder's
// body data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyShootData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/GameLogic/HumanEnemyRun.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr float kShotPi = 3.14159265f;

// Copies the record's memory as it lies into the payload that the sandbox's Send takes. T has to
// be trivially copyable, and padding travels along, so the payload is sizeof(T) bytes long.
template <class T>
std::vector<uint8_t> ShotBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The angle in radians between two non-zero vectors of whatever length. The cosine is clamped to
// -1..1 because rounding can carry it just past 1 for parallel vectors, where acos would give NaN.
float ShotAngle(const BXVector3& a, const BXVector3& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / std::sqrt(a.SquaredLength() * b.SquaredLength());
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

// One spawned weapon with an owner and two possible targets, ready for a shot request. The
// directory is declared ahead of the sandbox, which is built on its path and so is also destroyed
// before it.
struct RifleRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj rifle;
    // Objects are spawned before Start; positions and messages follow it. The interval here goes
    // into the weapon's own block, apart from the one a shot request carries. The default object
    // name is the one for which the weapon registers a bullet pool.
    RifleRun(const char* name, float interval, float poolTime, const char* objectName = "0xFFFFFFFF") : dir(name), sb(dir.Path()) {
        rifle = sb.Spawn("EnemyRangedWeapon", humanrun::GunBlock(interval, poolTime, BUCRCGenerate("Tracer")), sandbox::SpawnOptions{.package = 2, .name = objectName});
        for (const char* n : {"Owner", "Hero", "Far"}) sb.SpawnHelper(n, 2);
        EXPECT_TRUE(sb.Start());
        gpAPIGameObj->AddGroupMask(H("Hero"), nullptr, HitHelperBase::kHittableGroup);
        const BUVector3 heroPos(0.0f, 0.0f, 10.0f), farPos(0.0f, 0.0f, 40.0f);
        gpAPIGameObj->SetPos(H("Hero"), nullptr, nullptr, nullptr, &heroPos);
        gpAPIGameObj->SetPos(H("Far"), nullptr, nullptr, nullptr, &farPos);
        EnemyWeaponData data;
        data.hOwner = H("Owner");
        data.uiShotSound = 0x5107u;
        sb.Send(rifle, kMsg_SetWeaponData, ShotBytes(data));
        sb.Step();
    }
    uint32_t H(const char* name) { return sb.Handle(sb.Find(name)); }
    EnemyRangedWeapon& Get() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(rifle));
        return *static_cast<EnemyRangedWeapon*>(o->GetLogicInstance()->GetLogicObj());
    }
    // Sends the request without stepping, so the caller decides how many updates follow. A null
    // name becomes the invalid handle, a shot without target, and the default accuracy of 1 takes
    // out the spread.
    void Shoot(const char* target, float duration, float interval, float accuracy = 1.0f) {
        EnemyShootData d;
        d.hTarget = target != nullptr ? H(target) : kInvalidGameObjHandle;
        d.fAccuracy = accuracy;
        d.fShootTime = duration;
        d.fShotInterval = interval;
        sb.Send(rifle, kMsg_EnemyShoot, ShotBytes(d));
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos;
        return n;
    }
    // The frames of the weapon's shot lines.
    std::vector<uint32_t> ShotFrames() const {
        std::vector<uint32_t> frames;
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find(" shot ");
            if (at == std::string::npos || l.find("[weapon]") == std::string::npos || l.find(" dir ") == std::string::npos) continue;
            // The frame number follows the nearest 'F' ahead of " shot ". stoul reads the digits
            // and stops at the first other character, so F12 gives 12.
            const size_t f = l.rfind('F', at);
            frames.push_back(uint32_t(std::stoul(l.substr(f + 1))));
        }
        return frames;
    }
    size_t SoundsOf(uint32_t cue) const {
        size_t n = 0;
        for (const sandbox::Call& c : sb.Calls("APIAudio.PlayCueEx")) n += c.args.find(std::to_string(cue)) != std::string::npos;
        return n;
    }
};

}  // namespace

TEST(EnemyRangedWeapon, PoolSizeTruncatesTheQuotientAndNeverConvertsWhatCannotBeHeld) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float poolTime, interval;
        uint32_t count;
    };
    // The counts fit 3 * (q + 1), with q the pool time over the interval, cut to a whole number
    // and held to 0..1000. 1.0 / 0.25 = 4 gives 15, and 0.9 / 0.25 = 3.6 is cut to 3 and gives 12.
    // An unusable quotient counts as 0 and gives 3; 1e30 / 1e-6 stops at 1000 and gives 3003.
    const Case rows[] = {
        {"1.0 at 0.25", 1.0f, 0.25f, 15},  {"0.9 at 0.25 truncates", 0.9f, 0.25f, 12}, {"no pool time", 0.0f, 0.25f, 3},
        {"interval 0", 1.0f, 0.0f, 3},     {"negative interval", 1.0f, -0.25f, 3},     {"negative pool time", -1.0f, 0.25f, 3},
        {"infinite quotient", inf, 0.25f, 3}, {"not a number", nan, 0.25f, 3},          {"huge quotient capped", 1e30f, 1e-6f, 3003},
    };
    for (const Case& c : rows) EXPECT_EQ(EnemyRangedWeapon::PoolSize(c.poolTime, c.interval), c.count) << c.name;
}

TEST(EnemyRangedWeapon, SpreadShrinksWithAccuracyAndAMissIsFiveToTenDegrees) {
    const BXVector3 aim(0.0f, 0.0f, 1.0f), right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    const float rs[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float r1 : rs) {
        for (float r2 : rs) {
            SCOPED_TRACE(testing::Message() << "r " << r1 << " " << r2);
            const BXVector3 exact = EnemyRangedWeapon::SpreadDir(aim, right, up, 1.0f, r1, r2);
            // The float next below 1 already has an acos of about 3.5e-4, so this bound in effect
            // asks for a cosine that rounds to exactly 1: at full accuracy the random numbers must
            // have no effect.
            EXPECT_LT(ShotAngle(exact, aim), 1e-5f);
            const BXVector3 half = EnemyRangedWeapon::SpreadDir(aim, right, up, 0.5f, r1, r2);
            // The aim is +z, so atan2(x, z) is the turn to the side and asin(y) the rise. The
            // second reading needs a unit vector.
            const float yaw = std::atan2(half.x, half.z), pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, half.y)));
            EXPECT_LE(std::fabs(yaw), kShotPi / 16.0f + 1e-4f);
            EXPECT_LE(std::fabs(pitch), kShotPi / 32.0f + 1e-4f);
            for (bool negate : {false, true}) {
                const float miss = ShotAngle(EnemyRangedWeapon::MissDir(aim, r1, negate), aim);
                // The factor turns degrees into radians. The upper bound is ten degrees times root
                // two, about 14.14, which two ten-degree offsets at right angles would give
                // together.
                EXPECT_GE(miss, 5.0f * 0.0174532f - 1e-4f);
                EXPECT_LE(miss, 10.0f * 0.0174532f * std::sqrt(2.0f) + 1e-4f);
            }
        }
    }
    // The edges of the half-accuracy spread are reached.
    const BXVector3 left = EnemyRangedWeapon::SpreadDir(aim, right, up, 0.5f, 0.0f, 0.5f);
    // A spread that is too narrow would meet the bounds above as well; here r1 = 0 has to reach
    // the full 11.25 degrees. fabs leaves the side open.
    EXPECT_NEAR(std::fabs(std::atan2(left.x, left.z)), kShotPi / 16.0f, 1e-4f);
}

TEST(EnemyRangedWeapon, AShotRequestShorterThanItsRecordIsRefused) {
    EnemyShootData d;
    d.fAccuracy = 0.5f;
    d.auiFilterIds[3] = 7;
    const std::vector<uint8_t> b = ShotBytes(d);
    EnemyShootData out;
    // A marker value: it must still be there after the refused call, so a short record leaves the
    // caller's data untouched.
    out.fAccuracy = -3.0f;
    EXPECT_FALSE(EnemyShootData::FromBytes(b.data(), 119, &out));
    EXPECT_EQ(out.fAccuracy, -3.0f);
    EXPECT_TRUE(EnemyShootData::FromBytes(b.data(), 120, &out));
    EXPECT_EQ(out.fAccuracy, 0.5f);
    EXPECT_EQ(out.auiFilterIds[3], 7u);
    EXPECT_EQ(out.oHit.oHit.uiType, 2u);
    EXPECT_EQ(out.oHit.oHit.hAttacker, kInvalidGameObjHandle);
}

// The gun's shot sound as its holder's body data lists them: the array's elements by index, none
// past its count, without an array or a record, or where the array runs past the record's end.
TEST(EnemyRangedWeapon, TheShotSoundIsAnElementOfTheBodyDatasArrayOrNone) {
    // A record of `size` bytes (its size word first) whose field at 72, where it fits, points
    // `offset` bytes ahead to `count` sounds, written from byte 80 on where they fit.
    const auto record = [](uint32_t size, uint16_t offset, uint16_t count) {
        std::vector<uint8_t> r(size, 0);
        std::memcpy(r.data(), &size, 4);
        // The field is two 16-bit numbers, offset then count, in bytes 72 to 75, so a record of 72
        // bytes ends before it. The offset counts from the field itself: 72 + 8 = 80, where the
        // sounds start.
        if (size >= BaseEnemy::kOffBodyShotSounds + 4) {
            std::memcpy(&r[BaseEnemy::kOffBodyShotSounds], &offset, 2);
            std::memcpy(&r[BaseEnemy::kOffBodyShotSounds + 2], &count, 2);
        }
        for (uint32_t i = 0; 80 + 4 * i + 4 <= size; ++i) {
            const uint32_t crc = 0xA000u + i;
            std::memcpy(&r[80 + 4 * i], &crc, 4);
        }
        return r;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> body;
        uint32_t pick, count, sound;
    };
    // Element 1 lies at bytes 84 to 87. A record of 88 bytes holds it and one of 84 does not, so
    // the latter gives no sound although its count is still reported as 2.
    const Row rows[] = {
        {"first of two", record(88, 8, 2), 0, 2, 0xA000u},
        {"second of two", record(88, 8, 2), 1, 2, 0xA001u},
        {"past the count", record(88, 8, 2), 2, 2, 0xFFFFFFFFu},
        {"no array", record(88, 0, 0), 0, 0, 0xFFFFFFFFu},
        {"array past the record's end", record(84, 8, 2), 1, 2, 0xFFFFFFFFu},
        {"record too short for the field", record(72, 8, 2), 0, 0, 0xFFFFFFFFu},
        {"no record", {}, 0, 0, 0xFFFFFFFFu},
    };
    for (const Row& r : rows) {
        uint32_t count = 99;
        // data() of an empty vector need not be null, so the missing record is passed as an
        // explicit nullptr.
        EXPECT_EQ(BaseEnemy::ShotSoundCRC(r.body.empty() ? nullptr : r.body.data(), r.pick, &count), r.sound) << r.what;
        EXPECT_EQ(count, r.count) << r.what;
    }
}

TEST(EnemyRangedWeaponSandbox, ASalvoShootsOnEntryThenEachIntervalOnePerUpdate) {
    struct Case {
        const char* name;
        float requestInterval, wordInterval;
        uint32_t minGap, maxGap;  // frames between consecutive shots (30 a second)
        size_t minShots, maxShots;
    };
    // A quarter second is 7.5 frames, so gaps come out as 7 or 8, and one second holds shots at 0,
    // 0.25, 0.5 and 0.75. The first row's word of 0.5 would give gaps of 15, which shows that a
    // positive request interval wins over it. 0.01 s is less than a frame, so one shot an update
    // makes about 30.
    const Case rows[] = {
        {"interval 0.25", 0.25f, 0.5f, 7, 8, 4, 4},
        {"interval 0 takes word 9", 0.0f, 0.25f, 7, 8, 4, 4},
        {"interval shorter than a frame: one shot an update", 0.01f, 0.25f, 1, 1, 29, 31},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            RifleRun run("ranged-salvo", c.wordInterval, 1.0f);
            run.Shoot("Hero", 1.0f, c.requestInterval);
            // 45 updates are 1.5 s, past the salvo's one second, so a shot after its end or a
            // second stop report would show in the trace.
            for (int i = 0; i < 45; ++i) run.sb.Step();
            const std::vector<uint32_t> f = run.ShotFrames();
            EXPECT_GE(f.size(), c.minShots) << run.sb.TraceText();
            EXPECT_LE(f.size(), c.maxShots);
            // With an interval shorter than a frame the entry's shot and the first update's share
            // the entry frame; the others come one an update.
            for (size_t i = c.minGap == 1 ? 2 : 1; i < f.size(); ++i) {
                EXPECT_GE(f[i] - f[i - 1], c.minGap) << "shot " << i;
                EXPECT_LE(f[i] - f[i - 1], c.maxGap) << "shot " << i;
            }
            EXPECT_EQ(run.Count("kMsg_StopShooting -> Owner"), 1u);
        });
    }
}

TEST(EnemyRangedWeaponSandbox, WithoutAnyIntervalItShootsEachUpdateAndTheTimerStaysAtZero) {
    test::RunInChildProcess([] {
        RifleRun run("ranged-no-interval", 0.0f, 1.0f);
        // The request's interval is -1 and the weapon's own is 0, so neither can be used. 0.3 s is
        // 9 frames; the timer is read after 5 updates, while the salvo still runs.
        run.Shoot("Hero", 0.3f, -1.0f);
        for (int i = 0; i < 5; ++i) run.sb.Step();
        EXPECT_EQ(run.Get().ShotTimer(), 0.0f);
        for (int i = 0; i < 10; ++i) run.sb.Step();
        const std::vector<uint32_t> f = run.ShotFrames();
        ASSERT_GE(f.size(), 8u) << run.sb.TraceText();
        for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i] - f[i - 1], 1u);
    });
}

TEST(EnemyRangedWeaponSandbox, AStopEndsTheSalvoButKeepsAPendingDrop) {
    test::RunInChildProcess([] {
        RifleRun run("ranged-stop", 0.25f, 1.0f);
        run.Shoot("Hero", 5.0f, 0.25f);
        run.sb.Step();
        // Neither 0 nor 1, so a query left unanswered would be noticed.
        std::vector<uint8_t> q(1, 9);
        run.sb.SendQuery(run.rifle, kMsg_QueryIsShooting, &q);
        EXPECT_EQ(q[0], 1);
        run.sb.Send(run.rifle, kMsg_StopShooting);
        run.sb.Step();
        run.sb.SendQuery(run.rifle, kMsg_QueryIsShooting, &q);
        EXPECT_EQ(q[0], 0);
        run.Shoot("Hero", 5.0f, 0.25f);
        run.sb.Step();
        run.sb.Send(run.rifle, kMsg_DropWeapon);
        run.sb.Send(run.rifle, kMsg_StopShooting);
        // Read before another update, while the drop is still a pending next state. A stop that
        // set a next state of its own would have replaced it.
        EXPECT_EQ(run.Get().GetNextState(), EnemyRangedWeapon::kState_Thrown);
    });
}

TEST(EnemyRangedWeaponSandbox, ARunTimeWeaponRegistersItsPoolAndANamedOneNone) {
    struct Case {
        const char* objectName;
        size_t registers;
    };
    const Case rows[] = {{"0xFFFFFFFF", 1}, {"Rifle", 0}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.objectName);
        test::RunInChildProcess([&] {
            RifleRun run("ranged-pool", 0.25f, 1.0f, c.objectName);
            EXPECT_EQ(run.Count("kMsg_RegisterBulletType"), c.registers) << run.sb.TraceText();
            EXPECT_EQ(run.Count(" x 15"), c.registers);
        });
    }
}

TEST(EnemyRangedWeaponSandbox, TheShotSoundPlaysBelowFortyMetresAndWithoutTarget) {
    struct Case {
        const char* target;
        bool sound;
    };
    // The hero is at z 10 and Far at z 40, the limit itself, which is already silent.
    const Case rows[] = {{"Hero", true}, {"Far", false}, {nullptr, true}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.target != nullptr ? c.target : "none");
        test::RunInChildProcess([&] {
            RifleRun run("ranged-sound", 0.25f, 1.0f);
            const size_t before = run.sb.Calls("APIAudio.PlayCueEx").size() + run.sb.Calls("APIAudio.PlayCue").size();
            // 0.1 s is shorter than the interval, so one shot falls. It is asserted below, or a
            // run without a shot would pass for a silent one.
            run.Shoot(c.target, 0.1f, 0.25f);
            run.sb.Step();
            const size_t after = run.sb.Calls("APIAudio.PlayCueEx").size() + run.sb.Calls("APIAudio.PlayCue").size();
            ASSERT_EQ(run.ShotFrames().size(), 1u) << run.sb.TraceText();
            EXPECT_EQ(after > before, c.sound) << run.sb.TraceText();
        });
    }
}

TEST(EnemyRangedWeaponSandbox, AContactWithAVictimAlreadyHitSwitchesNothingOff) {
    for (bool alreadyHit : {false, true}) {
        SCOPED_TRACE(alreadyHit ? "already hit" : "new victim");
        test::RunInChildProcess([&] {
            RifleRun run("ranged-contact", 0.25f, 1.0f);
            // The victim is entered in the helper ahead of the contact. The other run is the
            // control: the same contact without that entry must send one deactivation, which shows
            // that the message reaches its handler.
            if (alreadyHit) run.Get().mHitHelper.AddHit(run.H("Hero"));
            PhysicPrimCollision_MsgData c;
            c.hOther = run.H("Hero");
            run.sb.Send(run.rifle, 7, ShotBytes(c));
            run.sb.Step();
            EXPECT_EQ(run.Count("kMsg_DeactivateWeaponCol -> "), alreadyHit ? 0u : 1u) << run.sb.TraceText();
        });
    }
}
