// The Ostral hero: universe 1's hero, the base hero with two states of its own (85 Evade, exit
// only; 86 MainOffenseHold under Attack) and an evade mode as its main ability. While the mode
// is on, hits, projectiles and enemy contacts are evaded instead of taken: a directional evade
// animation, an evade clone beside the hero (ring A of six), a counter hit on the enemy and
// fake evades; the hero runs faster along its speed curve, leaves trail clones behind (ring C
// of five) and cannot be grabbed. The hypershot web shot spawns shooting clones (ring B of six,
// reward 3). Its combat (custom moves, the main offense hold that sweeps the held objects in
// front of it, the iterative charged hit, its combat messages and events) is VKOstralCombat.cpp.
//
// Lines on "hero": "evade mode on|off", "evaded count <n>", "evade type <t> dir <d> clone
// <name>", "speed factor <c>", "hold area attack", "hold pull <n>". Demo data and scenarios
// start a custom move with kMsg_DemoGhostStrike {move} ("custom node <n> started <0|1>").
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseOstral/PC/OstralRules.h"

class VKOstral : public DemoHeroVK {
public:
    enum StateOstral_e : uint32_t { kState_Evade = 85, kState_MainOffenseHold = 86, kStateOstral_Count = 87 };
    // The evade directions (the four animations of a set), by where the hit comes from along the
    // hero's axes: -Y, +Y, +X (right), -X.
    enum VKOEvadeDir_e : uint32_t { kEvadeDir_Down = 0, kEvadeDir_Up = 1, kEvadeDir_Right = 2, kEvadeDir_Left = 3 };
    // Statics of the evade.
    static constexpr uint32_t skuiVKORegularWebshotRefCount = 15;
    static constexpr uint32_t skuiVKOHypershotWebshotRefCount = 35;
    static constexpr uint32_t skuiNbEnemyEvadeClones = 4;
    static constexpr float skfDisplacementFactor = 0.6f;
    static constexpr float skfMinAtOffset = -0.5f;
    static constexpr float skfMaxAtOffset = 0.0f;
    static constexpr float skfMinRightOffset = -0.25f;
    static constexpr float skfMaxRightOffset = 0.25f;
    static constexpr bool sbEnableMTs = false;
    // Rings, templates and other fixed names.
    static constexpr uint32_t kRingA = 6, kRingB = 6, kRingC = 5;
    static constexpr uint32_t kCloneTemplate = 0x2B5A565Au;
    static constexpr uint32_t kTrailTemplate = 0xAC1CC433u;
    static constexpr uint32_t kDecoyObject = 0xF53D5B77u;
    static constexpr uint32_t kEvadePrimitive = 0x6258C1D7u;
    static constexpr uint32_t kCloneBone = 0xDD302878u;
    static constexpr uint32_t kSpeedCurve = 0x10E0F2B6u;
    static constexpr uint32_t kRegularBullet = 0xBF9B6B00u;
    static constexpr uint32_t kHypershotBullet = 0x14ED27EBu;
    static constexpr uint32_t kHintNode = 0x0DF448E5u;
    static constexpr uint32_t kMotionTrailCRCs[7] = {0x5F1E2B01u, 0x5F1E2B02u, 0x5F1E2B03u, 0x5F1E2B04u,
                                                     0x5F1E2B05u, 0x5F1E2B06u, 0x5F1E2B07u};
    static constexpr uint32_t kCamPropertyPriority = 23;
    static constexpr float kCamPropertyFov = 1.309f;
    static constexpr float kCamPropertyFade = 0.33f;
    static constexpr float kEvadeMaterialTime = 0.5f;
    static constexpr float kFakeEvadeStep = 0.1f;
    static constexpr uint32_t kRewardHypershotClones = 3;
    static constexpr uint32_t kRewardEvadeMode = 34;
    static constexpr uint32_t kRewardStrongCounter = 35;
    // The hero block's own fields.
    static constexpr uint32_t kParam_EnemyEvadeCooldown = 0x300;
    static constexpr uint32_t kParam_CloneCooldown = 0x304;
    static constexpr uint32_t kParam_FakeEvadePeriod = 0x308;
    static constexpr uint32_t kParam_StartFx = 0x30C;
    static constexpr uint32_t kParam_ModeFx = 0x310;
    static constexpr uint32_t kParam_EndFx = 0x314;
    static constexpr uint32_t kParam_ChargedFx = 0x318;
    static constexpr uint32_t kParam_CooldownFx = 0x31C;
    static constexpr uint32_t kParam_TrailArray = 0x320;
    static constexpr uint32_t kParam_TrailDefault = 0x324;
    static constexpr uint32_t kParam_EvadeSide = 0x334;
    static constexpr uint32_t kParam_SpeedMax = 0x338;  // the curve's end when the level has no curve
    static constexpr uint32_t kParam_SpeedRamp = 0x33C;
    static constexpr uint32_t kParamOstralEnd = 0x340;

    explicit VKOstral(void* paramData);
    ~VKOstral() override;
    void Init() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;
    void WebShotEnded(uint32_t context) override;
    float GetWebshotAnimSpeedMultiplier() override;
    void UpdateGroundVelocityFromInput(float minSpeed, float maxSpeed) override;
    void UpdateGroundStraffVelocityFromInput(float minSpeed, float maxSpeed) override;
    void RegisterHero() override;
    void Activate(RespawnInfo* respawn) override;
    void Deactivate() override;
    void EnterSpecialAttack(uint32_t) override {}
    void UpdateSpecialAttack(float) override {}
    void ExitSpecialAttack(uint32_t) override {}
    void TriggerIterativeChargedAttackHit() override;
    void InitCamera() override;
    void InitPhysic() override;
    bool IsWebShotAllowedState(uint32_t state) override;
    uint32_t GetIterativeRewardRequiredReward(uint32_t index) override;
    uint32_t GetIterativeCombatNode(uint32_t level) override;
    void InitMainAbilityData() override;
    void CheckMainAbility(float dt) override;
    void TriggerMainAbility(bool on, bool instant) override;
    void UpdateMainAbility(float dt) override;
    void HandleMainAbilityFullyCharged() override;
    GameObjHandle GetWebShotReference() override;
    void AimAndThrowWebShot(GameObjHandle projectile, GameObjHandle thrower, uint32_t bone, const BXVector3& target,
                            bool aimed) override;
    uint32_t GetPlayerStateFlags(uint32_t state) override;
    bool InitiateCustomCombo(ComboData* combo) override;
    void InitCostumeData(const void* visualDataArgs) override;
    void InitWebshotData() override;
    void DeinitWebshotData() override;
    uint32_t GetWantedIdleAnim(uint32_t current) override;
    bool SetRunAnim(bool force) override;
    void UpdateMoveAnimSpeed(float dt, float walkSpeed, float runSpeed, bool snap) override;
    int32_t HandleAnimEvent(void* data) override;
    void HandlePhysicPrimCol(void* data) override;
    void HandlePSRedirectorUpdate(void* data) override;
    void HandlePSRedirectorPostUpdate(void* data) override;
    int32_t HandleDamperShouldUpdate(void* data) override;
    void SpecificPreEnter(uint32_t leftState) override;
    bool CanBeHurt() override;
    void HandleHit(HitData* hit, HitDataResult* result) override;

    // The evade.
    void HandleEnemyEvade(GameObjHandle enemy, bool flag);
    void TriggerFakeEvade(GameObjHandle enemy, bool force);
    void DoEvade(const HitData& hit, bool force, GameObjHandle attacker);
    uint32_t GetMatchingEvadeType(uint32_t state) const;
    void PlayCloneEvadeAnim(uint32_t set, uint32_t dir, GameObjHandle attacker, bool force);
    void ActivateEvadeMaterial();
    void UpdateEvadeMaterial(float dt);
    void AddEvadeTrailClone();
    // The trail timing of the state-flag word: lifetime, interval and refresh.
    void SetStateEvadeTrailTiming();
    void EvadeCloneWebShot(const void* data);
    // The Ostral combat's messages (true: taken) and the ground weapon a web picks up.
    bool HandleOstralCombatMessages(uint32_t message, void* data);
    void AttachGroundWeaponToWeb(GameObjHandle object);

    bool EvadeMode() const { return mbEvadeMode; }
    float TimeInMode() const { return mfTimeInMode; }
    float SpeedCurveValue() const;
    float SpeedFactor() const { return mfSpeedFactor; }
    const ostral::CloneRing& RingA() const { return mRingA; }
    const ostral::CloneRing& RingB() const { return mRingB; }
    const ostral::CloneRing& RingC() const { return mRingC; }
    GameObjHandle RingAClone(uint32_t i) const { return i < kRingA ? mahRingA[i] : kInvalidGameObjHandle; }
    GameObjHandle RingCClone(uint32_t i) const { return i < kRingC ? mahRingC[i] : kInvalidGameObjHandle; }
    uint32_t PendingFakeEvades() const { return mucPendingFakeEvades; }
    uint32_t StoredEvadeType() const { return mucStoredEvadeType; }
    float TrailInterval() const { return mfTrailInterval; }
    float TrailLifetime() const { return mfTrailLifetime; }
    bool HypershotPending() const { return (mucOwnFlags & kOwn_Hypershot) != 0; }
    void SetHypershotPending(bool on) { mucOwnFlags = uint8_t(on ? mucOwnFlags | kOwn_Hypershot : mucOwnFlags & ~kOwn_Hypershot); }
    uint32_t HoldFlags() const { return mucHoldFlags; }
    GameObjHandle HeldSlot(uint32_t i) const { return i < combatflow::AreaHitList::kSize ? mAreaHits.ahObjects[i] : kInvalidGameObjHandle; }

protected:
    static constexpr uint8_t kOwn_RunSet = 0x1, kOwn_Hypershot = 0x2, kOwn_Material = 0x4;
    static constexpr uint8_t kHold_Refresh = 0x1, kHold_Pulled = 0x2, kHold_AreaDone = 0x4;

    void ExitEvade(uint32_t next);
    void EnterMainOffenseHold(uint32_t previous);
    void UpdateMainOffenseHold(float dt);
    void ExitMainOffenseHold(uint32_t) {}

    void InitEvadeClones();
    void EnableMotionTrails(bool on);
    void PlayParamFx(uint32_t offset, GameObjHandle* keep);
    void EvadedAttackReaction();
    void ApplyCostumeToRings();
    bool AbilitySlotReady(uint32_t slot) const;
    BXVector3 SelfPos(BXVector3* x, BXVector3* y, BXVector3* z) const;
    void LogSpeedFactor();

    bool mbEvadeMode = false;
    uint8_t mucOwnFlags = 0;
    uint8_t mucHoldFlags = 0;
    float mfTimeInMode = 0.0f;
    float mfSpeedFactor = 1.0f;
    float mfLoggedFactor = 0.0f;
    uint32_t muiSpeedCurve = 0xFFFFFFFFu;
    uint32_t mauiMotionTrails[7] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GameObjHandle mhEvadeDecoy = kInvalidGameObjHandle;
    int32_t miEvadePrimitive = -1;
    float mfEnemyEvadeCooldown = 0.0f;
    float mfCloneCooldown = 0.0f;
    uint8_t mucPendingFakeEvades = 0;
    float mfFakeEvadeTimer = 0.0f;
    float mfEvadeMaterialTimer = 0.0f;
    // The fake evade that fires every period outside Idle: the hero's own (not a function static
    // shared by every hero and kept across a reload).
    float mfPeriodicTimer = 0.0f;
    bool mbPeriodicTimerSet = false;
    uint8_t mucStoredEvadeType = ostral::kEvadeType_Stored;
    GameObjHandle mahRingA[kRingA] = {};
    GameObjHandle mahRingB[kRingB] = {};
    GameObjHandle mahRingC[kRingC] = {};
    ostral::CloneRing mRingA{kRingA, 0, 0};
    ostral::CloneRing mRingB{kRingB, 0, 0};
    ostral::CloneRing mRingC{kRingC, 0, 0};
    float mfTrailCountdown = 0.0f;
    float mfTrailInterval = 0.15f;
    float mfTrailLifetime = 0.6f;
    GameObjHandle mhPendingKill = kInvalidGameObjHandle;
    GameObjHandle mhModeFx = kInvalidGameObjHandle;
    uint32_t mauiEvadeAnims[10][4];  // sets 1..5: hint set 2s-2, clone set 2s-1
    uint32_t mauiWebShotCloneAnims[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    bool mbAirWebShot = false;
    bool mbWebStrikeEvent = false;  // the strike event of the current move was reached
    const void* mpControllerRecord = nullptr;
    uint32_t muiEvadedLogged = 0;
};
