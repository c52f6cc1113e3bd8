// The egg the creature mother lays: a SimpleProjectile that tumbles through the air, lands,
// plays its hatching animation while turning toward the player's hero, and then activates a
// copy of its hatch spawner with the mother's zones and the generation she gave it. Each
// collision while landed restarts the landing effect, stopping the previous one first. Writes
// channel projectile: "F<frame> <name> egg landed", "hatch gen <g>". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

// The egg's words after the projectile's block (non-finite floats read as 0).
struct EnemyEggParams {
    static constexpr uint32_t kOffAngularDamping = SimpleProjectileParams::kSize, kOffRestitution = kOffAngularDamping + 4,
                              kOffFriction = kOffAngularDamping + 8, kOffLinearDamping = kOffAngularDamping + 12,
                              kOffLandingFX = kOffAngularDamping + 16, kOffSpawner = kOffAngularDamping + 20,
                              kOffHatchAnim = kOffAngularDamping + 24, kOffMaterialAnim = kOffAngularDamping + 28,
                              kOffMaterial = kOffAngularDamping + 32;
    static constexpr uint32_t kSize = kOffMaterial + 4;
    float fAngularDamping = 0.0f, fRestitution = 0.0f, fFriction = 0.0f, fLinearDamping = 0.0f;
    uint32_t uiLandingFXCRC = 0xFFFFFFFFu, uiSpawnerCRC = 0xFFFFFFFFu, uiHatchAnimCRC = 0xFFFFFFFFu;
    uint32_t uiMaterialAnimCRC = 0xFFFFFFFFu, uiMaterialCRC = 0xFFFFFFFFu;
    static EnemyEggParams Read(const void* block);
};

class EnemyEgg : public SimpleProjectile {
public:
    static constexpr uint32_t kStateCount = 5;
    static constexpr uint32_t kHatchNodeCRC = 0x8A289DE7u;
    static constexpr uint32_t kAnimCueType = 23, kSpawnerObjectType = 257;
    static constexpr float kGravity = -15.0f;
    static constexpr uint8_t kFlag_ReadyToHatch = 0x04;

    explicit EnemyEgg(void* paramData);
    ~EnemyEgg() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Reset() override;
    void EnterDelayBeforeEffect(uint32_t previous) override;
    void UpdateDelayBeforeEffect(float dt) override;
    void EnterShotImp() override;
    void KillProjectile() override;
    void ManageCollisionCommon(GameObjHandle object, const BUVector3* direction) override;

    // The launch spin of three draws in [0, 32767]: (2 r1, 1 + r2, 1 + r3) with r = draw / 32767.
    static BUVector3 LaunchSpin(uint32_t a, uint32_t b, uint32_t c);
    // The 20-byte activation record: requester and target -1, the zones, the generation, mode 0.
    static void ActivationRecord(uint32_t patrolZone, uint32_t combatZone, uint8_t generation, uint8_t (&out)[20]);

    const EnemyEggParams& EggParams() const { return mEggParams; }
    uint8_t Generation() const { return mucGeneration; }
    GameObjHandle HatchSpawner() const { return mhHatchSpawner; }
    uint32_t LandingFXStarted() const { return muiLandingFXStarted; }

private:
    void StopLandingFX();
    void StopFlightFX();

    EnemyEggParams mEggParams;
    AnimTreeHelper mAnimTree;
    MoveHelper mMove;
    FXResultSlot mLandingFX;
    GameObjHandle mhHatchSpawner = kInvalidGameObjHandle;
    uint32_t muiPatrolZoneCRC = 0xFFFFFFFFu, muiCombatZoneCRC = 0xFFFFFFFFu;
    uint8_t mucGeneration = 0;
    uint8_t mucEggFlags = 0;
    uint32_t muiLandingFXStarted = 0;  // landing effects started over the egg's life
};
