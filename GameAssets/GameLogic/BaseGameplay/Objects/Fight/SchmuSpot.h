// A puddle of goo on the ground. An active spot that the player has had on screen for 0.75 s
// traps a hero who walks over it (flat distance below its radius, less than 0.1 above it): a
// copy of the cocoon object wraps the hero, the hero is held under the spot's external control
// and loses health over time, and mashing a button frees it. A reusable spot is active again
// 3 s after the trap; a one-shot spot dies. A fight's boss may also throw copies at targets,
// start a trap, call spots back, absorb or remove them. Its tuning block is the parameter block
// of its geometry (description CRC 0x46229B3C); a spot without one kills itself.
// Writes `fight` lines "F<n> <spot> state <a> -> <b>", "F<n> <spot> radius <r>" and
// "F<n> <spot> mash total <t>". Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class SchmuSpot : public BaseLogic {
public:
    // The level block.
    static constexpr uint32_t kOffActivateActions = 0x0C, kOffResetActions = 0x10, kOffTrapActions = 0x14;
    static constexpr uint32_t kOffLaunchActions = 0x18, kOffLandActions = 0x1C, kOffRadius = 0x20;
    static constexpr uint32_t kOffFreeActions = 0x24, kOffRecallActions = 0x28, kOffTrapFx = 0x2C;
    static constexpr uint32_t kOffFreeFx = 0x30, kOffDoT = 0x34, kOffMashMin = 0x38, kOffMashMax = 0x3C;
    static constexpr uint32_t kOffSlowRate = 0x40, kOffFastRate = 0x44, kOffDecay = 0x48, kOffSlowGain = 0x4C;
    static constexpr uint32_t kOffFastGain = 0x50, kOffOneShot = 0x54;
    // The tuning block on the geometry: animation CRCs and the cocoon's name.
    static constexpr uint32_t kTuningType = 0x46229B3Cu;
    enum Anim_e : uint32_t {
        kAnim_CocoonWrap,
        kAnim_CocoonWrapByOwner,
        kAnim_CocoonStruggle,
        kAnim_CocoonRelease,
        kAnim_HeroCaught,
        kAnim_HeroCaughtByOwner,
        kAnim_HeroStruggle,
        kAnim_HeroBreakFree,
        kAnim_Flying,
        kAnim_Landing,
        kAnim_Idle,
        kAnim_Recalled,
        kAnim_RecalledLoop,
        kAnim_Trapping,
        kAnim_HeroFastStruggle,
        kAnim_CocoonFastStruggle,
        kAnim_Absorbed,
        kAnimCount
    };
    static constexpr uint32_t kOffCocoonName = 0x54;

    enum State_e : uint32_t {
        kState_Cooldown = 0,
        kState_Flying = 1,
        kState_Active = 2,
        kState_VKTrapped = 3,
        kState_Recalled = 4,
        kState_DXSucked = 5,
        kStateCount = 6
    };
    enum Flag_e : uint8_t {
        kFlag_Reusable = 0x01,
        kFlag_Freed = 0x02,
        kFlag_MashingActive = 0x04,
        kFlag_Landed = 0x08,
        kFlag_LowThreshold = 0x10
    };
    static constexpr float kViewTime = 0.75f;
    static constexpr float kCooldownTime = 3.0f;
    static constexpr float kMaxHeight = 0.1f;
    static constexpr float kThreshold = 1500.0f;
    static constexpr float kLowThreshold = 1.0f;
    static constexpr float kMaxLaunchSpeed = 20.0f;
    static constexpr uint32_t kMashInput = 42;
    static constexpr uint32_t kGroundMask = 0x02004001u;
    static constexpr uint32_t kOwnerAIType = 18;
    static constexpr uint32_t kOwnerGroup = 14;
    static constexpr uint32_t kSpotNode = 0x8A289DE7u;

    explicit SchmuSpot(void* paramData);
    ~SchmuSpot() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The speed of a recall covering `distance` in `time` seconds: 0 for a time of at most
    // 1e-6 (or one that is not a number), so that no infinite speed is stored.
    static float RecallSpeed(float distance, float time);
    // The launch velocity from `from` to `to` under `gravity`: the first of the speeds 2 to 20
    // for which a ballistic flight exists, else straight at the target at speed 20.
    static BXVector3 LaunchVelocity(const BXVector3& from, const BXVector3& to, const BXVector3& gravity);

    float Radius() const { return mfRadius; }
    float MashTotal() const { return mfMashTotal; }
    uint8_t Flags() const { return mucFlags; }
    GameObjHandle Cocoon() const { return mhCocoon; }
    float RecallSpeedStored() const { return mfSpeed; }

private:
    void EnterCooldown(uint32_t previous);
    void UpdateCooldown(float dt);
    void EnterFlying(uint32_t previous);
    void UpdateFlying(float dt);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void EnterVKTrapped(uint32_t previous);
    void UpdateVKTrapped(float dt);
    void ExitVKTrapped(uint32_t next);
    void EnterRecalled(uint32_t previous);
    void UpdateRecalled(float dt);
    void EnterDXSucked(uint32_t previous);

    void GetDravex();
    void UpdateVKDetection();
    void UpdateDXDetection();
    void StartGameplay(bool fromOwner);
    void HandleRedirectionMessage(const void* data, uint32_t size);
    void HeroAnimEnded(uint32_t animation);
    void Kill();
    void Reset();

    void LogState(uint32_t previous, uint32_t next) const;
    void SetRadius(float radius);
    void PlaySelf(uint32_t anim, uint32_t flags);
    void PlayCocoon(uint32_t anim, uint32_t flags);
    void PlayHero(uint32_t anim, uint32_t transition, float blend);
    void ExternalControl(bool on);
    void HidePrompt();
    void KillCocoon();
    void StopTrapFx();
    void SendList(uint32_t offset) const;
    bool HeroOver(GameObjHandle who) const;
    uint32_t Anim(uint32_t index) const { return index < kAnimCount ? mauiAnims[index] : 0xFFFFFFFFu; }

    breakables::BlockView mTuning;
    uint32_t mauiAnims[kAnimCount];
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhHero = kInvalidGameObjHandle;
    GameObjHandle mhTrapFx = kInvalidGameObjHandle;
    ButtonMashingHelper mMashing;
    uint8_t maucHeroCue[48] = {};
    AnimTreeHelper mTree;
    BXVector3 mvPos;
    BXVector3 mvTarget;
    BXVector3 mvDirection;
    float mfMashTotal = 0.0f;
    float mfTimer = 0.0f;
    float mfSpeed = 0.0f;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    float mfHeroMass = 0.0f;
    GameObjHandle mhLandingTarget = kInvalidGameObjHandle;
    GameObjHandle mhCocoon = kInvalidGameObjHandle;
    uint32_t muiStartState = 0xFFFF;
    float mfRadius = 0.0f;
    uint8_t mucFlags = 0;
    int32_t miLoggedMash = -1;
};
