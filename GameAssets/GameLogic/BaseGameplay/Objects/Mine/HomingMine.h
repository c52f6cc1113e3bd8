// A hovering mine: it spots the hero (or an AI character), tracks him for fHomingDelay with its
// detection laser (a copy of the laser weapon 0x5E38B645, driven by the weapon messages and
// turning red over that time), then flies at him with a speed that ramps up to fHomingMaxSpeed
// over fHomingAccelTime and bursts on contact. A decoy double, or the hero while his main
// ability is active, gets a plain hit instead and the mine flies straight on. A mine without a
// physics body carries itself along its velocity and takes reaching its target's bone as the
// contact. Writes channel mine: "state", "target", "laser <laser> red in <s>", "homing speed
// <v>" (every 0.5 s of homing), "plain hit <object>", "explode".
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

class HomingMine : public BaseMine {
public:
    enum State_e : uint32_t { kState_Idle, kState_TargetDetected, kState_Homing, kStateCount };
    static constexpr uint32_t kOffMineDesign = 12;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu, kAnimNode = 0x8A289DE7u;
    static constexpr uint32_t kAnimIdle = 0x891CD5DFu, kAnimAlert = 0xB365ACC4u;
    static constexpr uint32_t kLaserCRC = 0x5E38B645u, kLaserBoneCRC = 0x52C9373Bu, kAttachBoneCRC = 0x3094B506u;
    static constexpr uint32_t kMaterial = 0x6430F602u, kAlertMaterial = 0x4C3FD6C8u;
    static constexpr uint32_t kTimerId = 0;
    static constexpr float kSpeedLogInterval = 0.5f;
    // Without a body: the distance from the target's bone that counts as touching it.
    static constexpr float kReachDistance = 0.9f;

    explicit HomingMine(void* paramBlock);
    ~HomingMine() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void InitPhysic() override;
    void Explode() override;
    void Reset() override;
    void HandleWebShotHit() override;
    void HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact) override;

    void UpdateDetectionLaser(float dt, const BUVector3& point);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void EnterTargetDetected(uint32_t previous);
    void PostUpdateTargetDetected(float dt);
    void ExitTargetDetected(uint32_t next);
    void EnterHoming(uint32_t previous);
    void UpdateHoming(float dt);

    float HomingSpeed() const { return mfHomingSpeed; }
    float HomingTime() const { return mfHomingTime; }
    bool TargetLost() const { return mucTargetLost != 0; }
    GameObjHandle Laser() const { return mhLaser; }
    // The idle sound's speed variable: the speed in percent of the top speed, 0 without one.
    static float SpeedPercent(float speed, float maxSpeed);

protected:
    const char* StateName(uint32_t state) const override;

private:
    void SendLaser(uint32_t message, const void* data);
    void SetVelocity(const BUVector3& velocity, float dt);
    void ContactWith(GameObjHandle other);
    bool HasBody() const;

    ResourceHandle mhIdleAnim = 0xFFFFFFFFu, mhAlertAnim = 0xFFFFFFFFu;
    uint32_t mhIdleSound = 0xFFFFFFFFu, mhHomingSound = 0xFFFFFFFFu;
    AnimTreeHelper mTree;
    BUVector3 mvSpawnUp{0.0f, 0.0f, 0.0f}, mvSpawnAt{0.0f, 0.0f, 0.0f}, mvSpawnPos{0.0f, 0.0f, 0.0f};
    float mfHomingTime = 0.0f;
    float mfHomingSpeed = 0.0f;
    float mfNextSpeedLog = 0.0f;
    GameObjHandle mhLaser = kInvalidGameObjHandle;
    GameObjHandle mhDetectionFX = kInvalidGameObjHandle;
    uint32_t muiTimer = 0;
    uint32_t muiLaserBone = kNoBone;
    MoveHelper mLook;
    uint8_t mucTargetLost = 0;
};
