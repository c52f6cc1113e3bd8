// The gun of the shooting enemies: an EnemyBaseWeapon with a third state, Shoot, in which it
// fires bullets from the bullet manager's pools at a target for a given time. The owner starts a
// salvo with kMsg_EnemyShoot (an EnemyShootData); the first shot leaves at once, then one every
// shot interval (at most one per update), each aimed at the target (or its bone) with a spread
// that shrinks with the request's accuracy, or a sure miss of 5 to 10 degrees at an accuracy of
// 0 or less. The owner hears kMsg_StopShooting when the shooting time is over. A weapon made at
// run time (no name) registers its bullet type with a pool of 3 x (word 10 / word 9 + 1) and
// leaves it again when it goes. Writes channel weapon: "F<frame> <name> shoot dur <d> interval
// <i> accuracy <a>", "shot <bullet> dir x y z aim x y z" (aim: before the spread), "stop".
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyBaseWeapon.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/HitDamageDataAoE.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// The words of the weapon's parameter record only the ranged weapon reads (bounds-checked;
// non-finite floats read as 0).
struct EnemyRangedParams {
    static constexpr uint32_t kOffInterval = 0x24, kOffPoolTime = 0x28, kOffShootBone = 0x2C, kOffBulletType = 0x30,
                              kOffMuzzleFX = 0x34, kOffLoopCue = 0x38, kOffLoopCue2 = 0x3C, kOffLoopBone = 0x40,
                              kOffMuzzleOffset = 0x48, kOffFlashBone = 0x54, kOffImpactCue = 0x60;
    float fShotInterval = 0.0f;  // word 9
    float fPoolTime = 0.0f;      // word 10
    uint32_t uiShootBoneCRC = 255;
    uint32_t uiBulletType = 0xFFFFFFFFu;
    uint32_t uiMuzzleFXCRC = 0xFFFFFFFFu;
    uint32_t uiLoopCueCRC = 0xFFFFFFFFu, uiLoopCue2CRC = 0xFFFFFFFFu, uiLoopBoneCRC = 0xFFFFFFFFu;
    float afMuzzleOffset[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiFlashBoneCRC = 0xFFFFFFFFu;
    uint32_t uiImpactCueCRC = 0xFFFFFFFFu;
    static EnemyRangedParams Read(const void* block);
};

class EnemyRangedWeapon : public EnemyBaseWeapon {
public:
    enum RangedStates : uint32_t { kState_Shoot = 2, kRangedStateCount = 3 };
    static constexpr uint32_t kDefaultShootBoneCRC = 0xBDA7A862u;
    static constexpr uint8_t kRanged_Initialised = 0x01, kRanged_PostInitDone = 0x02;
    static constexpr float kSoundDistanceSq = 1600.0f;
    static constexpr float kPi = 3.14159265f;
    static constexpr float kDegToRad = 0.017453292f;

    explicit EnemyRangedWeapon(void* paramBlock);
    ~EnemyRangedWeapon() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Fires one bullet; its handle (-1 when the type has no pool: the shot still goes out).
    GameObjHandle Shoot();
    void HandlePhysPrimCol(const void* data);

    void EnterShoot(uint32_t from);
    void UpdateShoot(float dt);
    void ExitShoot(uint32_t) {}

    // The bullets a run-time weapon asks for: 3 x (q + 1), q = poolTime / interval truncated;
    // an interval of 0 or less, or a quotient that is not finite, gives q = 0 (3 bullets).
    static uint32_t PoolSize(float poolTime, float interval);
    // The spread of one shot: `aim` and the bone's `right` turned about `up` by a yaw in
    // ±(1 - a)·π/8 and then about the turned right axis by a pitch in ±(1 - a)·π/16, r1 and r2
    // (0..1) placing them; an accuracy of 0 or less turns by a miss angle instead (MissDir).
    static BXVector3 SpreadDir(const BXVector3& aim, const BXVector3& right, const BXVector3& up, float accuracy, float r1,
                               float r2);
    // The sure miss: 5 + 5·r degrees (negated when `negate`) about the world Y, then X axis.
    static BXVector3 MissDir(const BXVector3& aim, float r, bool negate);

    const EnemyRangedParams& RangedParams() const { return mRanged; }
    float ShotInterval() const { return mfShotInterval; }
    float ShotTimer() const { return mfShotTimer; }
    uint32_t ShotCount() const { return muiShotCount; }

    EnemyRangedParams mRanged;
    GameObjHandle mhShootTarget = kInvalidGameObjHandle;
    uint32_t muiShootTargetBone = 255;
    float mfAccuracy = 0.0f;
    uint8_t mbWarnTarget = 0;
    float mfShootDuration = 0.0f;
    float mfShotInterval = 0.0f;
    HitDamageDataAoE mShotHit;
    uint32_t mauiShotExtra[4] = {0, 0, 0, 0};  // hit filter ids handed to every bullet
    GameObjHandle mhMuzzleFX = kInvalidGameObjHandle;
    uint32_t muiShootBone = 255;
    float mfShootTimer = 0.0f, mfShotTimer = 0.0f;
    uint8_t mucRangedFlags = 0;
    uint32_t mhLoopSound = 0xFFFFFFFFu;

private:
    void OnShootRequest(const void* data, uint32_t size);
    void SendBulletType(uint32_t message, uint32_t count) const;
    bool Named() const;
    void PostSelf(uint32_t message) const;
    float Rand01() const;
    uint32_t muiShotCount = 0;
    bool mbNamed = false;
};
