// The grenade enemies throw: a SimpleProjectile that either flies as a projectile (modes 0 and
// 3) or tumbles as a thrown physics body (modes 1 and 2). A landing or a wall starts its fuse
// (the landing effect plays once); the fuse ends in Exploding, whose mode-1 form sweeps once
// upward for damage before the projectile ends with its explosion effect. Sphere casts warn
// (kind 0) or hurt (kind 1) what they touch; a mode-3 grenade told it has expired fades out over
// 3 s first. While the fuse or the explosion runs, only Inactive and Exploding may be requested.
// Writes channel projectile: "F<frame> <name> fuse", "exploding", "warn <object>". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"

// The grenade's words after the projectile's block (non-finite floats read as 0; a mode outside
// 0-3 reads as 0).
struct EnemyGrenadeParams {
    static constexpr uint32_t kOffTrailFX = SimpleProjectileParams::kSize, kOffAngularDamping = kOffTrailFX + 4,
                              kOffRestitution = kOffTrailFX + 8, kOffFriction = kOffTrailFX + 12, kOffLinearDamping = kOffTrailFX + 16,
                              kOffMode = kOffTrailFX + 20, kOffLandingFX = kOffTrailFX + 24;
    static constexpr uint32_t kSize = kOffLandingFX + 4;
    uint32_t uiTrailFXCRC = 0xFFFFFFFFu;
    float fAngularDamping = 0.0f, fRestitution = 0.0f, fFriction = 0.0f, fLinearDamping = 0.0f;
    uint32_t uiMode = 0;
    uint32_t uiLandingFXCRC = 0xFFFFFFFFu;
    static EnemyGrenadeParams Read(const void* block);
};

class EnemyGrenade : public SimpleProjectile {
public:
    static constexpr uint32_t kState_Exploding = 5, kStateCount = 6;
    enum Mode_e : uint32_t { kMode_Projectile = 0, kMode_Thrown = 1, kMode_ThrownNoSweep = 2, kMode_Fading = 3 };
    static constexpr uint32_t kMsgSphereCastHit = 108;
    static constexpr float kSweepRadius = 1.5f, kSweepHeight = 5.0f, kTickSeconds = 1.0f, kFadeSeconds = 3.0f;
    static constexpr uint8_t kFlag_FadeStarted = 0x02, kFlag_LandingFXPlayed = 0x04;

    explicit EnemyGrenade(void* paramData);
    ~EnemyGrenade() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Reset() override;
    void EnterDelayBeforeEffect(uint32_t previous) override;
    void UpdateDelayBeforeEffect(float dt) override;
    void EnterShotImp() override;
    void KillProjectile() override;
    void DoEffect(GameObjHandle object, const BUVector3* direction) override;
    void InitPhysic() override;
    void ManageCollisionCommon(GameObjHandle object, const BUVector3* direction) override;
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu) override;

    void EnterExploding(uint32_t previous);
    void UpdateExploding(float dt);
    // Whether a request for `requested` is taken while `current` runs (the fuse guard).
    static bool AcceptsState(uint32_t current, uint32_t requested);
    // The hit record of the sweeps and the sphere-cast damage.
    HitData SweepHit() const;

    const EnemyGrenadeParams& GrenadeParams() const { return mGrenadeParams; }
    uint8_t GrenadeFlags() const { return mucGrenadeFlags; }
    float ExplosionTimer() const { return mfExplosionTimer; }
    float NextTick() const { return mfNextTick; }

private:
    void StopGrenadeFX();
    void StopFlightFX();

    EnemyGrenadeParams mGrenadeParams;
    FXResultSlot mGrenadeFX;
    float mfExplosionTimer = 0.0f, mfNextTick = 0.0f, mfThirdTimer = 0.0f;
    uint8_t mucGrenadeFlags = 0;
};
