// A sentry turret that sweeps its aim point along a patrol spline while three rotating detection
// lasers (Laser copies it drives itself) show its view cone; when the controlled hero is inside
// the cone and in sight it warms up (the cone narrows, the last laser turns red) and then fires
// its weapons at him while turning after him. Shielded while scanning and warming up; the
// hero's hits hurt it while it fires, until it explodes; a web shot blinds it in a cocoon.
// After the hero's smooth pause it goes to LostHero at once (as the tracking stand does).
// Writes "F<frame> <stand> state <a> -> <b>", "<stand> cone <degrees>" (once a second while
// the cone narrows), "<stand> blind <s>", "<stand> damage <d> left <n>" and "<stand> explode" on
// channel turret.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/SentryParts.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"

class PatrolStand : public BaseStand {
public:
    enum PatrolState_e : uint32_t {
        kState_PopIn = 2, kState_PopOut, kState_Scanning, kState_PreActive, kState_LostHero, kState_HeroSmoothPaused,
        kState_WebBlind, kState_WebBlindIn, kState_WebBlindLoop, kState_WebBlindOut, kState_Dead, kPatrolStateCount
    };
    // PatrolStandParams.
    static constexpr uint32_t kOffDeathActions = 0x0C, kOffWebBlindActions = 0x10, kOffPatrolData = 0x14;
    static constexpr uint32_t kOffTurnCue = 0x18, kOffPatrolSpline = 0x1C, kOffPatrolSpeed = 0x20, kOffExplosionFX = 0x24;
    static constexpr uint32_t kOffScanStartActions = 0x30, kOffScanEndActions = 0x34, kOffDetectionAngle = 0x38;
    static constexpr uint32_t kOffTiltCue = 0x3C, kOffDetectionLaser = 0x40, kOffWebBlindCue = 0x44;
    static constexpr uint32_t kOffWebBlindOutCue = 0x48, kOffScanFX = 0x4C, kOffScanCue = 0x50;
    static constexpr uint32_t kParamsSize = 0x54;
    // PatrolStandData.
    static constexpr uint32_t kDataYawBone = 0x0C, kDataPitchBone = 0x10, kDataFirePitchSpeed = 0x18;
    static constexpr uint32_t kDataFireYawSpeed = 0x1C, kDataHitPoints = 0x20, kDataMaxBlind = 0x24, kDataStandData = 0x28;
    static constexpr uint32_t kDataScanPitchSpeed = 0x2C, kDataScanYawSpeed = 0x30, kDataLostCue = 0x50;
    static constexpr uint32_t kDataCocoonBoneA = 0x5C, kDataCocoonBoneB = 0x60, kDataShieldOff = 0x64;
    static constexpr uint32_t kDataShieldLoop = 0x68, kDataShieldMaterial = 0x6C, kDataShieldOn = 0x70, kDataBeepCue = 0x74;
    static constexpr uint32_t kDataSize = 0x78;
    // StandData adds the warm-up time.
    static constexpr uint32_t kOffWarmUpTime = 0x10;
    static constexpr uint32_t kLaserCount = 3;
    static constexpr float kLostHeroTime = 3.0f, kBeepInterval = 1.0f, kBlindStep = 0.5f;
    static constexpr uint32_t kStrongWebTag = 75;
    static constexpr int32_t kOptimisedSkip = 10;

    explicit PatrolStand(void* paramData);
    ~PatrolStand() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void InitAnims() override;
    void InitMatAnims() override;
    void Reset() override;
    void EnterActiveImp(uint32_t previous) override;
    void UpdateActiveImp(float dt) override;
    void ExitActiveImp(uint32_t next) override;
    void UpdateMovement(float dt) override;
    void HandleAnimEnd(AnimCueEnd_MsgData* message) override;
    void HandleAutoDeactivation(bool active) override;
    const char* StateName(uint32_t state) const override;

    // A hit into a fresh result (kind 2, taken when it counted).
    void HandleHit(const HitData& hit, HitDataResult& result);
    void UpdateTargetSplinePos(float dt);
    void UpdateDetectionLaser(float dt);
    bool CheckActivation();
    void ActivateShield(bool on);
    void Explode();

    uint32_t HitPoints() const { return muiHitPoints; }
    float BlindTime() const { return mfBlindTime; }
    float SplinePos() const { return mfSplinePos; }
    float WaitTimer() const { return mfWaitTimer; }
    float ConeAngle() const { return mfConeAngle; }
    bool ShieldOn() const { return (mucPatrolFlags & kFlag_Shield) != 0; }
    GameObjHandle DetectionLaser(uint32_t i) const { return i < kLaserCount ? mahDetectionLasers[i] : kInvalidGameObjHandle; }

private:
    static constexpr uint8_t kFlag_Dead = 1, kFlag_Glow = 2, kFlag_Circular = 4, kFlag_PoppedOut = 8, kFlag_Shield = 16;

    void EnterPopIn(uint32_t previous);
    void EnterPopOut(uint32_t previous);
    void EnterScanning(uint32_t previous);
    void UpdateScanning(float dt);
    void ExitScanning(uint32_t next);
    void EnterPreActive(uint32_t previous);
    void UpdatePreActive(float dt);
    void ExitPreActive(uint32_t next);
    void EnterLostHero(uint32_t previous);
    void UpdateLostHero(float dt);
    void UpdateHeroSmoothPaused(float dt);
    void EnterWebBlind(uint32_t previous);
    void PreUpdateWebBlind(float dt);
    void ExitWebBlind(uint32_t next);
    void EnterWebBlindIn(uint32_t previous);
    void UpdateWebBlindIn(float dt);
    void EnterWebBlindLoop(uint32_t previous);
    void UpdateWebBlindLoop(float dt);
    void EnterWebBlindOut(uint32_t previous);
    void EnterDead(uint32_t previous);

    void InitTargetSplineData();
    void InitDetectionLaserData();
    void SetNextWaitNode(uint32_t node);
    void CheckNextWaitNode();
    void ActivateDetectionLasers(bool on, uint32_t except);
    void ActivateLaserOptimisation(bool on);
    void PlayGlow(bool on);
    // An animation of the table; one that cannot play ends at once.
    void PlayStandAnim(uint32_t index, uint32_t mode);
    void AnimEnded(uint32_t index);
    bool InWebBlind() const;
    float WarmUpTime() const;
    void LogCone(float dt, bool force);

    trigger::Block mPatrolData{nullptr};
    trigger::Block mVisualData{nullptr};
    int32_t maiGlowMaterial[2] = {-1, -1};
    uint32_t mauiGlowAnim[4] = {sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone};
    int32_t miShieldMaterial = -1;
    uint32_t mhShieldOff = sentry::kNone, mhShieldLoop = sentry::kNone, mhShieldOn = sentry::kNone;
    uint32_t mhOriginalGeometry = sentry::kNone;
    uint32_t mhTurnSound = sentry::kNone, mhTiltSound = sentry::kNone, mhScanSound = sentry::kNone, mhWebBlindSound = sentry::kNone;
    GameObjHandle mhScanFX = kInvalidGameObjHandle;
    BUVector3 mvTargetPoint{0.0f, 0.0f, 0.0f}, mvAimPoint{0.0f, 0.0f, 0.0f}, mvLaserOrigin{0.0f, 0.0f, 0.0f};
    uint32_t muiYawBone = sentry::kNoBone, muiPitchBone = sentry::kNoBone;
    GameObjHandle mahDetectionLasers[kLaserCount] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    bool mabLaserOn[kLaserCount] = {false, false, false};
    float mafLaserPhase[kLaserCount] = {0.0f, 0.0f, 0.0f};
    uint32_t muiHitPoints = 0;
    float mfYawSpeed = 0.0f, mfPitchSpeed = 0.0f;
    sentry::WebCocoon mCocoon;
    float mfBlindTime = 0.0f;
    TargetingModule mTargeting;
    GameObjHandle mhSpline = kInvalidGameObjHandle;
    BUVector3 mvSplinePoint{0.0f, 0.0f, 0.0f};
    float mfSplinePos = 0.0f, mfSplineDir = 1.0f, mfSplineSpeed = 0.0f, mfWaitTimer = 0.0f;
    uint32_t muiNextWaitNode = 0, muiNodeCount = 0;
    float mfNextNodeWait = 0.0f, mfNextNodePos = 0.0f;
    float mfWarmUpTimer = 0.0f, mfConeAngle = 0.0f, mfConeShrink = 0.0f;
    float mfBeepTimer = 0.0f, mfConeLogClock = 0.0f;
    uint8_t mucPatrolFlags = 0;
    uint32_t mauiHeroBones[2] = {sentry::kNoBone, sentry::kNoBone};
    bool mbHeroBonesTaken = false;
    uint32_t mauiAnims[5] = {sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone};
};
