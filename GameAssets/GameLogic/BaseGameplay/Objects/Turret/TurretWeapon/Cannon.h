// The bullet weapon: during Attack it fires pooled bullets (BulletManager) at its target while
// the target lies within 45 degrees of the barrel, first after fFirstShotDelay then every
// fShotInterval, and may spray off-target bullets every 0.15 s in between. Shots are taken in the
// message pass (self-posted). Writes "F<frame> <weapon> shot on <target>|shot off" on channel
// turret.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"

struct SimpleProjectileData;

// The cannon's parameter block after the base's two durations.
struct CannonParams {
    static constexpr uint32_t kOffHitDefinition = 0x18, kOffBulletType = 0x1C, kOffShotInterval = 0x20;
    static constexpr uint32_t kOffAttackFX = 0x24, kOffOffTargetShots = 0x28, kOffFirstShotDelay = 0x2C;
    static constexpr uint32_t kOffMuzzleFX = 0x30, kOffOffTargetBulletType = 0x34;
    uint32_t uiHitDefinitionCRC = 0xFFFFFFFFu;
    uint32_t uiBulletType = 0xFFFFFFFFu;
    float fShotInterval = 0.0f;
    uint32_t uiAttackFXCRC = 0xFFFFFFFFu;
    bool bOffTargetShots = false;
    float fFirstShotDelay = 0.0f;
    uint32_t uiMuzzleFXCRC = 0xFFFFFFFFu;
    uint32_t uiOffTargetBulletType = 0xFFFFFFFFu;
    static CannonParams Read(const void* block);
};

class Cannon : public BaseCannon {
public:
    static constexpr float kOffTargetInterval = 0.15f;
    static constexpr uint32_t kAimedPool = 5, kOffTargetPool = 20;
    static constexpr float kSprayOffset = 0.1f;

    explicit Cannon(void* paramData);
    ~Cannon() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void StartAttack() override;
    void StopAttack() override;
    void UpdateWeapon(float dt) override;

    // Posts kMsg_CannonShotOnTarget when the target lies in the cone; false otherwise (and
    // always without a target).
    bool CheckShotOnTarget();
    void ShotOnTarget();
    void ShotOffTarget();
    const CannonParams& Params() const { return mCannonParams; }
    float ShotTimer() const { return mfShotTimer; }
    float OffTargetTimer() const { return mfOffTargetTimer; }

private:
    // The launch record of a shot: the hit from the definition, the area fields in the user
    // words.
    void FillLaunch(SimpleProjectileData& data, bool aimed) const;
    void SendBulletType(uint32_t message, uint32_t type, uint32_t count);

    CannonParams mCannonParams;
    HitDefinition mHitDefinition;
    float mfOffTargetTimer = 0.0f;
    float mfShotTimer = 0.0f;
    GameObjHandle mhAttackFX = kInvalidGameObjHandle;
};
