// The soldiers' homing rocket (level data and the class registry name it SoldierSIEGERocket). A
// template or pooled copy launched with kMsg_LaunchProjectile and a SimpleProjectileData: it
// leaves its parent, flies a straight Trigger leg of fTriggerTime, then homes on its target with
// a speed that grows with the distance, and explodes on contact, on its timer or on request with
// an area hit falling off from the launch's damage to its maximum. A hero using his main ability
// is passed, a decoy gets a plain hit; a target that reports evasion makes one rocket at a time
// miss, or (in-front permission) burst out of view ahead of it. A rocket without a physics body
// carries itself along its velocity and takes reaching its target's bone as the contact.
// Writes channel rocket: "F<frame> <rocket> trigger|attack", "speed <v>" (every 0.5 s),
// "evade miss|infront", "pass <object>", "decoy hit <object>", "explode at <x> <y> <z>"; and
// channel projectile: "launch by <shooter> target <target> at x y z", "hit <object> at x y z" or
// "wall at x y z" for the contact that sets it off, "end" as it explodes.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

struct AoePreHitQueryData;
struct PhysicPrimCollision_MsgData;
struct PhysicPrimCollisionWithEnv_MsgData;

// The level parameter block, read through bounds checks (non-finite floats as 0).
struct SoldierRocketParams {
    static constexpr uint32_t kOffExplosionFX = 12, kOffFlightCue = 16, kOffLaunchCue = 20, kOffTriggerTime = 24;
    static constexpr uint32_t kOffWebStrikeSpeedFactor = 32, kOffTrailFX = 36, kOffSensorPrim = 40, kOffBodyPrim = 44;
    static constexpr uint32_t kOffSpeed = 48, kOffExplosionCue = 52, kOffUseMissileHUD = 64, kSize = 68;
    // uiExplosionFX and uiTrailFX: the self-relative offsets of FX sub-blocks, each with the
    // emitter CRC at 12 and the bone name CRC at 16.
    static constexpr uint32_t kFXBlockSize = 20;
    uint32_t uiExplosionFXCRC = 0xFFFFFFFFu, uiExplosionBoneCRC = 0xFFFFFFFFu;
    uint32_t uiTrailFXCRC = 0xFFFFFFFFu, uiTrailBoneCRC = 0xFFFFFFFFu;
    uint32_t uiFlightCueCRC = 0xFFFFFFFFu, uiLaunchCueCRC = 0xFFFFFFFFu, uiExplosionCueCRC = 0xFFFFFFFFu;
    float fTriggerTime = 0.0f, fWebStrikeSpeedFactor = 0.0f, fSpeed = 0.0f;
    uint32_t uiSensorPrimCRC = 0xFFFFFFFFu, uiBodyPrimCRC = 0xFFFFFFFFu;
    bool bUseMissileHUD = false;
    static SoldierRocketParams Read(const void* block);
};

class SoldierQUELMRocket : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Inactive, kState_Trigger, kState_Attack, kStateCount };
    static constexpr uint8_t kFlag_Exploded = 0x01, kFlag_MissMode = 0x02, kFlag_InFrontRun = 0x04;
    static constexpr uint8_t kFlag_InFrontPermitted = 0x08, kFlag_Pooled = 0x10, kFlag_NoTarget = 0x40;
    static constexpr uint8_t kFlag_BodyPaused = 0x80;
    static constexpr uint32_t kGroupId = 43;
    // The cap of the evasion boost.
    static constexpr float fWebSwingMaxSpeed = 12.0f;
    static constexpr float kMaxSpeed = 140.0f;
    static constexpr float kLogInterval = 0.5f;
    static constexpr float kReachDistance = 0.8f;

    explicit SoldierQUELMRocket(void* paramBlock);
    ~SoldierQUELMRocket() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Reset();
    void Explode();
    void ExplodeVantor(float dt);
    void RemoveActiveRocket();
    // The pre-hit query of its own blast (the Part's AoeHitData is the manager's query record).
    void HandleAoeHit(AoePreHitQueryData* query);
    void EnterInactive(uint32_t previous);
    void EnterTrigger(uint32_t previous);
    void UpdateTrigger(float dt);
    void ExitTrigger(uint32_t next);
    void UpdateAttack(float dt);

    // The speed of one Attack step before the evasion boosts: at least `minSpeed`.
    static float AttackSpeed(float distance, float targetSpeed, float minSpeed);
    // The final speed: the web-strike factor when asked, then the cap.
    static float CappedSpeed(float speed, bool webStriking, float webStrikeFactor);

    const SoldierRocketParams& Params() const { return mParams; }
    uint8_t Flags() const { return mucFlags; }
    float Speed() const { return mfSpeed; }
    float ExplodeTimer() const { return mfExplodeTimer; }
    GameObjHandle Target() const { return mhTarget; }
    const char* Name() const { return mszName; }

    static uint8_t smbCanExplodeInFront;
    static GameObjHandle smbAttackerHandleToBlowUp;

private:
    void Launch(const SimpleProjectileData& data);
    void ObjectContact(GameObjHandle other);
    // The contact that sets it off, at its place: the object hit, or the wall (none).
    void LogContact(GameObjHandle other);
    void EnvContact(const PhysicPrimCollisionWithEnv_MsgData& contact);
    void Retarget(GameObjHandle target, uint32_t bone, bool lose);
    void InFrontSetup(const BUVector3& targetPos, const BUVector3& targetFront);
    // Gives smbCanExplodeInFront back when this rocket holds it (entered miss mode).
    void ReleaseMissPermission();
    void StopTrail();
    void StartExplosionFX();
    void SetVelocity(const BUVector3& velocity, float dt);
    void Frame(BUVector3* side, BUVector3* up, BUVector3* front, BUVector3* pos) const;
    BUVector3 TargetPoint() const;
    void PostSelf(uint32_t message);
    void PostMissileHUD(uint32_t message, GameObjHandle handle);
    uint8_t Ask(GameObjHandle object, uint32_t message) const;
    bool HasBody() const;
    void LogSpeed(float dt);

    SoldierRocketParams mParams;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = 255;
    GameObjHandle mhShooter = kInvalidGameObjHandle;
    HitData mLaunchHit;
    float mafBlast[3] = {0.0f, 0.0f, 0.0f};  // start radius, radius, duration
    uint32_t muiMaxDamage = 0;
    BUVector3 mvAim{0.0f, 0.0f, 0.0f};
    BUVector3 mvExplosionPos{0.0f, 0.0f, 0.0f};
    uint32_t mhFlightSound = 0xFFFFFFFFu;
    float mfTurnFactor = 1.0f;
    float mfBoost = 0.0f;
    float mfInFrontDuration = 0.0f;
    float mfBurstTimer = 0.0f;
    float mfExplodeTimer = 0.0f;
    float mfSpeed = 0.0f;
    float mfSpeedLog = 0.0f;
    FXResultSlot mTrailFX;
    uint8_t mucFlags = 0;
    bool mbHUDRegistered = false;
    bool mbHoldsMissPermission = false;
    bool mbCopy = false;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[48] = "";
};
