// A sentry turret hidden in its housing until the hero comes within its pop range (or an action
// calls it out); it then follows him with a left-right and an up-down bone whose turn speeds
// build up, warms up once he is within its activation range and in sight, and fires its weapons
// for at least the shortest firing time and as long as he stays in range and in sight. It pops
// back in when he leaves the pop range. Unshielded, any hit damages it until it explodes; a web
// shot blinds it in a cocoon. Writes "F<frame> <stand> state <a> -> <b>", "<stand> blind <s>",
// "<stand> damage <d> left <n>" and "<stand> explode" on channel turret.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/SentryParts.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"

class TrackingStand : public BaseStand {
public:
    enum TrackingState_e : uint32_t {
        kState_PopIn = 2, kState_PopOut, kState_WaitingForActivation, kState_PreActive, kState_LostHero,
        kState_HeroSmoothPaused, kState_WebBlind, kState_WebBlindIn, kState_WebBlindLoop, kState_WebBlindOut, kState_Dead,
        kTrackingStateCount
    };
    // TrackingStandParams.
    static constexpr uint32_t kOffDeathActions = 0x0C, kOffWebBlindActions = 0x10, kOffTrackingData = 0x14;
    static constexpr uint32_t kOffTurnCue = 0x18, kOffPopOutCue = 0x1C, kOffWebBlindCue = 0x20, kOffExplosionFX = 0x24;
    static constexpr uint32_t kOffWebBlindOutCue = 0x28, kOffActivationMode = 0x2C;
    static constexpr uint32_t kParamsSize = 0x30;
    // TrackingStandData (block type 0x268D18B9).
    static constexpr uint32_t kDataType = 0x268D18B9u, kStandDataType = 0x66FC3DFEu;
    static constexpr uint32_t kDataYawBone = 0x0C, kDataPitchBone = 0x10, kDataTopPitchSpeed = 0x18, kDataTopYawSpeed = 0x1C;
    static constexpr uint32_t kDataHitPoints = 0x20, kDataMaxBlind = 0x24, kDataStandData = 0x28, kDataPopRange = 0x2C;
    static constexpr uint32_t kDataStartPitchSpeed = 0x30, kDataStartYawSpeed = 0x34, kDataPitchAccel = 0x38;
    static constexpr uint32_t kDataYawAccel = 0x3C, kDataActivationRange = 0x40, kDataShortestFiring = 0x44;
    static constexpr uint32_t kDataShieldOff = 0x48, kDataShieldLoop = 0x4C, kDataShieldMaterial = 0x50;
    static constexpr uint32_t kDataShieldAtReset = 0x54, kDataWarmCue = 0x58, kDataFireCue = 0x5C, kDataReturnCue = 0x60;
    static constexpr uint32_t kDataGlowMaterialA = 0x64, kDataGlowMaterialB = 0x68, kDataGlowOnA = 0x6C, kDataGlowOffA = 0x70;
    static constexpr uint32_t kDataGlowOffB = 0x74, kDataGlowOnB = 0x78, kDataCocoonBoneA = 0x7C, kDataCocoonBoneB = 0x80;
    static constexpr uint32_t kDataShieldOn = 0x84, kDataBeepCue = 0x88;
    static constexpr uint32_t kDataSize = 0x8C;
    static constexpr uint32_t kOffWarmUpTime = 0x10;
    static constexpr float kBeepInterval = 1.0f, kBlindStep = 1.0f;
    static constexpr uint32_t kStrongWebTag = 76;
    static constexpr uint8_t kFlag_Dead = 1, kFlag_Glow = 2, kFlag_Shield = 4, kFlag_EngagedOnce = 8, kFlag_PoppedOut = 16,
                             kFlag_CalledOut = 32;

    explicit TrackingStand(void* paramData);
    ~TrackingStand() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void InitPhysic() override;
    void InitAnims() override;
    void InitMatAnims() override;
    void Reset() override;
    void EnterActiveImp(uint32_t previous) override;
    void UpdateActiveImp(float dt) override;
    void ExitActiveImp(uint32_t next) override;
    void UpdateMovement(float dt) override;
    void HandleAnimEnd(AnimCueEnd_MsgData* message) override;
    const char* StateName(uint32_t state) const override;

    void HandleHit(const HitData& hit, HitDataResult& result);
    void ActivateShield(bool on);
    void Explode();
    // The hero's target bone within `range` of the home position (false without a target).
    bool InRange(float range);
    // In range of the activation range and in sight.
    bool Valid();
    // Pops in (true) when not called out by an action, range-activated and the hero beyond the
    // pop range.
    bool CheckPopIn();

    uint32_t HitPoints() const { return muiHitPoints; }
    float BlindTime() const { return mfBlindTime; }
    float YawSpeed() const { return mfYawSpeed; }
    uint8_t TrackingFlags() const { return mucTrackingFlags; }
    uint32_t TurnSound() const { return mhTurnSound; }

private:
    void UpdateInactive(float dt);
    void EnterPopIn(uint32_t previous);
    void EnterPopOut(uint32_t previous);
    void EnterWaitingForActivation(uint32_t previous);
    void UpdateWaitingForActivation(float dt);
    void EnterPreActive(uint32_t previous);
    void UpdatePreActive(float dt);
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

    void PlayActivationMatAnim(bool on);
    void PlayStandAnim(uint32_t index, uint32_t mode);
    void AnimEnded(uint32_t index);
    void Beep(float dt);
    void SetCollision(bool on);
    float Data(uint32_t offset) const;
    float WarmUpTime() const;

    trigger::Block mTrackingData{nullptr};
    trigger::Block mVisualData{nullptr};
    int32_t maiGlowMaterial[2] = {-1, -1};
    uint32_t mauiGlowAnim[4] = {sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone};  // A on, A off, B off, B on
    int32_t miShieldMaterial = -1;
    uint32_t mhShieldOff = sentry::kNone, mhShieldLoop = sentry::kNone, mhShieldOn = sentry::kNone;
    uint32_t mhOriginalGeometry = sentry::kNone;
    uint32_t mhTurnSound = sentry::kNone, mhPopOutSound = sentry::kNone, mhWebBlindSound = sentry::kNone;
    BUVector3 mvTargetPoint{0.0f, 0.0f, 0.0f}, mvAimPoint{0.0f, 0.0f, 0.0f}, mvHomePosition{0.0f, 0.0f, 0.0f};
    uint32_t muiYawBone = sentry::kNoBone, muiPitchBone = sentry::kNoBone;
    uint32_t muiHitPoints = 0;
    sentry::WebCocoon mCocoon;
    float mfYawSpeed = 0.0f, mfPitchSpeed = 0.0f, mfBlindTime = 0.0f, mfMinActiveTimer = 0.0f, mfBeepTimer = 0.0f;
    TargetingModule mTargeting;
    uint8_t mucTrackingFlags = 0;
    uint32_t mauiAnims[5] = {sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone, sentry::kNone};
    uint32_t muiNextAfterWarmUp = kState_WaitingForActivation;
};
