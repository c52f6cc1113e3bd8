// The playable hero's logic class: an object of three state layers whose main layer (0) runs
// the 85 hero states (BaseHeroVKStates.h), its per-state flag word, the hooks that run around
// every state entry, its set-up and activation, its camera set and the table of messages,
// trigger actions and timers it answers. The heroes the level places derive from it (the
// class itself has no factory); they allocate the per-state tables for their own state count.
//
// Operations that later parts of the hero fill answer a neutral value until then: false, no
// state (0xFFFF), no object (-1), -1 for indices, 0 for handled-nothing messages, and an empty
// body for the rest (the combo, web-shot and freeze-frame services among them).
//
// Log channels: "hero" (state changes, activation, respawns, camera slots, web-shot set-up) and
// "heroframe" (one line per frame). Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GOSplineTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetInfo.h"
#include "GameAssets/GameLogic/BaseHero/Helper/HeroHelpers.h"
#include "GameAssets/GameLogic/BaseHero/Helper/LedgeRunMath.h"
#include "GameAssets/GameLogic/BaseHero/Helper/WebSwingPlanner.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ZipPerchMath.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace Enums {
// The hero's grunt types (record t of the grunt block serves type t) and the combat enemies'.
using BaseHeroGruntType_e = uint32_t;
using BaseEnemyGruntType_e = uint32_t;
}  // namespace Enums

namespace ParamDescBlocks {
// One grunt of the hero's grunt block (fields from byte 12 of the record).
struct Grunt_ItemArgs {
    uint32_t uiLineA = 0xFFFFFFFFu;
    uint32_t uiBody = 0xFFFFFFFFu;
    uint32_t uiLineB = 0xFFFFFFFFu;
    int32_t aiWeights[3] = {0, 0, 0};  // line A, line B, silence
};
}  // namespace ParamDescBlocks

struct Timer_MsgData;
struct AnimCueEnd_MsgData;
struct WebRopeData;
struct TargetInfo;
struct SimpleProjectileData;

class BaseHeroVK : public BaseLogic {
public:
    static constexpr uint32_t kCameraSlotCount = 23;
    static constexpr uint32_t kBoneCount = 40;
    static constexpr uint32_t kPrimitiveCount = 18;
    static constexpr uint32_t kAudioVariableCount = 6;
    static constexpr uint32_t kTimerCount = 9;
    static constexpr uint32_t kNoBone = 0xFFFFFFFFu;
    static constexpr uint32_t kGroupId = 13;
    static constexpr uint32_t kGroupMask = 0x1000070;
    static constexpr float kMass = 75.0f;
    // Blocks found by Init (resource type 21).
    static constexpr uint32_t kGeneralTuningBlock = 0xC44D6D08;
    static constexpr uint32_t kIdleCameraBlendBlock = 0x1710B644;
    static constexpr uint32_t kStunnedModeBlock = 0x4B6AF8BE;
    // Offsets of the hero parameter block.
    static constexpr uint32_t kParam_Gravity = 0x3C;
    static constexpr uint32_t kParam_GroundedDistance = 0x9C;
    static constexpr uint32_t kParam_AirborneDistance = 0xA4;
    // What a block too short for an offset answers.
    static constexpr float kDefaultGravity = 20.0f;
    static constexpr float kDefaultGroundedDistance = 0.25f;
    static constexpr float kDefaultAirborneDistance = 1.0f;

    // Static tuning constants.
    static constexpr float skfMinimumRopeLength = 3.5f;
    static constexpr float skfSmallOscillationTimeThreshold = 0.35f;
    static constexpr float skfMaxAirSpeed = 13.0f;
    static constexpr float skfMinAnchorAngle = 0.0872665f;
    static constexpr float skfMaxAnchorAngle = 0.610865f;
    static constexpr float skfPerchLandDist = 0.5f;
    static constexpr float skfPerchHelperMinRadius = 5.0f;
    static constexpr float skfPerchHelperMaxRadius = 25.0f;
    // The push-back animations (hero animation table entries) by push-back kind.
    static constexpr uint32_t skfOffLimitPushBackAnim[2] = {163, 34};
    static constexpr float skfOffLimitPushBackAtOffset[2] = {5.0f, 10.0f};
    static constexpr float skfOffLimitPushBackUpOffset[2] = {3.0f, 10.0f};
    static const float skfIdealWebLength;
    static const float skfBrakeInputAngle;
    static const float skfSwingColPredictionAngleThreshold;
    static float sfIntlSpeed;
    static constexpr uint32_t uiBoneIndex[2] = {9, 10};
    static constexpr uint32_t smuiIKLegBones[6] = {31, 27, 23, 32, 28, 24};

    // A sound variable of the hero: sound event (resource type 12), its companion (type 9) and
    // the audio variable's id.
    struct AudioVariable {
        uint32_t uiSoundEvent = 0xFFFFFFFFu;
        uint32_t uiCompanion = 0xFFFFFFFFu;
        uint32_t uiVariable = 0;
    };

    // A combat effect spawned by a combo move.
    struct ComboFX {
        uint32_t auiWords[4] = {0, 0, 0, 0};
    };
    static constexpr uint32_t kComboFXCount = 360;

    // The five combo initiators, indexed by a combo's initiation kind.
    using ComboInitiator = bool (BaseHeroVK::*)(ComboData*);
    static constexpr uint32_t kComboInitiatorCount = 5;

    // The web-shot lock parameters (the web shot's set-up fills them): distance, cone half-angle
    // (radians) and angle weight.
    struct WebshotSoftLockParams {
        float fLockDistance = 30.0f;
        float fLockConeAngle = 0.5235988f;
        float fLockAngleWeight = 1.0f;
    };

    // stateCount: the concrete hero's total (85 and its own states); logName: the name its log
    // lines give it (the concrete class's).
    BaseHeroVK(uint32_t stateCount, void* paramData, const char* logName = "BaseHeroVK");
    ~BaseHeroVK() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // --- virtual operations, in slot order ---
    virtual int32_t HandleMessageImp(uint32_t message, void* data);
    virtual void WebShotEnded(uint32_t context);
    virtual void SetWebShotInitialOrientation();
    virtual float GetWebshotAnimSpeedMultiplier();
    virtual void UpdateGroundVelocityFromInput(float minSpeed, float maxSpeed);
    virtual bool IsInterruptComboAllowedForState(uint32_t state);
    virtual void RegisterHero();
    virtual void CheckVelkarSense(float dt);
    virtual void Activate(RespawnInfo* respawn);
    virtual void Deactivate();
    virtual void EnterSpecialAttack(uint32_t previous);
    virtual void UpdateSpecialAttack(float dt);
    virtual void ExitSpecialAttack(uint32_t next);
    virtual void EnterMultiWebSlam(uint32_t previous);
    virtual void UpdateMultiWebSlam(float dt);
    virtual void ExitMultiWebSlam(uint32_t next);
    virtual void TriggerIterativeChargedAttackHit();
    virtual void EnterFPDeath(uint32_t previous);
    virtual void InitCamera();
    virtual void InitUniverseCameraSystem();
    virtual bool CheckMoveTypeChange(float dt);
    virtual bool IsWebShotAllowedState(uint32_t state);
    virtual int32_t GetIterativeRewardRequiredReward();
    virtual int32_t GetIterativeCombatNode();
    virtual void InitMainAbilityData();
    virtual void CheckMainAbility(float dt);
    virtual void TriggerMainAbility(bool on, bool instant);
    virtual bool CheckForMainAbilityDeactivation();
    virtual void UpdateMainAbility(float dt);
    virtual void HandleMainAbilityDepleted();
    virtual void HandleMainAbilityFullyCharged();
    virtual GameObjHandle GetWebShotReference();
    virtual bool AimAndThrowWebShot();
    virtual void ShootWebshot(GameObjHandle projectile, SimpleProjectileData* data);
    virtual void GetWebshotSoftLockParams(WebshotSoftLockParams& params);
    virtual bool GetShootProjectile();
    virtual bool CheckSpecificPerchStates(uint32_t state);
    virtual uint32_t GetPlayerStateFlags(uint32_t state);
    virtual int32_t HandleHitResultMsg(HitDataResult* result);
    virtual int32_t HandleCombatRedirectionMessage(uint32_t message, void* data);
    virtual bool TryActivateSpecificCombatCols();
    virtual bool InitiateDefaultCombo(ComboData* combo);
    virtual bool InitiateAscendingCombo(ComboData* combo);
    virtual bool InitiateCustomCombo(ComboData* combo);
    virtual bool InitiateDescendingCombo(ComboData* combo);
    virtual bool InitiateSuspendedCombo(ComboData* combo);
    virtual void SetAudioVariable(uint32_t variable, float value);
    virtual TargetInfo* GetBestWebThrowTarget(float angle);
    virtual void UpdateTargetManager(uint32_t state);
    virtual void InitCostumeData(const void* visualDataArgs);
    virtual void InitAnimHandle();
    virtual void InitWebshotData();
    virtual void DeinitWebshotData();
    virtual uint32_t GetWantedIdleAnim(uint32_t current);
    virtual bool SetRunAnim(bool force);
    virtual void UpdateMoveAnimSpeed(float dt, float walkSpeed, float runSpeed, bool snap);
    virtual int32_t HandleAnimEvent(void* data);
    virtual int32_t HandlePostAnimEvent(void* data);
    virtual int32_t HandleAnimEnd(void* data);
    virtual void HandleAnimTransitionEnd(void* data);
    virtual int32_t HandleTimerEnd(const Timer_MsgData* data);
    virtual void HandlePhysicPrimCol(void* data);
    virtual void HandlePhysicPrimColEnv(void* data);
    virtual void SetRunLookMaxZoneAndSpeed();
    virtual void UpdateGroundStraffVelocityFromInput(float minSpeed, float maxSpeed);
    virtual void InitPhysic();
    virtual bool IsNullifyXZVelocityState(uint32_t state);
    virtual void HandlePSRedirectorPreUpdate(void* data);
    virtual void HandlePSRedirectorUpdate(void* data);
    virtual void HandlePSRedirectorPostUpdate(void* data);
    virtual int32_t HandleDamperShouldUpdate(void* data);
    virtual void SpecificPreEnter(uint32_t leftState);
    virtual void HandleAdditiveHit(HitData* hit, uint32_t kind);
    virtual bool CanBeHurt();
    virtual void HandleHit(HitData* hit, HitDataResult* result);
    virtual void ForwardHitResult(HitData* hit, HitDataResult* result);
    virtual bool ReceiveDamage(HitData* hit);
    virtual uint32_t GetSpecificTargetManagerColDisableFlags();
    virtual void ApplyDamage(GameObjHandle target, const void* params, HitData* hit);
    virtual void ProcessAOEHit(GameObjHandle target);
    virtual void DoGenericComboStartStuff();
    virtual void DoGenericComboUpdateStuff(float dt);
    virtual void DoGenericComboEndStuff();

    // --- the rest of the class ---
    // False for -1, a killed object and one that answers kMsg_IsDead nonzero (or not at all).
    bool IsAlive(GameObjHandle object) const;
    // True in FPDeath and Death and while dying (registering the death camera when dying in a
    // strong or giant hurt).
    bool IsInDeadState();
    bool IsStunned() const { return mbStunned; }
    bool IsPerched() const { return mbPerched; }
    uint32_t GetCachedStateFlags() const { return muiStateFlags; }
    // The camera slot, physics context and gravity byte of a state (0, 0, 0 beyond the count).
    uint32_t GetStateCameraSlot(uint32_t state) const;
    uint32_t GetStatePhysicContext(uint32_t state) const;
    uint8_t GetStateGravityByte(uint32_t state) const;
    const RegisterCamData& GetCameraRecord(uint32_t slot) const { return maCameras[slot < kCameraSlotCount ? slot : 0]; }
    // Bone and primitive table entries (kNoBone / -1 when unresolved).
    uint32_t GetBone(uint32_t entry) const { return entry < kBoneCount ? maBones[entry] : kNoBone; }
    int32_t GetPrimitive(uint32_t entry) const { return entry < kPrimitiveCount ? maiPrimitives[entry] : -1; }
    // The hero's gravity, grounded and airborne distances as its block gives them.
    float GetGravityTuning() const;
    // The ground detection (see the jumping block below).
    float UpdateGroundDetection();
    // The combo initiator of a kind (null beyond the five).
    static ComboInitiator GetComboInitiator(uint32_t kind);
    bool IsPerchHelpState(uint32_t state) const { return mPerchHelpStates.TestBit(state); }
    uint32_t GetWebshotDataInitCount() const { return muiWebshotInitCount; }
    // The health an activation sets: none stored (-1) stays -1; else the larger of the stored
    // health and max × ratio (a negative or non-finite product counts as 0).
    static int32_t RespawnHealth(int32_t stored, uint32_t max, float ratio);
    // The state requested and not entered yet (0xFFFF when none).
    uint32_t GetPendingState() const;
    // Requests a hero state, keeping a pending unskippable state against later requests.
    void RequestState(uint32_t state);
    void Pause(bool paused);
    void InitMainColFlags();
    void InitBoneAndCol();
    void InitTimers();
    void InitAudioArgs();
    void InitCombatFX();
    void InitComboData();
    void InitButtonMashingHelpers();
    void InitAnim();
    void InitMove();
    void HandleHitEffect(uint32_t hitEffect);
    void StunnedModeEnd();
    void HandleForceCrawl();

    // --- operations the later parts of the hero fill (neutral until then) ---
    void TryPlayGrunt(Enums::BaseHeroGruntType_e type, Enums::VOPriorityType_e priority);
    void ResetComboNodesData(bool withInputs);
    // True when a rope of the hero was killed.
    bool KillWebRopes();
    void HandleForceWalk(bool on, bool immediate);
    void HandleForceWalkEvent(const BUVector3& target);
    void StartStunnedMode(const void* stunnedModeArgs);
    void StopStunnedMode();
    void HandleStunnedModeTimerEnd();
    // kMsg_AdditiveHurtEnded (posted when a cue of the additive hurt layer ends): the layer's
    // additive factor goes to 0. Main thread.
    void HandleAdditiveHurtEnded();
    void ActivateVelkarSense(bool on);
    void InitWebSwingParams();
    void UpdatePerchHelper(float dt);
    // True when a perch was found and landed on.
    bool CheckLandToPerch(float distance);
    void StartConfinedCrawl(const void* confinedCrawlData);
    void StopConfinedCrawl(bool immediate);
    void AddComboMoveset(uint32_t layer, uint32_t movesetCRC);
    void RemoveComboMoveset(uint32_t layer);
    void KillHero(const KillHeroData* data);
    void SmoothPause(bool pause, bool wait, uint32_t maskIndex);
    void InitCrawlCollision();
    void DeInitCrawlCollision();
    void UpdateHandsOnWallIK(float dt, const BUVector3& direction);
    void InitWebSwingAnimBlend();
    void HandleControllerUpdate(const void* controllerUpdate);
    void BeginRunningStart();
    void SetShadowParams(const void* updateShadowParamsActionArgs);
    void PlayIdleAnim(uint32_t state, float blendTime = -1.0f);
    void UnregisterCameraToUnregisterWhenActing();
    void ProcessJITCamSettings(const void* camJITSettings, uint32_t message);
    void PostCameraUpdateVisualTarget();
    void StartPendingAnimCamera();
    void DoEnemyDeathFreezeFrameNow(const void* freezeFrameData, GameObjHandle camera);
    void ApplyFreezeFrameTimeScale();
    void HandleShootWebShot(uint32_t word);
    void DoTimeParadoxAttack();
    void HandleStartCombat();
    void TriggerAOE(const ComboData* combo);
    void HandleComboPhysPrimCol(const void* contact, const BUVector3& point);
    void CheckFXWebBreak();
    bool UpdateIsInCombat(float dt);
    void UpdateRunIK(float dt);
    void UpdateLedgeRunIK(float dt);
    void StartVOFacialAdditiveAnim(uint32_t resource);
    // Statics the jumps compute on first use (0 until then).
    static float skfJumpAnimLength;
    static float skfDoubleJumpAnimLength;
    static float skfJumpApproximateGravity;
    static float skfDoubleJumpApproximateGravity;
    static float skfPreCalcTanInv;

    // ---- Hurt, stun, death and look-at (BaseHeroVKHurt.cpp, BaseHeroVKHurtStates.cpp,
    // BaseHeroVKStun.cpp, BaseHeroVKDeath.cpp, BaseHeroVKLookAt.cpp) ----
    // Hurt flags.
    static constexpr uint32_t kHurtFlag_Dead = 0x01;
    static constexpr uint32_t kHurtFlag_DeadOnCrawl = 0x02;
    static constexpr uint32_t kHurtFlag_KillOnGroundDeathEnd = 0x04;
    static constexpr uint32_t kHurtFlag_AcceptAnyAttacker = 0x20;
    static constexpr uint32_t kHurtFlag_Chained = 0x40;
    // The body's main animation node (the reactions play there) and the additive hurt layer.
    static constexpr uint32_t kHurtAnimNode = 0xE754006A;
    static constexpr uint32_t kAdditiveHurtNode = 0x3701DC3C;
    // What an animation missing from the data lasts (its end still comes, from the hurt update).
    static constexpr float kMissingHurtAnimTime = 0.5f;
    // The stunned-mode block (type 0xF392546D): times from byte 12, the screen effect's fade time
    // and weight, the three allow words at 0x2C, 0x30, 0x34, then the ground and crawl wander
    // blocks. A block shorter than a field leaves the default block's value for it.
    struct StunWander {
        float fMinFactor = 1.0f;
        float fMaxFactor = 1.0f;
        float fMaxOffsetDeg = 0.0f;
        float fTransition = 0.0f;
        float fHold = 0.0f;
    };
    struct StunnedModeArgs {
        static constexpr uint32_t kType = 0xF392546D;
        static constexpr uint32_t kOffFadeIn = 0x0C, kOffFull = 0x10, kOffFadeOut = 0x14, kOffScreenFade = 0x1C,
                                  kOffScreenWeight = 0x28, kOffAllowJump = 0x2C, kOffAllowSwing = 0x30,
                                  kOffAllowAbility = 0x34, kOffGroundWander = 0x38, kOffCrawlWander = 0x4C,
                                  kSize = 0x60;
        float fFadeIn = 0.5f;
        float fFull = 3.0f;
        float fFadeOut = 0.5f;
        float fScreenFade = 0.0f;
        float fScreenWeight = 1.0f;
        uint32_t uiAllowJump = 0;
        uint32_t uiAllowSwing = 0;
        uint32_t uiAllowAbility = 0;
        StunWander ground;
        StunWander crawl;
        // The fields `size` bytes of `block` hold over `defaults`.
        static StunnedModeArgs Read(const void* block, size_t size, const StunnedModeArgs& defaults);
    };
    // The hurt tuning (the general tuning block's hurt fields).
    struct HurtTuning {
        static constexpr uint32_t kOffStrongTime = 0x100, kOffStrongGravity = 0x104, kOffGiantTime = 0x108,
                                  kOffGiantGravity = 0x10C, kOffDamageFactors = 0x110, kOffDeathMusic = 0x11C,
                                  kOffDeathEffect = 0x120, kOffElectricTime = 0x124, kOffElectricRecover = 0x128,
                                  kOffGlowColour = 0x12C, kOffDeathTime = 0x13C;
        float fStrongTime = 1.0f;
        float fStrongGravity = -20.0f;
        float fGiantTime = 1.5f;
        float fGiantGravity = -20.0f;
        float afDamageFactors[3] = {1.0f, 1.0f, 1.0f};
        uint32_t uiDeathMusic = 0xFFFFFFFFu;
        uint32_t uiDeathEffect = 0xFFFFFFFFu;
        float fElectricTime = 1.0f;
        float fElectricRecover = 0.5f;
        float afGlowColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        float fDeathTime = 1.0f;
    };
    HurtTuning GetHurtTuning() const;
    // The damage a hit deals after the difficulty factor: a negative, non-finite or too large
    // product gives 0 or the largest value, never a wrapped one.
    static uint32_t ScaledDamage(int32_t damage, float factor);
    // The reaction a hit type leads to (after the filters).
    enum HurtReaction_e : uint32_t {
        kReaction_None,
        kReaction_Light,
        kReaction_Strong,
        kReaction_Giant,
        kReaction_AdditiveElectric,
        kReaction_AdditiveSmall,
    };
    static HurtReaction_e ReactionOfHitType(uint32_t type);
    // The side slot for |a| <= |b| (b >= 0 first, else second), else the front/back slot (a >= 0
    // the fourth, else the third), from the first of four slots.
    static uint32_t DirectionalSlot(uint32_t first, float a, float b);
    void StartHurtCoolDownTimer(bool longTimer);
    // (HandleHurtAnimEnd and HandleFPDeathAnimEnd are links of the animation-end chain below.)
    bool CheckGiantHurtWallHit(const BUVector3& normal);
    void UpdateStunnedMode(float dt);
    float GetCurrentStunnedFactor() const;
    float GetStunnedMovementFactor() const;
    void UpdateOrientationInStunnedMode(float dt);
    bool IsInStunnedMode() const { return mucStunPhase != 0 || mbStunned; }
    uint32_t GetStunPhase() const { return mucStunPhase; }
    uint32_t GetHurtFlags() const { return muiHurtFlags; }
    GameObjHandle GetLastAttacker() const { return mhLastAttacker; }
    const StunnedModeArgs& GetStunArgs() const { return mStunArgs; }
    // kAction_PropelHero (the named object's flattened forward becomes the propelled direction;
    // HurtPropelled) and kAction_StartStunnedMode (the named stunned-mode block); false for
    // other actions.
    bool HandleHurtAction(const DoActionData* data);
    // The hit entry point of kMsg_HitData: the record of `size` payload bytes.
    void ReceiveHitMessage(const void* data, size_t size);
    // Look-at.
    void LookAtTarget(GameObjHandle target, float dt, const uint32_t* bone, bool keepUp, const BUVector3* up,
                      float heightOffset);
    bool UpdateLookAt(const BUVector3& point, float dt, BUVector3* direction);
    bool UpdateLookAt(GameObjHandle target, float dt);
    void ReOrientHeroCam(const BUVector3* pitchDirection, const BUVector3* yawDirection, float speed, uint32_t context);
    // The record ReOrientHeroCam posts (24 bytes).
    struct CamJITSettingsData {
        uint32_t uiContext;
        GameObjHandle hCamera;
        float fPitchFromVertical;
        float fYawOffset;
        float fSpeed;
        uint32_t uiReferenceMode;
    };
    static_assert(sizeof(CamJITSettingsData) == 24, "the camera direction request is 24 bytes");
    // The pitch and yaw ReOrientHeroCam derives (-1 for a missing direction).
    static float CamPitchFromVertical(const BUVector3* pitchDirection);
    static float CamYawOffset(const BUVector3* yawDirection);
    // ---- end of hurt, stun, death and look-at ----

    // ===== Ground locomotion: the state hooks, the stick, the ground velocity and turning, the
    // animation set and its events, and the physics callbacks =====
    static constexpr uint32_t kAnimSlotCount = 189;
    static constexpr uint32_t kNoAnim = 0xFFFFFFFFu;
    static constexpr uint32_t kInputMoveX = 35;
    static constexpr uint32_t kInputMoveY = 36;
    // Offsets of the hero parameter block read by the ground movement.
    static constexpr uint32_t kParam_MaxGroundSpeed = 0x1C;
    static constexpr uint32_t kParam_RunCycleSpeed = 0x34;
    static constexpr uint32_t kParam_MinGroundSpeed = 0x38;
    static constexpr uint32_t kParam_WalkCycleSpeed = 0x50;
    static constexpr uint32_t kParam_LeanTolerance = 0x11C;
    static constexpr uint32_t kParam_LeanRate = 0x134;
    static constexpr uint32_t kParam_LeanMaxTurnRate = 0x138;
    static constexpr uint32_t kParam_AirDragCoefficient = 0x16C;
    static constexpr uint32_t kParam_WallLaunchSpeed = 0x188;
    static constexpr float kMaxFallSpeed = 25.0f;
    // The requesters of a smooth pause (bits of its mask); only bit 0 pauses the hero object.
    enum SmoothPauseMaskIndex_e : uint32_t { kSmoothPause_Object = 0 };
    // Nodes and blenders of the hero's animation trees.
    static constexpr uint32_t kNode_Body = 0xE754006A;
    static constexpr uint32_t kNode_Facial = 0x6510FD96;
    static constexpr uint32_t kNode_HurtAdditive = 0x3701DC3C;
    static constexpr uint32_t kNode_IdleLayer = 0x7EADA0FE;
    static constexpr uint32_t kNode_LookLayer = 0x610B1944;
    static constexpr uint32_t kNode_LookBase = 0xF0CBD9AA;
    static constexpr uint32_t kNode_StrafeBlend = 0xCD8702BD;
    static constexpr uint32_t kNode_StrafeFwd = 0xD387697E;
    static constexpr uint32_t kNode_StrafeSide = 0xC74464C3;
    static constexpr uint32_t kNode_RunCue = 0x5DA70E8D;
    static constexpr uint32_t kNode_WalkCue = 0xBE9FB61A;
    static constexpr uint32_t kNode_RunTreeBlend = 0xAE8E0374;
    static constexpr uint32_t kBlender_WalkRun = 0xD1EE8437;
    static constexpr uint32_t kBlender_Lean = 0x0D225704;
    static constexpr uint32_t kNode_LeanA = 0x9A9D0130;
    static constexpr uint32_t kNode_LeanB = 0x3A2661CC;
    static constexpr uint32_t kBlender_MoveFade = 0xE7F41AD7;
    static constexpr uint32_t kNode_ProcUser = 0xF1C720B4;
    // The name CRC of an animation slot (0xFFFFFFFF for the slots the base hero leaves empty).
    static uint32_t AnimSlotCRC(uint32_t slot);
    // The animation of a slot (-1 when missing or beyond the table).
    uint32_t GetAnim(uint32_t slot) const { return slot < kAnimSlotCount ? mauiAnims[slot] : kNoAnim; }

    // The stick as logic inputs idX and idY give it (y up positive), reshaped to
    // 0.1 + 0.9 m² from magnitude 0.1 on; the magnitude, capped at the hero's maximum.
    float GetAnalogInput(float* x, float* y, uint32_t idX, uint32_t idY);
    // The stick as a world direction on the plane normal to `up` ((0, 1, 0) when null), in the
    // camera's frame (or `camera`'s); *magnitude gets the stick magnitude.
    BXVector3 GetInputDirectionRelativeToCam(float* magnitude, const BXVector3* up = nullptr,
                                             const BXMatrix3* camera = nullptr);
    // The velocity rule of the ground movement: direction d, stick magnitude m, ground normal
    // n, the body's current velocity and the two speeds; never a non-finite velocity
    // (kScale scales the stick's share, as the stunned mode does).
    static BXVector3 GroundVelocity(const BXVector3& d, float m, const BXVector3& n, const BXVector3& current,
                                    float minSpeed, float maxSpeed, float kScale = 1.0f);
    // A speed of the tuning: negative ones count as 0 (logged once).
    float GroundSpeedParam(uint32_t offset, float fallback) const;
    void UpdateOrientationFromInput(float dt, bool useSurfaceUp, bool keepTurning);
    void UpdateOrientationFromVel(float dt, bool useSurfaceUp);
    void UpdateOrientationFromShootingPerspective(float dt);
    bool UpdateUp(float dt, const BXVector3& wantedUp, bool instant);
    bool CheckStateChangePossibleFromAnim(float dt);
    // The lean: the turn rate toward the factor and the lean cues.
    void UpdateMoveAnimBlend(float dt);
    float GetOrientationAnimBlendFactor(float dt);
    void StartCombatIdleAnim();
    int32_t HandleGroundMoveAnimEnd(void* data);
    void PlayRunAnim(bool restart, uint32_t state);
    void PlayStrafeAnim(bool restart);
    void UpdateAnimIdle(float dt);
    // The running start (the triggers set the kind and the two times before BeginRunningStart).
    void SetRunningStartParams(uint32_t kind, float switchTime, float endTime);
    void UpdateRunningStartStatus(float dt);
    void EndRunningStart();
    bool IsRunningStartActive() const { return mucRunStartPhase == 2 || mucRunStartPhase == 3; }
    bool ShouldUseRunningStartFakedInput() const { return IsRunningStartActive(); }
    float GetRunningStartAnalogInputRatio() const;
    BXVector3 GetRunningStartCurrentFakedWorldInput() const;
    // Leg and pelvis targets.
    bool GetRunLegPosAndNormal(uint32_t leg, const BXVector3& groundNormal, BXVector3& outPos, BXVector3& outNormal);
    void UpdateIKPelvisPos(float dt, const BXVector3* footTargets, float rate);
    void InitRunIK();
    // A bone's world position by bone-table entry (`fallback` when unresolved).
    BXVector3 IKBonePos(uint32_t entry, const BXVector3& fallback) const;
    void UpdateTorsoPosOri(const BXVector3& pos, float angle);
    // The events of the effects pass and of combat (their parts fill them): nonzero when taken.
    int32_t HandleFXAnimEvent(void* data);
    int32_t HandleCombatAnimEvents(void* data);
    // The animation-end links of the other mechanics (their parts fill them).
    int32_t HandleCombatAnimEnd(void* data);
    int32_t HandleWebswingAnimEnd(void* data);
    int32_t HandleWebzipAnimEnd(void* data);
    int32_t HandleJumpAnimEnd(void* data);
    int32_t HandleLandAnimEnd(void* data);
    int32_t HandleHurtAnimEnd(void* data);
    int32_t HandleCrawlAnimEnd(void* data);
    int32_t HandleGrabAnimEnd(void* data);
    int32_t HandleAerialWebGrabAnimEnd(void* data);
    int32_t HandleFPDeathAnimEnd(void* data);
    // kMsg_PickUpObject: the object, a word and the pick-up animation; enters PickUpObj.
    void HandlePickUpObject(const void* data);
    // The support velocity (of what the hero stands on) this physics step.
    const BXVector3& GetSupportVelocity() const { return mvSupportVelocity; }
    const BXVector3& GetVelocitySnapshot() const { return mvVelSnapshot; }
    uint32_t GetPreviousState() const { return muiPreviousState; }
    uint32_t GetSmoothPauseMask() const { return muiSmoothPauseMask; }
    uint32_t GetGroundMaterial() const { return muiGroundMaterial; }
    // The off-limit push-back: its horizontal direction and whether one is set.
    const BXVector3& GetPushBackDirection() const { return mvPushBackDir; }
    bool HasPushBack() const { return mbPushBack; }


    // ============================================================================================
    // Jumping, falling and landing (BaseHeroVKAir.cpp, BaseHeroVKAirStates.cpp): the ground
    // probe, the fall, jump and landing tests, the scripted jump curve, air steering and the
    // air-control force, gravity and its blending, the floor helpers and the states Jump (8),
    // JumpOut (9), DoubleJump (11), FailJump (12), Fall (13) and Land (16).
    // Log ("hero"): "F<frame> <name> jump from <y>", "F<frame> <name> jump t <t> vy <v>" (each
    // step of the scripted curve), "F<frame> <name> land kind <k> anim <entry>", and one line
    // when the jump animations give no length for the animation-matched gravity.
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kParam_AirForceLow = 0x60;
    static constexpr uint32_t kParam_AirForceHigh = 0x64;
    static constexpr uint32_t kParam_LandLookAheadTime = 0x6C;
    static constexpr uint32_t kParam_LandLookAheadMax = 0x70;
    static constexpr uint32_t kParam_DoubleJumpBlend = 0x78;
    static constexpr uint32_t kParam_LongFallBlend = 0x7C;
    static constexpr uint32_t kParam_ProbeLength = 0xA0;
    static constexpr uint32_t kParam_JumpSpeedFactor = 0xCC;
    static constexpr uint32_t kParam_AirTurnSpeed = 0xD0;
    static constexpr uint32_t kParam_ShortFallBlend = 0x120;
    static constexpr uint32_t kParam_DoubleJumpActionHeight = 0x140;
    static constexpr uint32_t kParam_AirRampStart = 0x170;
    static constexpr uint32_t kParam_AirRampLength = 0x174;
    static constexpr uint32_t kParam_AirRampLow = 0x178;
    static constexpr uint32_t kParam_AirRampHigh = 0x17C;
    static constexpr uint32_t kParam_FallActionDelay = 0x194;
    // The jump input.
    static constexpr uint32_t kInput_Jump = 56;
    // The state gravity of the airborne states.
    static constexpr float kStateGravity = -20.0f;
    // Landing effect and sound tables, by ground material.
    static constexpr uint32_t kLandMaterialCount = 16;

    // Distance to the ground below (never negative; the probe length when nothing is found),
    // probed at most once per frame. While a demo or test holds the distance, that value.
    // (float UpdateGroundDetection() is declared above.)
    bool CheckFall(bool allowRising);
    bool CheckJump();
    bool CheckLand(float minDistance);
    // The scripted jump: horizontal from the stick, vertical from the jump time; set on the body
    // and returned.
    BXVector3 UpdateJumpVelocityFromInput(float dt, float minSpeed, float maxSpeed);
    BXVector3 GetApproximatedMoveByAnimGravity();
    // Steers the horizontal velocity in the air; into *velocity when given, else on the body.
    void AdjustInAirVelocity(float dt, BXVector3* velocity = nullptr);
    // The physics pre-update's landing guard: an airborne or landing body moving down is slowed
    // so that this step ends with its feet on the floor it would otherwise pass into.
    void StopDropAtFloor(float dt);
    void UpdateAirControlFromInput(float dt);
    // The physics pre-update's jump steering (Jump, JumpOut and a scripted DoubleJump): the
    // turning, the jump curve and the jump time, for a step of dt scaled by the time scale.
    void PreUpdateJumpSteering(float dt);
    void ApplyStateSpecificGravity();
    // Blends the body's gravity toward `target` at `rate` (UpdateGravityInterpolation steps it).
    void StartGravityBlend(const BXVector3& target, float rate);
    void UpdateGravityInterpolation(float dt);
    BXVector3 GetEvaluatedFloorNormal(float distance);
    void ScaleMoveByAnimToReachFloor(uint32_t animation);
    // True when a ray hit; *hit the point, else from - up.
    bool CheckCollisionByDoubleRay(const BXVector3& from, const BXVector3& to, const BXVector3& up, BXVector3* hit);
    void FixeLookUpToWorldUp();
    bool CheckDoubleJump();
    bool CheckWebJump();
    bool CheckLandToMove(bool switchState);
    bool UpdateUpByVel(float dt, const BXVector3& wantedUp);
    void SnapOnGround();
    void StartLandFXOnEnv();
    // Tests of later parts of the hero (neutral: false).
    bool CheckWebSwing(float dt, bool fromGround);
    bool CheckAirToCrawl(float dt);
    bool CheckWebGrabAndCombo(float dt);
    bool TryCombo(uint32_t kind);
    // The per-hero perch-help set (starts as herostates::kPerchHelpStates).
    const HeroStateSet& GetPerchHelpStates() const { return mPerchHelpStates; }
    uint8_t GetLandingKind() const { return mucLandingKind; }
    bool IsOnFloor() const { return mbOnFloor; }
    const BXVector3& GetFloorNormal() const { return mvGroundNormal; }

protected:
    // The stick as a world direction (unit or zero) and its magnitude.
    float GetAirStick(BXVector3* direction);
    // The body's linear velocity, non-finite components read as 0.
    BXVector3 GetSafeLinearVelocity();
    // Sets the body's linear velocity; non-finite components go as 0.
    void SetSafeLinearVelocity(const BXVector3& velocity);
    void PlayMainAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend);
    // The airborne states' jump-hold time and perch-help delay.
    void UpdateJumpHoldTime(float dt);
    void UpdatePerchHelpDelay(float dt, uint32_t state);
    // Holds the ground distance (demo and test control) until released.
    void HoldGroundDistance(float distance) { mfGroundDistance = distance, mbGroundHeld = true; }
    void ReleaseGroundDistance() { mbGroundHeld = false, muiGroundProbeFrame = 0xFFFFFFFFu; }

    // Ground probe.
    uint32_t muiGroundProbeFrame = 0xFFFFFFFFu;
    float mfProbeRadius = 0.3f;
    float mfProbeExtraRadius = 0.0f;
    bool mbOnFloor = false;
    bool mbSpecialProbe = false;
    bool mbGroundHeld = false;
    // Jump.
    float mfJumpTime = 0.0f;
    float mfJumpStartHeight = 0.0f;
    BXVector3 mvJumpSupportVelocity;
    BXVector3 mvRememberedVelocity;
    // Air.
    float mfAirTime = 0.0f;
    BXVector3 mvTargetGravity{0.0f, kStateGravity, 0.0f};
    float mfGravityBlendRate = 1.0f;
    bool mbGravityBlending = false;
    float mfJumpHoldTime = 0.0f;
    float mfStateTime = 0.0f;
    float mfFallActionDelay = 0.0f;
    uint32_t muiFallPreviousState = 0xFFFFu;
    uint8_t mucLandingKind = 0;
    // Perch and zip targets of the traversal parts (-1 none).
    int32_t miPerchTarget = -1;
    int32_t miPreviousPerchTarget = -1;
    int32_t miLastZipTarget = -1;
    // Move-by-animation scale kept by ScaleMoveByAnimToReachFloor.
    BXVector3 mvMoveByAnimScale{1.0f, 1.0f, 1.0f};
    // Landing effects and sounds by ground material (-1 none; entry 0 the fallback).
    uint32_t mauiLandFX[kLandMaterialCount] = {};
    uint32_t mauiLandSounds[kLandMaterialCount] = {};
    uint32_t muiFallSound = 0xFFFFFFFFu;
    // Flags.
    bool mbFallingAllowed = true;
    bool mbLandingAllowed = true;
    bool mbJumpDisabled = false;
    bool mbForcedJump = false;
    bool mbShortFall = false;
    bool mbLandFromHurt = false;
    bool mbLandingHold = false;
    bool mbJumpSteered = false;  // the take-off flag
    bool mbAirSteeringAllowed = false;
    bool mbCombatAir = false;
    bool mbDoubleJumpAvailable = false;
    bool mbScriptedDoubleJump = false;
    bool mbBufferedJump = false;
    bool mbMayRecover = true;
    bool mbCancelWindow = true;
    bool mbZipJump = false;
    bool mbPerchLock = false;
    bool mbFromZip = false;
    bool mbZipRequest = false;
    bool mbPerchLeap = false;
    bool mbWebClimbAllowed = true;
    bool mbLastHitNot13 = true;
    bool mbLongFallEndPlayed = false;
    bool mbAutopilotJump = false;
    // ============================================================================================


    // ============================================================================================
    // Wall crawl and limb IK (BaseHeroVKCrawl.cpp, BaseHeroVKCrawlStates.cpp, BaseHeroVKIK.cpp):
    // the crawl sphere on the surface, its input frame, orientation and normals, the ways onto
    // and off a surface, obstacles, the crawl states 78-84, the hook probe, and the two-bone
    // solve of legs and arms with its drivers.
    // The crawl sphere's record, once: the mover, radius, mask, word, second mask and the two
    // flag words of the crawl probes are SphereMoveOnWallInputData's hRequester, fRadius,
    // uiCollisionMask, uiCollisionExcludedMask, uiSupportMask, uiSupportExcludedMask and uiFlags.
    // The integrator (UpdateCrawlPos) moves with flags 3 (edge sliding, continue from the
    // support) and 1 after a fall-off; the obstacle probes start afresh (1) while crawling.
    // Log ("hero"): "F<frame> <name> crawl type t normal x y z" on each type change.
    // --------------------------------------------------------------------------------------------
public:
    static constexpr float kCrawlRadius = 0.25f;
    static constexpr float sfThresh = 0.25f;
    static constexpr uint32_t kInput_Crawl = 55;
    static constexpr uint32_t smuiIKArmBones[6] = {29, 25, 21, 30, 26, 22};
    // Crawl types.
    enum CrawlType_e : uint32_t { kCrawl_Wall = 0, kCrawl_Ceiling = 1, kCrawl_Floor = 2 };
    // Crawl flags (0x01 confined, 0x02 input released, 0x04 crawling, 0x10 hurt on a surface)
    // and obstacle flags (0x01 may detach, 0x02 input redirected, 0x04 side direction valid).
    static constexpr uint8_t kCrawlFlag_Confined = 0x01, kCrawlFlag_Released = 0x02, kCrawlFlag_Crawling = 0x04;
    static constexpr uint8_t kObstFlag_MayDetach = 0x01, kObstFlag_Redirected = 0x02, kObstFlag_SideDirValid = 0x04;
    // The surface type of a hit: material flags first, else the normal's height.
    static uint32_t GetCrawlType(uint32_t flags, const BXVector3& normal);
    // A sphere move on the surface; answers outside 0-6 read as 6 (nothing).
    static int32_t CrawlSphereMove(SphereMoveOnWallInputData& in, SphereMoveOnWallOutputData& out);
    // Normal smoothing's halfway normal (front, back, the visual right row, front target).
    static BXVector3 CrawlMeanNormal(const BXVector3& front, const BXVector3& back, const BXVector3& right,
                                     const BXVector3& frontTarget);
    // The transit animation for a normal's height (bit 0x04 of the current state's flags).
    static uint32_t CrawlTransitAnim(float normalY, bool fromAir);
    // The idle animation for the angle to the steering direction, with its mode and blend.
    static uint32_t CrawlIdleAnimFor(float angle, uint32_t* mode, float* blend);
    // The unit normal of the cross of two probe points, `fallback` when degenerate.
    static BXVector3 CrawlProbeNormal(const BXVector3& a, const BXVector3& b, const BXVector3& fallback);
    // Two-bone solve: root R, middle M, end E, target T, pole point P; the upper and lower
    // segments' first axes (unit, along the bones). False when the solve is skipped (target at
    // the root or pole on the limb line).
    static bool SolveTwoBone(const BXVector3& R, const BXVector3& M, const BXVector3& E, const BXVector3& T,
                             const BXVector3& P, BXVector3* upperDir, BXVector3* lowerDir, BXVector3* middle);
    // The landing knee pole's weight: (1 - t / duration)^2, 0 for a duration of 0.
    static float LandingPoleWeight(float time, float duration);

    BXVector3 GetCrawlInput(float* magnitude);
    void PrePhysCrawl(float dt);
    void UpdateCrawlPos(float dt, const BXVector3& move, BXVector3& wanted, float factor);
    void UpdateCrawlOri(float dt);
    void UpdatePhysCrawl(void* contactMsg);
    void UpdateCrawlNormals(float dt);
    float GetCrawlRotateSpeed();
    bool CheckCrawlMove(float dt);
    bool CheckWalkToCrawl(float dt);
    bool CheckCrawlToWalk(float dt);
    bool CheckCrawlToJump(float dt);
    void GenericExitCrawl();
    void StartTransitToCrawl(const BXVector3& position, const BXVector3& normal, uint32_t type,
                             const BXVector3* facing = nullptr);
    void StartCrawlTransitToJump();
    bool CheckCrawlEnvObstacle();
    void HandleCrawlEnvSideObstacle(uint32_t side, const BXVector3* sidePoints);
    bool HandleCrawlObstacle(BXVector3& input);
    void GetCrawlInvalidInputDir(BXVector3& invalid, BXVector3* corrected);
    void CheckCrawlCanDetach();
    void GetCrawlArmConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal);
    void GetCrawlLegConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal);
    void GetCrawlArmPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal);
    void GetCrawlLegPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal);
    void UpdateCrawlMoveAnim(float dt);
    bool PlayCrawlIdleAnim(AnimCueEnd_MsgData* end);
    void UpdateNormalCrawlCamera(bool a, bool b);
    // The hook probe: 0 no hit, else the segment (1-3) that hit.
    uint32_t CheckHookRayCollision(PSRayIntersectionOut& out, uint32_t maskA, uint32_t maskB, const BXVector3& start,
                                   const BXVector3& d1, const BXVector3* d2, const BXVector3* d3);
    // IK.
    void UpdateIKLegOri(uint32_t leg, const BXVector3& target, const BXVector3* pole, float poleWeight);
    void UpdateIKArmOri(uint32_t arm, const BXVector3& target, const BXVector3* pole);
    void UpdateIKFeetOri(float step, uint32_t leg, const BXVector3& normal, const BXMatrix3& footOri,
                         const BXVector3& up);
    void UpdateCrawlIK(float dt);
    // The IK log of the last solves (end-to-target distance per limb: legs 0-1, arms 2-3).
    float mafIKError[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Crawl members.
    BXVector3 mvCrawlPos;
    BXVector3 mvCrawlNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlForward{0.0f, 0.0f, 1.0f};
    BXVector3 mvCrawlWantedDir{0.0f, 0.0f, 1.0f};
    uint32_t muiCrawlType = kCrawl_Wall;
    BXMatrix3 mCrawlInputFrame{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float mafCrawlPrevStick[2] = {0.0f, 0.0f};
    bool mbCrawlPrevStick = false;
    BXVector3 mvCrawlArmsNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlLegsNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlArmsTarget{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlLegsTarget{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlMeanNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlRefUp{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlCamRefNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlTransitTarget;
    BXVector3 mvCrawlTransitStart;
    BXMatrix3 mCrawlTransitMatrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BXMatrix3 mCrawlVisual{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BXVector3 mvCrawlSteerDir{0.0f, 0.0f, 1.0f};
    uint32_t muiCrawlBlocked = 0;
    BXVector3 mvCrawlObstaclePoint;
    BXVector3 mvCrawlSideObstaclePoint;
    BXVector3 mvCrawlSideObstacleDir;
    uint8_t mucCrawlObstacle = 0;
    uint8_t mucCrawlObstFlags = 0;
    uint8_t mucCrawlFlags = 0;
    uint32_t muiCrawlSavedState = 0xFFFF;
    uint32_t muiCrawlAfterTransit = 0xFFFF;
    uint32_t muiCrawlTransitAnim = 0;
    float mfWallPushTime = 0.0f;
    float mfCrawlMoveTime = 0.0f;
    float mfCrawlTransitTimer = 0.0f;
    float mfCrawlTransitDuration = 0.0f;
    float mfCrawlTransitEnd = 0.0f;
    float mfCrawlTurnBlend = 0.0f;
    float mfHandsOnWallBlend = 0.0f;
    bool mbCrawlExitAllowed = true;
    bool mbCrawlInputHold = false;
    bool mbCrawlDetach = false;
    bool mbNoWallUnder = false;
    bool mbWallPushing = false;
    GameObjHandle mhCrawlCamera = kInvalidGameObjHandle;
    // The confined crawl (BaseHeroVKCrawlConfined.cpp): the record a confined crawl object
    // fills (spline -1 when none runs), the distance along the spline, the node passed last
    // (0xFF none), whether it started at the far end, the guidance direction, the nearest spline
    // point, the speed and the last stick magnitude and signed direction.
    // Log ("hero"): "F<frame> <name> confined start|stop <spline> exit <k>".
    struct ConfinedCrawlData {
        GameObjHandle hSpline = kInvalidGameObjHandle;
        GameObjHandle hCamera = kInvalidGameObjHandle;
        uint32_t uiBothDirections = 0;
        uint32_t uiExitKind = 0;
        float fSpeed = 1.0f;
    };
    static_assert(sizeof(ConfinedCrawlData) == 20, "the confined crawl record is 20 bytes");
    // Kind-28 spline node data (a parameter block, from its start): the kind word at byte 8,
    // then the speed, the both-directions flag and the exit kind from byte 12.
    static constexpr uint32_t kConfinedNodeKind = 28;
    void UpdateConfinedCrawlSpline(bool forward);
    BXVector3 GetConfinedCrawlInput(float* magnitude);
    ConfinedCrawlData mConfined;
    float mfConfinedDist = 0.0f;
    uint32_t muiConfinedNode = 0xFF;
    bool mbConfinedFarEnd = false;
    BXVector3 mvConfinedGuide{0.0f, 0.0f, 1.0f};
    BXVector3 mvConfinedNearest;
    float mfConfinedSpeed = 1.0f;
    float mafConfinedInput[2] = {0.0f, 1.0f};
    // ============================================================================================

public:
    // ============================================================================================
    // Web zip and perching (BaseHeroVKZip.cpp, BaseHeroVKPerch.cpp): the zip to a node along a
    // two-point spline (WebZip 40), the leap off it (WebZipLeap 41), the perch (WebZipPerch 42),
    // the perch auto-lock of the airborne states and the getting off (GetOffPerch 43). The zip
    // target is mhZipNode. The arithmetic lives in Helper/ZipPerchMath.
    // Log ("hero"): "zip to <node> kind k end x y z", "zip sweep <n>", "path restored blocked",
    // "zip arrived", "perched on <node>", "leap v x y z".
    // --------------------------------------------------------------------------------------------
    struct PerchTargetAcquisitionCommonData {
        float fDt = 0.0f;
        BXVector3 vVelocity;
        float fSpeed = 0.0f;
        BXVector3 vVelocityDir;
        BXVector3 vHorizontalVelocity;
        BXVector3 vHorizontalDir;
        float fHorizontalSpeed = 0.0f;
        BXVector3 vPosition;
        BXVector3 vGravity;
        BXVector3 vStickDir;
        BXVector3 vStickSide;
        float fStickMagnitude = 0.0f;
        BXVector3 vNeededAccel;
    };
    struct PerchAutoLockTargetInfo {
        uint32_t uiWord = 0xFFFFFFFFu;
        GameObjHandle hNode = kInvalidGameObjHandle;
        AnchorParams Params;
    };
    enum ZipFlag_e : uint32_t {
        kZip_LandingStarted = 0x1,
        kZip_Arrived = 0x2,
        kZip_Perched = 0x4,
        kZip_LandOnTarget = 0x8,
        kZip_PerchReady = 0x10,
        kZip_KeepCamera = 0x20,
        kZip_LeapFreeze = 0x40,
        kZip_LeapNoSteer = 0x80,
        kZip_FromWall = 0x100,
        kZip_FollowTarget = 0x200,
        kZip_PathChanged = 0x400,
        kZip_PathBlocked = 0x800,
        kZip_CrouchLook = 0x1000,
        kZip_ArrivalAnimDone = 0x2000,
        kZip_NoAdapt = 0x4000,
        kZip_PerchSettling = 0x8000,
    };
    // The web test's zip (the stored anchor taken); false without an anchor of state 1.
    bool TryDoWebZip();
    void CreateWebZipPath(GameObjHandle target);
    void UpdateWebZipPath(GameObjHandle target, bool adaptSpeed, BXVector3* extra);
    void UpdateWebZipMove(float dt);
    void UpdateWebZipRope(float dt);
    void UpdateWebZipKick();
    void StartWebZipLand();
    bool CheckWebzipLeap(bool switchState);
    bool AdaptZipPathToEnvironment(GameObjHandle path, uint32_t first, uint32_t second, uint32_t attempts);
    void CreateWebZipPerchPath(GameObjHandle target);
    void UpdateWebZipPerchPath(GameObjHandle target);
    void SetWebZipAnimAngle();
    void SetWebZipAnimSpeed();
    void UpdateWebZipPostPhysic(float dt);
    void UpdateWebzipLandPos(GameObjHandle target);
    void UpdateWebZipCrouchLook(float dt);
    float GetPerchScore(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    bool IsPerchReachable(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    bool GetNeededAccel(PerchTargetAcquisitionCommonData& data, const BXVector3& target, BXVector3& accel);
    bool UpdatePerched(float dt);
    bool CheckPerchToIdle(float dt);
    void InitCommonPerchTargetAcquisitionData(float dt, PerchTargetAcquisitionCommonData& data);
    bool GetBestPerchTarget(PerchTargetAcquisitionCommonData& data, PerchAutoLockTargetInfo& out,
                            GameObjHandle excluded);
    bool AdjustVelToGetOnTarget(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    BXVector3 GetAdditionalVelToGetOffPerch(const BXVector3& direction);
    // The zip input (logic input 59 went down) with a fresh anchor search: the stand-in for the
    // web test's zip branch until the swing's web test takes it over.
    bool CheckWebZipInput(float dt);
    // The zip to the nearest reachable free node ahead within range; false when there is none.
    bool TryWebZipAhead();
    // The node's parameters copied field by field (perch height and catch radius at least 0);
    // false when the node does not answer.
    static bool ReadNodeParams(GameObjHandle node, AnchorParams& out);
    // An object that exists and is not killed; an object's position and axes (identity when it
    // does not answer).
    static bool ZipObjAlive(GameObjHandle h);
    static BXVector3 ZipObjPos(GameObjHandle h, BXVector3* up = nullptr, BXVector3* at = nullptr,
                               BXVector3* right = nullptr);
    // The perch point h above p, snapped down onto what lies within 2h below (p + h - miss when
    // nothing does); h of 0 gives p itself without a probe.
    BXVector3 SnappedPerchPoint(const BXVector3& p, float h, float miss) const;
    // A two-point world-space path (-1 when none could be made).
    static GameObjHandle CreateZipSpline(const BSplinePoint (&points)[2]);
    // The object that gives a node's point: its linked object when alive, else the node.
    BXVector3 NodePoint(GameObjHandle node, const AnchorParams& params, GameObjHandle* used = nullptr) const;
    uint32_t GetZipFlags() const { return muiZipFlags; }
    uint32_t GetZipKind() const { return muiZipKind; }
    GameObjHandle GetZipPath() const { return mhZipPath; }
    GameObjHandle GetCurrentPerchTarget() const { return miPerchTarget; }
    float GetZipTime() const { return mfZipTime; }

protected:
    float ZipTuningF(uint32_t offset, float fallback) const;
    zipperch::ZipTuning ReadZipTuning() const;
    void KillZipPath();
    void KillZipRope();
    // The zip's sound (sound record 2: zip, leap and perch) started on the hero, replacing one
    // still playing; nothing when the data has no such sound. StopZipSound stops it.
    void StartZipSound();
    void StopZipSound();
    // EnterWebZip's camera: the reported camera turned toward the lead and reset.
    void TurnZipCamera();
    void TakeAnchor(const GetAnchorData& anchor);
    void SendFreezeFrame(float fourth);
    void StoreRelativePerchOri();
    GetAnchorData mZipAnchor;
    uint8_t mucZipAnchorState = 0;
    GameObjHandle mhZipSecondTarget = kInvalidGameObjHandle;
    GameObjHandle mhZipPath = kInvalidGameObjHandle;
    GameObjHandle mhZipRope = kInvalidGameObjHandle;
    uint32_t muiZipKind = 0;
    float mfZipHeight = 0.0f;
    uint32_t muiZipFlags = 0;
    bool mbZipInterruptible = false;
    bool mbZipLand = false;
    bool mbZipRopePull = false;      // the rope's pull on a light parent is still to come
    bool mbZipWebReady = true;
    BXVector3 mvZipStartOffset;
    BXVector3 mvZipCameraLead;
    BXVector3 mvZipEntryVelocity;
    BXVector3 mvZipStartUp{0.0f, 1.0f, 0.0f};
    float mfZipTime = 0.0f;
    float mfZipAnimAngle = 0.0f;
    float mfZipMotionTime = 0.0f;    // the zip motion's clock (entry 70's time)
    float mfZipMotionDuration = 0.0f;
    zipperch::ZipAnimSpeeds mZipSpeeds;
    float mfZipTravelled = 0.0f;     // distance along the perch path
    float mfPerchSpeed = 2.0f;
    float mfZipLandAnimLeft = -1.0f; // a missing landing animation: time to its end
    BXMatrix3 mZipRelOri{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t muiZipSound = 0xFFFFFFFFu;
    zipperch::GetOffTimer mGetOff;
    PerchAutoLockTargetInfo mPerchTargetInfo;
    PerchAutoLockTargetInfo mPreviousPerchInfo;
    float mfPerchSearchTimer = 0.0f;
    uint32_t muiZipLoggedHits = 0;
    // ============================================================================================

public:
    BaseHeroVK(const BaseHeroVK&) = delete;
    BaseHeroVK& operator=(const BaseHeroVK&) = delete;

protected:
    // The state event hooks.
    void PreStateUpdate(float dt);
    void PostStateUpdate(float dt);
    void PreEnter(uint32_t leftState);
    void PostEnter(uint32_t leftState);
    // Allocates the per-state tables for `count` states (the concrete hero's constructor).
    void AllocateStateTables(uint32_t count);
    // The parameter block's float at `offset`, or `fallback` (a short block is logged once).
    float ParamF32(uint32_t offset, float fallback) const;
    // Whether the block holds the 4 bytes at `offset` (the first short read is logged).
    bool ParamFits(uint32_t offset) const;
    uint32_t ParamU32(uint32_t offset, uint32_t fallback) const;
    const char* LogName() const;
    uint32_t ParentOf(uint32_t state) const;
    void ActivateHealth();
    void InstantStopVelkarSense();
    // The combat messages' handler: nonzero when it took the message (none until combat exists).
    int32_t HandleCombatMessages(uint32_t message, void* data);
    // kMsg_ExternalControl: start or stop being held by a controller.
    int32_t HandleExternalControl(void* data);
    // kMsg_Respawn: back at the universe's respawn transform, activated again.
    void Respawn();
    // An up axis with at least this y is a floor (no wall crawl at activation).
    static constexpr float kFloorMinUp = 0.7f;

    // The states' callbacks.
    void EnterAttack(uint32_t previous);
    void ExitAttack(uint32_t next);
    void PreUpdateAttack(float dt);
    void EnterHurt(uint32_t previous);
    void ExitHurt(uint32_t next);
    void PreUpdateHurt(float dt);
    void EnterInactive(uint32_t previous);
    void EnterInCutscene(uint32_t previous);
    void ExitInCutscene(uint32_t next);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void EnterRun(uint32_t previous);
    void UpdateRun(float dt);
    void ExitRun(uint32_t next);
    void EnterForceWalkIdle(uint32_t previous);
    void UpdateForceWalkIdle(float dt);
    void ExitForceWalkIdle(uint32_t next);
    void EnterForceWalkMove(uint32_t previous);
    void UpdateForceWalkMove(float dt);
    void EnterJump(uint32_t previous);
    void UpdateJump(float dt);
    void ExitJump(uint32_t next);
    void EnterJumpOut(uint32_t previous);
    void UpdateJumpOut(float dt);
    void ExitJumpOut(uint32_t next);
    void EnterJumpToWebSwing(uint32_t previous);
    void UpdateJumpToWebSwing(float dt);
    void ExitJumpToWebSwing(uint32_t next);
    void EnterDoubleJump(uint32_t previous);
    void UpdateDoubleJump(float dt);
    void ExitDoubleJump(uint32_t next);
    void EnterFailJump(uint32_t previous);
    void UpdateFailJump(float dt);
    void EnterFall(uint32_t previous);
    void UpdateFall(float dt);
    void ExitFall(uint32_t next);
    void EnterOffLimitPushBack(uint32_t previous);
    void UpdateOffLimitPushBack(float dt);
    void ExitOffLimitPushBack(uint32_t next);
    void EnterHurtFall(uint32_t previous);
    void UpdateHurtFall(float dt);
    void EnterLand(uint32_t previous);
    void UpdateLand(float dt);
    void ExitLand(uint32_t next);
    void EnterCombo(uint32_t previous);
    void UpdateCombo(float dt);
    void ExitCombo(uint32_t next);
    void EnterComboOutro(uint32_t previous);
    void UpdateComboOutro(float dt);
    void ExitComboOutro(uint32_t next);
    void EnterComboGrabIntro(uint32_t previous);
    void UpdateComboGrabIntro(float dt);
    void ExitComboGrabIntro(uint32_t next);
    void EnterComboGrab(uint32_t previous);
    void UpdateComboGrab(float dt);
    void ExitComboGrab(uint32_t next);
    void EnterComboGrabOutro(uint32_t previous);
    void UpdateComboGrabOutro(float dt);
    void ExitComboGrabOutro(uint32_t next);
    void EnterComboAerialGrab(uint32_t previous);
    void UpdateComboAerialGrab(float dt);
    void ExitComboAerialGrab(uint32_t next);
    void EnterComboAerialGrabThrow(uint32_t previous);
    void UpdateComboAerialGrabThrow(float dt);
    void ExitComboAerialGrabThrow(uint32_t next);
    void EnterComboVelkarRush(uint32_t previous);
    void UpdateComboVelkarRush(float dt);
    void ExitComboVelkarRush(uint32_t next);
    void EnterComboIterativeChargedAttack(uint32_t previous);
    void UpdateComboIterativeChargedAttack(float dt);
    void ExitComboIterativeChargedAttack(uint32_t next);
    void EnterAirLauncherIntro(uint32_t previous);
    void EnterAirLauncher(uint32_t previous);
    void UpdateAirLauncher(float dt);
    void ExitAirLauncher(uint32_t next);
    void EnterWebStrike(uint32_t previous);
    void UpdateWebStrike(float dt);
    void ExitWebStrike(uint32_t next);
    void EnterWebStrikeOutro(uint32_t previous);
    void UpdateWebStrikeOutro(float dt);
    void ExitWebStrikeOutro(uint32_t next);
    void EnterWebStrikeInAirOutro(uint32_t previous);
    void UpdateWebStrikeInAirOutro(float dt);
    void ExitWebStrikeInAirOutro(uint32_t next);
    void EnterWebStrikePunchPerch(uint32_t previous);
    void UpdateWebStrikePunchPerch(float dt);
    void ExitWebStrikePunchPerch(uint32_t next);
    void EnterAerialWebStrikeSlam(uint32_t previous);
    void UpdateAerialWebStrikeSlam(float dt);
    void ExitAerialWebStrikeSlam(uint32_t next);
    void EnterAerialWebStrikeSlamOutro(uint32_t previous);
    void UpdateAerialWebStrikeSlamOutro(float dt);
    void ExitAerialWebStrikeSlamOutro(uint32_t next);
    void EnterWebStrikeEvade(uint32_t previous);
    void UpdateWebStrikeEvade(float dt);
    void ExitWebStrikeEvade(uint32_t next);
    void EnterAerialWebStrikeEvadeOutro(uint32_t previous);
    void UpdateAerialWebStrikeEvadeOutro(float dt);
    void EnterAerialWebStrikeEvadeToFall(uint32_t previous);
    void EnterWebZip(uint32_t previous);
    void UpdateWebZip(float dt);
    void ExitWebZip(uint32_t next);
    void EnterWebZipLeap(uint32_t previous);
    void UpdateWebZipLeap(float dt);
    void ExitWebZipLeap(uint32_t next);
    void EnterWebZipPerch(uint32_t previous);
    void UpdateWebZipPerch(float dt);
    void ExitWebZipPerch(uint32_t next);
    void EnterGetOffPerch(uint32_t previous);
    void UpdateGetOffPerch(float dt);
    void EnterWebClimb(uint32_t previous);
    void UpdateWebClimb(float dt);
    void ExitWebClimb(uint32_t next);
    void EnterWebSwingIn(uint32_t previous);
    void UpdateWebSwingIn(float dt);
    void ExitWebSwingIn(uint32_t next);
    void EnterWebSwing(uint32_t previous);
    void UpdateWebSwing(float dt);
    void ExitWebSwing(uint32_t next);
    void EnterWebSwingOut(uint32_t previous);
    void UpdateWebSwingOut(float dt);
    void ExitWebSwingOut(uint32_t next);
    void EnterHurtSmall(uint32_t previous);
    void UpdateHurtSmall(float dt);
    void ExitHurtSmall(uint32_t next);
    void EnterHurtMedium(uint32_t previous);
    void UpdateHurtMedium(float dt);
    void ExitHurtMedium(uint32_t next);
    void EnterHurtStrong(uint32_t previous);
    void UpdateHurtStrong(float dt);
    void ExitHurtStrong(uint32_t next);
    void EnterHurtGiant(uint32_t previous);
    void UpdateHurtGiant(float dt);
    void ExitHurtGiant(uint32_t next);
    void EnterHurtAir(uint32_t previous);
    void UpdateHurtAir(float dt);
    void ExitHurtAir(uint32_t next);
    void EnterHurtElectric(uint32_t previous);
    void UpdateHurtElectric(float dt);
    void EnterHurtElectricRecover(uint32_t previous);
    void UpdateHurtElectricRecover(float dt);
    void ExitHurtElectricRecover(uint32_t next);
    void EnterHurtPropelled(uint32_t previous);
    void UpdateHurtPropelled(float dt);
    void ExitHurtPropelled(uint32_t next);
    void EnterHurtPropelledInWall(uint32_t previous);
    void UpdateHurtPropelledInWall(float dt);
    void ExitHurtPropelledInWall(uint32_t next);
    void EnterHurtPropelledLand(uint32_t previous);
    void UpdateHurtPropelledLand(float dt);
    void ExitHurtPropelledLand(uint32_t next);
    void EnterGrabNothing(uint32_t previous);
    void UpdateGrabNothing(float dt);
    void EnterAerialWebGrab(uint32_t previous);
    void UpdateAerialWebGrab(float dt);
    void ExitAerialWebGrab(uint32_t next);
    void EnterAerialWebThrow(uint32_t previous);
    void UpdateAerialWebThrow(float dt);
    void ExitAerialWebThrow(uint32_t next);
    void EnterAerialWebThrowOut(uint32_t previous);
    void UpdateAerialWebThrowOut(float dt);
    void ExitAerialWebThrowOut(uint32_t next);
    void EnterWebGrab(uint32_t previous);
    void UpdateWebGrab(float dt);
    void ExitWebGrab(uint32_t next);
    void EnterWebThrow(uint32_t previous);
    void UpdateWebThrow(float dt);
    void ExitWebThrow(uint32_t next);
    void EnterWebThrowOut(uint32_t previous);
    void EnterWebThrowKickObjectIn(uint32_t previous);
    void UpdateWebThrowKickObjectIn(float dt);
    void ExitWebThrowKickObjectIn(uint32_t next);
    void EnterWebThrowKickObject(uint32_t previous);
    void UpdateWebThrowKickObject(float dt);
    void ExitWebThrowKickObject(uint32_t next);
    void EnterWebThrowOnTarget(uint32_t previous);
    void UpdateWebThrowOnTarget(float dt);
    void ExitWebThrowOnTarget(uint32_t next);
    void EnterEagleKick(uint32_t previous);
    void UpdateEagleKick(float dt);
    void ExitEagleKick(uint32_t next);
    void EnterEagleKickOutro(uint32_t previous);
    void UpdateEagleKickOutro(float dt);
    void ExitEagleKickOutro(uint32_t next);
    void EnterAerialAttack(uint32_t previous);
    void UpdateAerialAttack(float dt);
    void ExitAerialAttack(uint32_t next);
    void EnterAerialAttackOutro(uint32_t previous);
    void UpdateAerialAttackOutro(float dt);
    void EnterExternalControl(uint32_t previous);
    void UpdateExternalControl(float dt);
    void ExitExternalControl(uint32_t next);
    void UpdateFPDeath(float dt);
    void ExitFPDeath(uint32_t next);
    void EnterDeath(uint32_t previous);
    void ExitDeath(uint32_t next);
    void EnterPickUpObj(uint32_t previous);
    void UpdatePickUpObj(float dt);
    void ExitPickUpObj(uint32_t next);
    void EnterLedgeIdle(uint32_t previous);
    void UpdateLedgeIdle(float dt);
    void ExitLedgeIdle(uint32_t next);
    void EnterLedgeRun(uint32_t previous);
    void UpdateLedgeRun(float dt);
    void ExitLedgeRun(uint32_t next);
    void EnterCrawlIdle(uint32_t previous);
    void UpdateCrawlIdle(float dt);
    void ExitCrawlIdle(uint32_t next);
    void EnterCrawlMove(uint32_t previous);
    void UpdateCrawlMove(float dt);
    void ExitCrawlMove(uint32_t next);
    void EnterCrawlToRoof(uint32_t previous);
    void UpdateCrawlToRoof(float dt);
    void ExitCrawlToRoof(uint32_t next);
    void EnterCrawlToFloor(uint32_t previous);
    void UpdateCrawlToFloor(float dt);
    void ExitCrawlToFloor(uint32_t next);
    void EnterCrawlToJump(uint32_t previous);
    void UpdateCrawlToJump(float dt);
    void ExitCrawlToJump(uint32_t next);
    void EnterCrawlToSwing(uint32_t previous);
    void ExitCrawlToSwing(uint32_t next);
    void ExitCrawlForSwing(uint32_t next);
    void EnterTransitToCrawl(uint32_t previous);
    void UpdateTransitToCrawl(float dt);
    void ExitTransitToCrawl(uint32_t next);

    // Embedded parts, in construction order.
    VKWebshotModule mWebshotModule;
    VKMouvementSoundModule mMouvementSoundModule;
    AnimTreeHelper maAnimTrees[5];
    StateAnimTreeHelper mStateAnimHelper;
    AnimTreeHelper maSecondaryAnimTrees[4];
    GameObjHandle mahObjects[2];
    AnchorParams mAnchorParams;
    CollisionInterpolationModule mCollisionInterpolation;
    ComboData maComboData[3];
    PairedAnimatedObjectHelper maPairedHelpers[4];
    ComboFX maComboFX[kComboFXCount];
    HitData mHit;
    HitHelper<10> mHitList;
    MoveHelper mLookHelper;
    ContactVelocityHelper mContactVelocity;
    ControllerUpdateMsgData mControllerRecord;
    WebSwingHelper mWebSwing;
    AnchorHelper mAnchorHelper;
    GetAnchorData maAnchorResults[2];
    ButtonMashingHelper mButtonMashing;
    Shadow3dObjParams mShadowParams;
    KillHeroData mKillRequest;
    ComboHelper mComboHelper;
    MoveHelper mCrawlLookHelper;
    AutopilotHelper mAutopilot;

    // Per-state tables (allocated by the concrete hero for its state count).
    uint32_t* mpuiStateCameraSlots;
    uint32_t* mpuiStateContexts;
    uint8_t* mpucStateGravity;
    uint32_t muiStateTableCount;
    uint32_t muiDoubleJumpCameraSlot;

    RegisterCamData maCameras[kCameraSlotCount];
    uint32_t maBones[kBoneCount];
    int32_t maiPrimitives[kPrimitiveCount];
    float mafMainPrimDim[3];
    AudioVariable maAudioVariables[kAudioVariableCount];
    uint32_t mauiTimers[kTimerCount];
    uint32_t maPhysicModules[4];
    uint32_t mauiBlocks[3];

    HeroStateSet mPerchHelpStates;
    GameObjHandle mhSelf;
    GameObjHandle mhActingCamera;
    GameObjHandle mhCameraToUnregister;
    GameObjHandle mhController;
    GameObjHandle mhZipNode;
    GameObjHandle mhLedgeObject;
    GameObjHandle mhChallengeListener;
    uint32_t muiInputChannel;
    uint32_t muiStateFlags;
    uint32_t muiPreviousState;
    uint32_t muiPendingHitEffect;
    uint32_t muiExitState;
    uint32_t muiControlParam;
    uint32_t muiGroundIdleState;
    uint32_t muiHitEffectCalls;
    uint32_t muiWebshotInitCount;
    uint32_t muiMusicStatus;
    float mfGroundDistance;
    uint8_t mucControlKind;
    bool mbDeathPending;
    bool mbStunned;
    bool mbPerched;
    bool mbElectricWhileCrawling;
    bool mbLedgeFlag;
    bool mbWebshotDataSet;
    bool mbWebshotDataInitDone;
    bool mbVulnerable;
    bool mbSkipWallTest;
    bool mbPendingForceCrawl;
    mutable bool mbParamShortLogged;
    bool mbActive;
    bool mbCrawlStarted;
    uint32_t muiFurtherBlock;
    // ---- Hurt, stun, death and look-at members ----
    // The state a transition leaves, recorded before its exits: the state lines show it rather
    // than the group parent the enter hooks are given when a transition leaves a group.
    void PreExit(uint32_t next);
    uint32_t LeftStateShown(uint32_t leftState) const;
    uint32_t muiLeafLeftState = 0xFFFF;
    void PlayHurtAnim(uint32_t slot, uint32_t mode, float blend);
    void TickHurtAnim(float dt);
    uint32_t HurtAnimResource(uint32_t slot) const;
    uint32_t PickHurtSlot(uint32_t first);
    void FaceHit(uint32_t slot);
    void EndMainAbilityForHurt();
    void HurtStrongOrGiantUpdate(float dt, bool giant);
    void PushDeathMusic();
    void TellCombatEnemies();
    void SetGravityY(float y);
    GameObjHandle mhLastAttacker = kInvalidGameObjHandle;
    GameObjHandle mhHitListener = kInvalidGameObjHandle;
    GameObjHandle mhKiller = kInvalidGameObjHandle;
    uint32_t muiHurtFlags = kHurtFlag_AcceptAnyAttacker;
    uint32_t muiHurtKindWord = 0;
    BUVector3 mvHurtDirection{0.0f, 0.0f, 0.0f};
    BUVector3 mvHitOrigin{0.0f, 0.0f, 0.0f};
    uint32_t muiHurtDataFlags = 0;  // 0x2: the direction is given rather than the origin
    float mfHitForce = 1.0f;
    uint8_t mucHurtKind = 0;  // 3 air, 5 strong, 6 giant
    uint32_t muiHurtSlot = 0xFFFFFFFFu;  // the reaction animation playing (its slot)
    float mfHurtAnimLeft = -1.0f;  // an animation missing from the data: time to its end
    float mfHurtTimer = 0.0f;
    float mfLandingTimer = 0.0f;
    float mfElectricTimer = 0.0f;
    float mfDeathTimer = 0.0f;
    BUVector3 mvPropelledDir{0.0f, 0.0f, 1.0f};
    uint32_t muiPropelledFlags = 0;  // 1 turning, 2 in wall, 4 ground check
    bool mbHurtCanEnd = false;
    bool mbDeathFromAnim = false;
    bool mbFPDeathLook = true;
    bool mbAnimAllowsStateChange = true;
    bool mbMediumVariant = false;
    uint32_t muiGiantCameraSlot = 0;
    uint32_t muiDeathBusy = 0xFFFFFFFFu;
    // Stun.
    StunnedModeArgs mStunArgs;
    uint8_t mucStunPhase = 0;  // 0 none, 1 fade-in, 2 full, 3 fade-out
    float mfStunInterval = 0.0f;
    float mfStunHold = 0.0f;
    float mfStunTransLeft = 0.0f;
    float mfStunTransTime = 0.0f;
    float mafStunFactor[3] = {1.0f, 1.0f, 1.0f};  // from, current, to
    float mafStunOffset[3] = {0.0f, 0.0f, 0.0f};  // radians: from, current, to
    bool mbStunTransition = false;
    uint32_t muiStunSound = 0xFFFFFFFFu;
    // ---- end of hurt, stun, death and look-at members ----
    // The name the log lines give the hero (the concrete class's).
    const char* mszLogName;

    // ===== Ground locomotion members (see the block of operations above) =====
    // The external-control module holding layer 0 (none: null).
    VKExternalControlModule* mpExternalControlModule = nullptr;
    // A started module waiting for the hero to stand on the ground (the forced walk's idle).
    VKExternalControlModule* mpPendingExternalControlModule = nullptr;
    uint32_t mauiAnims[kAnimSlotCount] = {};
    uint32_t mauiRunAnimIndices[6] = {16, 17, 12, 13, 18, 19};
    // Velocity snapshot: the logic-frame displacement over the stored frame time, less the
    // support velocity; with the position and time it came from. Facing snapshot: the forward
    // axis at the end of the last logic update.
    BXVector3 mvLastPos;
    float mfLastFrameTime = 0.0f;
    BXVector3 mvVelSnapshot;
    BXVector3 mvFacingSnapshot{0.0f, 0.0f, 1.0f};
    bool mbRunVelocityHold = false;
    // The stick's camera frame, latched or not, and the stick values it was latched with.
    BXMatrix3 mInputFrame{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float mafLatchedStick[2] = {0.0f, 0.0f};
    bool mbInputFrameLatched = false;
    bool mbFlattenInputFrame = false;
    float mfPendingLedgeYaw = 0.0f;
    BXVector3 mvGroundNormal{0.0f, 1.0f, 0.0f};
    float mfMaxStickMagnitude = 1.0f;
    float mfSpeedFactor = 1.0f;
    // Walk/run blend (0 walk, 1 run), lean factor and the lean cues' animations.
    float mfWalkRunBlendRaw = 0.0f;
    float mfWalkRunBlend = 0.0f;
    float mfLeanFactor = 0.0f;
    float mafCueRates[2] = {1.0f, 1.0f};  // walk and run cue speeds last set
    uint32_t mauiLeanPlaying[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float mfMoveTypeDelay = 0.0f;
    float mfComboIdleTimeout = 3.4028235e38f;
    bool mbStrafing = false;
    // Stunned-mode terms read by the ground velocity (the stun's part drives them).
    float mfStunnedSpeedSetting = 1.0f;
    float mfStunnedFactor = 0.0f;
    float mfStunnedDriftAngle = 0.0f;
    // Running start.
    uint8_t mucRunStartPhase = 0;
    uint32_t muiRunStartKind = 0;
    float mfRunStartTimer = 0.0f;
    float mfRunStartSwitch = 0.0f;
    float mfRunStartEnd = 0.0f;
    uint32_t mauiRunStartHud[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // IK.
    float mfPelvisOffset = 0.0f;
    float mafFootOffset[2] = {0.0f, 0.0f};
    BXVector3 mavFootNormal[2] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    uint32_t muiIKFrame = 0xFFFFFFFFu;
    bool mbIKOn = false;
    // Idle animations and combat stance.
    bool mbInCombat = false;
    bool mbCombatStance = false;
    float mfCombatStanceTimer = 0.0f;
    bool mbCombatIdle = false;
    bool mbCombatIdleShown = false;
    bool mbIdleVariant = false;
    bool mbIdleNoLoopReset = false;
    float mfIdleVariation = 0.0f;
    GameObjHandle mhCombatReminder = kInvalidGameObjHandle;
    float mfCombatReminderTimer = 0.0f;
    uint32_t muiOneShotAnim = 0xFFFFFFFFu;
    float mfOneShotTimer = 0.0f;
    // Smooth pause, force walk, freeze timers, per-frame flags.
    uint32_t muiSmoothPauseMask = 0;
    uint32_t muiInputMaskHandle = 0xFFFFFFFFu;
    bool mbWalkOnly = false;
    bool mbMainAbilityAllowed = true;
    bool mbAutopilot = false;
    bool mbEffectsRequested = false;
    bool mbSwingZipReleased = false;
    float mfSwingInput = 0.0f;
    float mfFreezeTime = 0.0f;
    float mfKillFreezeCooldown = 0.0f;
    uint32_t muiMoveLoopSound = 0xFFFFFFFFu;
    // Pick-up.
    GameObjHandle mhPickUpObject = kInvalidGameObjHandle;
    uint32_t muiPickUpWord = 0;
    uint32_t muiPickUpAnim = 0xFFFFFFFFu;
    // Physics callbacks.
    BXVector3 mvSupportVelocity;
    BXVector3 mvAirControlForce;
    bool mbAirControlForce = false;
    float mfJumpUpSpeed = 0.0f;
    BXVector3 mvExitVelocity;
    BXVector3 mvFallVelocity;
    bool mbSwinging = false;
    BXVector3 mvPushBackDir;
    bool mbPushBack = false;
    bool mbCollisionInterpolation = false;
    bool mbControllerPending = false;
    uint32_t muiGroundMaterial = 0;
    mutable bool mbBadSpeedLogged = false;
    // An infinite tuning word was replaced by its default (told once).
    mutable bool mbBadTuningLogged = false;
    bool mbTurning = false;
    bool mbAnimAllowsChange = false;
    bool mbSmoothPaused = false;
    float mfCombatStanceDuration = 0.0f;
    float mafFootRestHeight[2] = {0.0f, 0.0f};
    // The idle and look-around slots playing, and the look-at point.
    uint32_t muiIdleSlot = 0xFFFFFFFFu;
    uint32_t muiLookSlot = 0xFFFFFFFFu;
    bool mbLookAtSet = false;
    BXVector3 mvLookAtPoint;

    // ============================================================================================
    // Web swing (BaseHeroVKSwing.cpp): the swing and zip inputs, the swing's anchor, the states
    // JumpToWebSwing (10), WebSwingIn (45), WebSwing (46), WebSwingOut (47) and CrawlToSwing (83),
    // the pendulum of the physics pre-update, the swing animation blend, the ropes of the
    // animation events and the collision prediction of the swing arc.
    // Log ("hero"): "F<frame> <name> anchor <node name|free> at x y z rope L state s" when a swing
    // accepts an anchor, "F<frame> <name> swing release v x y z"; ("heroframe") one line per
    // physics step while attached: "F<frame> <name> swing rope L dist d".
    // --------------------------------------------------------------------------------------------
public:
    static constexpr uint32_t kInput_Swing = 58;
    static constexpr uint32_t kInput_Zip = 59;
    static constexpr uint32_t kInput_WebShot = 60;
    static constexpr uint32_t kReward_Anchors = 25;
    static constexpr uint32_t kReward_WebSwing = 26;
    static constexpr uint32_t kSwingCameraSlot = 7;
    // Hand and wall bits of the swing (one byte): wall flag A, wall flag B, the left hand swings.
    static constexpr uint8_t kSwingWallA = 0x1, kSwingWallB = 0x2, kSwingLeftHand = 0x4;
    // The swing's environment-collision flag on its primitive and the body's swing physics flag.
    static constexpr uint32_t kSwingColEnvFlag = 0x2000000u;
    static constexpr uint32_t kSwingBodyFlag = 0x1u;
    // The pull and speed limit the swing gives the pendulum at full rope ratio.
    static constexpr float kSwingPullAtFullRatio = 70.0f;
    static constexpr float kSwingLimitAtFullRatio = 30.0f;
    // Tuning of the swing (hero parameter block).
    static constexpr uint32_t kParam_SwingSideAtLong = 0xB0;
    static constexpr uint32_t kParam_SwingForwardAtLong = 0xB4;
    static constexpr uint32_t kParam_SwingSideAtShort = 0xC0;
    static constexpr uint32_t kParam_SwingForwardAtShort = 0xC4;
    static constexpr uint32_t kParam_SwingLookSpeed = 0x20;
    static constexpr uint32_t kParam_RopeRatioShort = 0x30;
    static constexpr uint32_t kParam_RopeRatioLong = 0x54;

    // The shared swing-and-zip button: held time, hold time, tap time and the last value.
    struct SwingButtonTimers {
        float fHeld = 0.0f;
        float fHold = 0.0f;
        float fTap = 0.0f;
        float fPrevious = 0.0f;
    };
    // One frame of the shared button with value `a`: whether it decided, and which.
    static bool SameButtonStep(SwingButtonTimers& t, float a, float dt, bool& swing, bool& zip);
    // The four steering tunables: sideways and forward at rope ratio 0 (short) and 1 (long).
    struct SwingSteerTuning {
        float fSideShort = 0.0f, fForwardShort = 0.0f, fSideLong = 0.0f, fForwardLong = 0.0f;
    };
    // The steering acceleration of one swing frame: rope direction (anchor-ward), velocity, the
    // hero's unit forward axis, the stick direction and magnitude, the rope-length ratio.
    static BXVector3 WebSwingSteering(const BXVector3& ropeDir, const BXVector3& velocity, const BXVector3& forward,
                                      const BXVector3& stick, float magnitude, float lengthRatio,
                                      const SwingSteerTuning& tuning);
    // How long the rope is between tunings 0x30 and 0x54, 0 to 1 (0 when they are equal).
    static float RopeLengthRatio(float length, float shortLength, float longLength);
    // How short the rope is: (ideal - length) / (ideal - 3.5), 0 to 1.
    static float RopeShortness(float length);

    bool CheckWebSwingFromSameInput(bool& swing, bool& zip, float dt);
    bool TryDoWebSwing();
    void UpdateAnchorData();
    float GetRopeRatio() const { return RopeShortness(mWebSwing.fRopeLength); }
    void StartWebSwingAttached();
    void EnableSwingCollisions(bool on);
    void UpdateWebSwingAnimBlend(float angle, float dt);
    void SwapWebSwingHandIfOnWallSide();
    void UpdateSwingOffset(float dt);
    void UpdateWebSwingCollisionPrediction(float dt);
    void ApplySwingOutImpulse();
    void CreateWebSwingInRope(WebRopeData& data);
    void CreateWebClimbRope(WebRopeData& data);
    // An animation's rope block (`size` bytes): false (nothing made) for a block shorter than
    // StartWebRopeArgs or a state that makes no rope.
    bool HandleWebRopeAnimEvent(const void* block, uint32_t size);
    // The swing animations' rope event (name CRC of "StartWebRope") and its handling.
    static uint32_t RopeEventId();
    bool HandleSwingRopeEvent();
    bool CheckCrawlToSwing(float dt);
    // The pendulum step of the physics pre-update (while attached).
    void PreUpdateWebSwing(float dt);
    // The swing planning's view of the hero.
    SwingHeroState MakeSwingHeroState();
    bool IsSwingAttached() const { return mbSwinging; }
    uint8_t GetSwingHandFlags() const { return mucSwingHandFlags; }
    uint8_t GetSwingPhase() const { return mucSwingPhase; }
    uint8_t GetAnchorResult() const { return mucAnchorResult; }
    const GetAnchorData& GetStoredAnchor() const { return mStoredAnchor; }
    GameObjHandle GetSwingRope() const { return mhSwingRope; }
    // The web-ready flag: the swing and zip inputs were let go since the last swing or zip.
    bool IsWebReady() const { return mbSwingZipReleased; }
    float GetSmallOscillationTime() const { return mfSmallOscTime; }
    bool IsSmallOscillation() const { return mbSmallOsc; }
    const BXVector3& GetSwingPlaneNormalNow() const { return mvSwingPlaneNormal; }
    WebSwingHelper& GetSwingHelper() { return mWebSwing; }
    WebSwingPlanner& GetSwingPlanner() { return mSwingPlanner; }
    const SwingButtonTimers& GetSwingButtonTimers() const { return mSwingButton; }
    GameObjHandle GetExternalRope(uint32_t i) const { return i < 3 ? mahExternalRopes[i] : kInvalidGameObjHandle; }

protected:
    // The web shot asked from a swing (the web-shot module takes it when it exists).
    void RequestSwingWebShot();
    // The zip start the swing input hands on to (the zip's TryDoWebZip plugs in here).
    bool SwingTryWebZip();
    // The crawl surface's normal (the crawl's own once it exists).
    BXVector3 SwingCrawlNormal() const;
    // The swing camera of slot 7 (-1 none).
    GameObjHandle SwingCamera() const;
    void SendSwingCamSide(int32_t side);
    // Plays a swing animation slot on the body node.
    bool PlaySwingAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend, float w0 = 0.0f);
    bool SwingAnimPlaying(uint32_t slot);
    void LogSwingAnchor(const GetAnchorData& data, float rope);
    // Hangs the swing from a node the indicator holds; false when it holds none usable.
    bool TakeIndicatedNode(const SwingHeroState& hero);
    void CommitSwingAnchor(const GetAnchorData& data, float rope, const BXVector3& point);
    void SwingWebShotInput();

    WebSwingPlanner mSwingPlanner{mAnchorHelper, mWebSwing};
    GetAnchorData mStoredAnchor;
    GetAnchorData mCommittedAnchor;
    BXVector3 mvCommittedSwingAnchor;
    BXVector3 mvSwingInDirection;
    BXVector3 mvSwingPlaneNormal{1.0f, 0.0f, 0.0f};
    BXVector3 mvCarriedMotion;
    float mfCarriedSpeed = 0.0f;
    SwingButtonTimers mSwingButton;
    uint8_t mucAnchorResult = 0;
    uint8_t mucSwingPhase = 0;
    uint8_t mucSwingHandFlags = 0;
    float mfSmallOscTime = 0.0f;
    float mfSwingHitListTimer = 0.0f;
    float mfSwingStateTime = 0.0f;
    float mfSwingInBlend = 0.0f;
    float mfSwingOffsetRatio = 0.0f;
    float mfPredictionTimer = 0.0f;
    float mfSwingOutTimer = 0.0f;
    float mfSwingStartAngle = 0.0f;
    float mfSwingSpan = 0.0f;
    float mfSwingProgress = 0.0f;
    float mfSwingLastAngle = 0.0f;
    uint32_t muiSwingSound = 0xFFFFFFFFu;
    uint32_t muiPendingWebShotNode = 0;
    GameObjHandle mhSwingRope = kInvalidGameObjHandle;
    GameObjHandle mahClimbRopes[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebStrikeRope = kInvalidGameObjHandle;
    GameObjHandle mahExternalRopes[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebLine = kInvalidGameObjHandle;
    GameObjHandle mhTempAnchor = kInvalidGameObjHandle;
    GameObjHandle mhSwingKickTarget = kInvalidGameObjHandle;
    GameObjHandle mhCombatTarget = kInvalidGameObjHandle;
    bool mbSmallOsc = false;
    bool mbAnchorValid = false;
    bool mbAnchorRefreshed = false;
    bool mbAnchorSearchBlocked = false;
    bool mbAnchorUpdateSuspended = false;
    // ============================================================================================
public:
    // ===== Driven hero, autopilot, voice, footsteps and effects (BaseHeroVKExternal.cpp,
    // BaseHeroVKVoice.cpp, BaseHeroVKFx.cpp) =====
    // An exit state beyond the hero's states becomes Idle (logged once per message); -1 stays.
    uint32_t ValidExitState(uint32_t exitState) const;
    bool IsInteractingWithWebPPOrSwitch();
    void InitForceWalkTurnSpeeds();
    void UpdateForceWalkLeftRightBlend(float dt);
    // The forced-walk event animation entry for an event at offset d (29 right, 31 left, 30
    // above within 0.3 to the side).
    static uint32_t ForceWalkEventEntry(const BXVector3& d, const BXVector3& up, const BXVector3& right);
    void SetBodyFriction(float friction);
    // The push-back velocity of a kind (0 or 1; larger kinds count as 1).
    static BXVector3 OffLimitPushBackVelocity(const BXVector3& direction, uint8_t kind);
    void SetPushBackKind(uint8_t kind) { mucPushBackKind = kind; }
    // The autopilot's navigation mode from the state flag word (crawl 4, 0x4000 2, 0x40 5, Fall
    // 3, else ground 1).
    static uint8_t AutopilotNavigationMode(uint32_t flagWord, uint32_t state);
    float GetAutopilotStick(float* x, float* y);
    void StartAutopilot(GameObjHandle target, uint32_t nameCRC);
    void StopAutopilot();
    bool IsAutopilotOn() const { return mbAutopilot; }
    AutopilotHelper& GetAutopilot() { return mAutopilot; }
    bool HandleDrivenAction(const DoActionData* data);
    uint32_t GetLookSnapCount() const { return muiLookSnaps; }
    uint32_t GetBodyResetCount() const { return muiBodyResets; }
    // kMsg_StartExternalControl, kMsg_StopExternalControl and kMsg_ReleaseExternalControlModule,
    // each carrying the module.
    int32_t HandleExternalControlModuleMessage(uint32_t message, void* data);
    // The module holding layer 0 that takes the physics callbacks; null when none.
    VKExternalControlModule* PhysicsModule() const;
    VKExternalControlModule* GetExternalControlModule() const { return mpExternalControlModule; }
    VKExternalControlModule* GetPendingExternalControlModule() const { return mpPendingExternalControlModule; }
    // The stored controller record's flag word, applied in ExternalControl.
    void ApplyControllerUpdate();
    const ControllerUpdateMsgData& GetControllerRecord() const { return mControllerRecord; }
    bool IsControllerEscapeAllowed() const { return mbControllerEscape; }
    // The combat-ready window's way out: web grab and combo, jump, or the stick (a move-type
    // change) or a web swing, which close the window. True when it acted.
    bool AllowMovementAndCombat(float dt);

    // Grunts: one record of the grunt block.
    using GruntItem = ParamDescBlocks::Grunt_ItemArgs;
    enum GruntDraw : uint8_t { kGrunt_Nothing = 0, kGrunt_BodyOnly = 1, kGrunt_LineA = 2, kGrunt_LineB = 3 };
    // The draw for a random word: nothing for weights summing to 0, negative or too large; line
    // B's band gives the body sound alone while crawling on a wall.
    static GruntDraw DrawGrunt(const int32_t weights[3], uint32_t random, bool crawling);
    // The voice-over type of a drawn line: the priority when nonzero, else 5 (A) or 4 (B).
    static uint32_t GruntVOType(GruntDraw draw, uint32_t priority);
    // Record `type` of a grunt block blob (false when the block or the record is missing).
    static bool ReadGruntItem(const void* block, uint32_t type, GruntItem* out);
    void PlayGruntVO(const GruntItem& item, uint32_t bone, Enums::VOPriorityType_e priority);
    bool TryPlayEventSpecificGrunt(Enums::BaseHeroGruntType_e type, Enums::VOPriorityType_e priority);
    void TryPlayEnemyGrunt(Enums::BaseEnemyGruntType_e type);
    void SetGruntOverrides(const void* block) { mpGruntOverrides = block; }
    uint32_t GetLastGruntDraw() const { return mucLastGruntDraw; }
    uint32_t GetGruntBodyCount() const { return muiGruntBodies; }
    uint32_t GetGruntLineCount() const { return muiGruntLines; }
    uint32_t GetLastGruntVOType() const { return muiLastGruntVOType; }

    // Footsteps.
    static constexpr uint32_t kFootSurfaces = 16;
    // 100 × (speed × 0.4 below 2.5, else 1).
    static float FootstepVariable(float speed);
    // Record `index` of a footstep block blob: its surface and the effect, sound and walk sound
    // names (false beyond the list or the block).
    static bool ReadFootstepRecord(const void* block, uint32_t index, uint32_t* surface, uint32_t crcs[3]);
    // Entry `index` of a table, entry 0 when beyond it or empty (-1).
    static uint32_t FootTableEntry(const uint32_t* table, uint32_t count, uint32_t index);
    // Whether a foot at `offset` from its reference point touches: within √0.02 on a ledge,
    // else below 0.12 (0.1 without a current state).
    static bool FootInContact(const BXVector3& offset, bool ledge, bool noState);
    void StartFootFX(const BXVector3& position);
    void Footstep(uint32_t foot, const BXVector3& position, float speed);
    void UpdateFootSound(float dt);
    // A landing touches down at once: its footstep (see BaseHeroVKVoice.cpp).
    void FootstepsOnStateEntered(uint32_t state);
    void SetLedgeSurfaceIndex(uint32_t index) { muiLedgeSurface = index; }
    void SetLedgeSpline(GameObjHandle spline) { mhFootLedgeSpline = spline; }
    uint32_t GetFootstepCount() const { return muiFootsteps; }
    uint32_t GetLastFootSound() const { return muiLastFootSound; }
    uint32_t GetLastFootFX() const { return muiLastFootFX; }
    float GetLastFootVariable() const { return mfLastFootVariable; }

    // Effects.
    struct FXHitData {
        GameObjHandle ahFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
        uint32_t uiSound = 0xFFFFFFFFu;
        BXVector3 vPos;
        uint8_t ucAttachToBones = 0;
        uint8_t ucFlag = 0;
        uint32_t auiBones[3] = {kNoBone, kNoBone, kNoBone};
        uint8_t ucAtNearestHurtBone = 0;
    };
    // True when the effects and sound played.
    bool SpawnCombatFXVKHurt(const FXHitData& fx, bool useCooldown);
    // True when the ground was found within 10 m below the reference point.
    bool PlayFXImpactOnGround(uint32_t size);
    bool PlayGroundSlam();
    void StartLandFXOnObject(GameObjHandle object);
    void WallCrawlFootStepFX(uint32_t limb);
    // True when something played (an override with cue -1 plays nothing).
    bool ManageCueOverride(uint32_t key);
    int32_t HandleFXPostAnimEvent(void* data);
    void SetHurtFXReady(bool ready) { mbHurtFXReady = ready; }
    // The camera an animation event starts (0x0DF1059D) with its settings: mode 2 or 3 (3 also
    // focuses it on the first combat object) and the value kMsg_ComboCameraStart carries.
    void SetPendingAnimCamera(GameObjHandle camera, uint8_t mode, float value, GameObjHandle focus);
    GameObjHandle GetPendingAnimCamera() const { return mhPendingAnimCamera; }
    uint32_t GetAreaAttacks() const { return muiAreaAttacks; }
    uint32_t GetComboMovesEnded() const { return muiComboMovesEnded; }
    uint32_t GetEffectsStarted() const { return muiEffectsStarted; }
    uint32_t GetSoundsStarted() const { return muiSoundsStarted; }
    struct CueOverride {
        uint32_t uiKey, uiCue, uiSecond, uiBone;
    };
    static constexpr uint32_t kMaxCueOverrides = 8;
    static constexpr float kHurtFXCooldown = 0.5f;

protected:
    void InitVoiceAndFootsteps();
    void UpdateHurtFXCooldown(float dt);
    uint32_t StartHeroSound(uint32_t cue);
    bool mbControllerEscape = false;
    // The move-by-animation settings a controller's record writes (0x20): offsets and module
    // flags (69 with 0x2000, else 0).
    BXVector3 mvMoveByAnimTranslation{1.0f, 1.0f, 1.0f};
    BXVector3 mvMoveByAnimOrientation{1.0f, 1.0f, 1.0f};
    uint32_t muiMoveByAnimModuleFlags = 0;
    bool mbAllowMovementAndCombat = true;
    uint32_t muiLookSnaps = 0;
    uint32_t muiBodyResets = 0;
    uint32_t muiForceWalkEventAnim = 0xFFFFFFFFu;
    uint32_t muiForceWalkLeanAnim = 0xFFFFFFFFu;
    float mfForceWalkLean = 0.0f;
    uint8_t mucPushBackKind = 0;
    uint32_t muiPushBackFlags = 0;
    float mfPushBackAnimLeft = -1.0f;
    // Grunts.
    uint32_t muiGruntBlock = 0xFFFFFFFFu;
    const void* mpGruntOverrides = nullptr;
    uint8_t mucLastGruntDraw = 0;
    uint32_t muiGruntBodies = 0;
    uint32_t muiGruntLines = 0;
    uint32_t muiLastGruntVOType = 0;
    // Footsteps, by surface (resources and effect objects; -1 none).
    uint32_t mauiFootFX[kFootSurfaces] = {};
    uint32_t mauiFootSounds[kFootSurfaces] = {};
    uint32_t mauiWalkFootSounds[kFootSurfaces] = {};
    uint32_t muiFootSoundHandle = 0xFFFFFFFFu;
    uint32_t muiZipSwingSound = 0xFFFFFFFFu;
    uint32_t muiLedgeSurface = 0;
    GameObjHandle mhFootLedgeSpline = kInvalidGameObjHandle;
    bool mabFootContact[2] = {false, false};
    BXVector3 mavFootOffset[2];
    float mafFootSpeed[2] = {0.0f, 0.0f};
    uint32_t muiFootsteps = 0;
    uint32_t muiLastFootSound = 0xFFFFFFFFu;
    uint32_t muiLastFootFX = 0xFFFFFFFFu;
    float mfLastFootVariable = 0.0f;
    uint32_t muiFootUpdateFrame = 0xFFFFFFFFu;  // the frame of the last foot contact update
    uint32_t muiLastStepFoot = 2;               // the foot of the last footstep (2: none yet)
    // Effects.
    bool mbHurtFXReady = true;
    float mfHurtFXCooldown = 0.0f;
    uint32_t muiEffectsStarted = 0;
    uint32_t muiAreaAttacks = 0;
    uint32_t muiComboMovesEnded = 0;
    GameObjHandle mhPendingAnimCamera = kInvalidGameObjHandle;
    GameObjHandle mhPendingAnimCameraFocus = kInvalidGameObjHandle;
    uint8_t mucPendingAnimCameraMode = 0;
    float mfPendingAnimCameraValue = 0.0f;
    uint32_t muiSoundsStarted = 0;
    uint32_t mauiImpactFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t mauiImpactSounds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    CueOverride maCueOverrides[kMaxCueOverrides] = {};
    GameObjHandle mauiHurtFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiHurtFXSound = 0xFFFFFFFFu;
    bool mbVisualTarget = false;
    uint8_t mucVisualTargetMode = 0;
    GameObjHandle mahVisualTargetMarkers[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiCueOverrideCount = 0;
    // ===== end of the driven hero, voice, footsteps and effects =====

public:
    // ============================================================================================
    // The effects block's groups and the events that use them, the animation's motion trails and
    // the visual-target markers (BaseHeroVKFxEvents.cpp).
    // --------------------------------------------------------------------------------------------
    // One effect group of the effects block: an effect parented at a bone, its offset and sound,
    // and a second effect and bone (used by the first group only).
    struct EffectGroupData {
        uint32_t uiFX = 0xFFFFFFFFu;
        uint32_t uiBone = 0xFFFFFFFFu;
        BXVector3 vOffset;
        uint32_t uiSound = 0xFFFFFFFFu;
        uint32_t uiSecondFX = 0xFFFFFFFFu;
        uint32_t uiSecondBone = 0xFFFFFFFFu;
    };
    // The effects block "HeroEffects" as names (CRCs, -1 none), read with bounds; fields beyond
    // a short block stay -1 / 0.
    struct HeroEffectsData {
        uint32_t auiImpactFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t auiImpactSounds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t uiCueOverrideCount = 0;
        CueOverride aCueOverrides[kMaxCueOverrides] = {};
        uint32_t uiHurtFX = 0xFFFFFFFFu;
        uint32_t uiHurtSound = 0xFFFFFFFFu;
        EffectGroupData aGroups[3];
        uint32_t auiBoneFX[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t auiImpactKindFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t uiWebAttachFX = 0xFFFFFFFFu;
    };
    // False without a block (its first word, the size, below 4).
    static bool ReadHeroEffects(const void* block, HeroEffectsData* out);
    // The words of an animation event from its second on (the first is the message's data
    // word), fetched from the event's parameter block; the count found (at most `max`).
    static uint32_t HeroEventWords(const void* event, uint32_t* words, uint32_t max);
    // The group, bone and ray events of the effects pass; 1 when the event is one of them.
    int32_t HandleFXGroupEvent(const void* event);
    // Timers 3 (switches off the first mask's trails, clears both) and 4 (pauses the second
    // mask's trails, clears it).
    void HandleMotionTrailTimerEnd(uint32_t timer);
    uint32_t GetTrailMask(uint32_t i) const { return i < 2 ? mauiTrailMasks[i] : 0; }
    void SetVisualTarget(bool on, uint8_t mode, GameObjHandle target, GameObjHandle marker1, GameObjHandle marker2) {
        mbVisualTarget = on;
        mucVisualTargetMode = mode;
        mhVisualTargetObject = target;
        mahVisualTargetMarkers[0] = marker1;
        mahVisualTargetMarkers[1] = marker2;
    }
    // How the last effect started: 0 in the world, 1 parented at a bone, 2 placed at a bone.
    uint32_t GetLastEffectHow() const { return muiLastEffectHow; }
    GameObjHandle GetLastEffect() const { return mhLastEffect; }

    // What an external-control module asks of the hero it holds (Module/ExternalControl):
    // taken over (the state-flag word of Run, off the ledge, no spin, physics context 0); the
    // module's animation on the state node; the stick's magnitude; logic input `input` down.
    void TakeOverByModule();
    uint32_t PlayModuleStateAnim(uint32_t anim, uint32_t cueFlags, uint8_t transition, float time, float start,
                                 float factor, float speed, uint32_t blendMode);
    void StopModuleStateAnim();
    float GetModuleStateAnimDuration();
    float GetModuleStick();
    bool IsModuleInputDown(uint32_t input);

protected:
    // Resolves the groups' and events' effects of a read block (effects by name, bones later).
    void InitHeroEffectGroups(const HeroEffectsData& d);
    void StartGroupEffect(GameObjHandle fx, uint32_t bone, const BXVector3* offset);
    EffectGroupData maEffectGroups[3];
    GameObjHandle mahBoneFX[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mahImpactKindFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebAttachFX = kInvalidGameObjHandle;
    uint32_t mauiTrailMasks[2] = {0, 0};
    GameObjHandle mhVisualTargetObject = kInvalidGameObjHandle;
    uint32_t muiLastEffectHow = 0;
    GameObjHandle mhLastEffect = kInvalidGameObjHandle;
    // ===== end of the effect groups, trails and visual target =====

public:
    // ============================================================================================
    // Web climb, web grab, web throw and the thrown object (BaseHeroVKWebGrab.cpp), and the web
    // shot's targeting and the ability hooks (BaseHeroVKWebshot.cpp). The arithmetic lives in
    // Helper/WebActionMath. The hero's combat module (a registered object; the stand-in
    // DemoCombatRoute until the combat code exists) starts the grab and routes the kick's throw.
    // Log ("hero"): "grab <object> ratio r", "throw <object> speed s v x y z target <name|none>",
    // "dummy at x y z" (the target's position at the throw) and, for 1 s after a throw,
    // "thrown <object> at x y z".
    // --------------------------------------------------------------------------------------------
    // The general tuning block's web-action floats.
    struct WebActionTuning {
        static constexpr uint32_t kOffKickMin = 0x0C, kOffKickMax = 0x10, kOffGrabNear = 0x14, kOffGrabFar = 0x18,
                                  kOffThrowAngle = 0x1C, kOffThrowRange = 0x20, kOffAerialMin = 0x44,
                                  kOffAerialMax = 0x48;
        float fKickMin = 0.0f, fKickMax = 0.0f;
        float fGrabNear = 4.0f, fGrabFar = 12.0f;
        float fThrowAngleDeg = 30.0f, fThrowRange = 25.0f;
        float fAerialMin = 0.0f, fAerialMax = 0.0f;
    };
    // The block's fields over the class defaults (a missing block is logged once).
    WebActionTuning GetWebActionTuning() const;
    static constexpr uint32_t kInput_MainAbility = 53;
    // The web-grab input of the control preset (pad Y).
    static constexpr uint32_t kInput_WebGrab = 42;
    static constexpr uint32_t kWebGrabHandBones[2] = {0xA4FD69CA, 0x5EF254A9};
    static constexpr uint32_t kNode_GrabNear = 0x4542D05E;
    static constexpr uint32_t kNode_GrabFar = 0x7C278E3B;
    static constexpr uint32_t kBlender_GrabDistance = 0x5429026C;
    static constexpr uint32_t kBlender_ThrowAngle = 0x5A82F90C;
    static constexpr uint32_t kParam_WebBreakFXList = 0x210;

    BXVector3 GetWebshotTarget(bool& found, GameObjHandle shooter, unsigned bone, GameObjHandle projectile);
    void ForceComboTarget(uint32_t type, float range, GameObjHandle exclude);
    void CreateWebGrabRope(WebRopeData& data);
    void UpdateThrownObjPos(float dt);
    void AcquireTargetForWebThrow(float dt);
    void ThrowObjectOnTarget(const PositionHelper& held, const TargetInfo* target);
    float GetThrowObjectWantedDirAndSpeed(const BXVector3& from, const BXVector3& to, float vmin, float vmax,
                                          BXVector3& velocity, const BXVector3& gravity);
    // An object's name for the log lines ("none" for -1).
    static void ObjectLogName(GameObjHandle object, char (&out)[64]);
    // The distance the grab measures to an object (the hero's position to the object's).
    float GetDistanceToOptimalTarget(GameObjHandle object) const;
    // The largest part of `distance` the hero can move along its front before a drop (a probe
    // every 0.25 m; it stops 0.5 m short of the first step without ground).
    float ClampMoveDistanceToAvoidFalling(float distance) const;
    // Scales the horizontal move-by-animation of the current move by `scale`.
    void SetComboMoveByAnimScale(float scale);
    // Lets the stick and the combat inputs act again.
    void AllowMovementAndCombat() { mbAllowMovementAndCombat = true; }
    // The combat module's grab start: holds `object` and asks for WebGrab (false for -1).
    bool StartWebGrabOn(GameObjHandle object);
    // The combat module's throw of the held object (the kick's throw event).
    void ThrowHeldObject();
    void SetCombatRoute(GameObjHandle route) { mhCombatRoute = route; }
    GameObjHandle GetCombatRoute() const { return mhCombatRoute; }
    GameObjHandle GetHeldObject() const { return mHeldObject.mPosHelper.GetObjHandle(); }
    GameObjHandle GetThrowTarget() const { return mThrowTarget.mPosHelper.GetObjHandle(); }
    GameObjHandle GetGrabRope(uint32_t i) const { return i < 2 ? mahGrabRopes[i] : kInvalidGameObjHandle; }
    GameObjHandle GetClimbRope(uint32_t i) const { return i < 2 ? mahClimbRopes[i] : kInvalidGameObjHandle; }
    float GetGrabRatio() const { return mfGrabRatio; }
    float GetPullDuration() const { return mfPullDuration; }
    float GetClimbValue() const { return mfClimbValue; }
    uint32_t GetWebshotRepeatCount() const { return muiWebshotRepeat; }
    GameObjHandle GetLastWebshotTarget() const { return mhLastWebshotTarget; }
    void SetWebShotAimDirection(const BXVector3& d) { mvWebShotAim = d; }
    bool IsPromptClosedPending() const { return mbPromptClosed; }
    void SetPromptClosed() { mbPromptClosed = true; }
    void SetMainAbilityActive(bool on) { mbMainAbilityActive = on; }
    void SetMainAbilityAllowed(bool on) { mbMainAbilityAllowed = on; }
    // The running start's forced HUD actions (kinds 0xF0000003, 0xF0000006, 3; -1 none).
    void SetRunningStartHUDAction(uint32_t i, uint32_t handle) {
        if (i < 3) mauiRunStartHUD[i] = handle;
    }
    uint32_t GetRunningStartHUDAction(uint32_t i) const { return i < 3 ? mauiRunStartHUD[i] : 0xFFFFFFFFu; }

protected:
    void PostToHeld(uint32_t message, const void* data = nullptr, uint32_t size = 0);
    void PostWebGrabbed(uint8_t on);
    void KillGrabRopes();
    // Starts a grab's pull: the grab ratio, the body slot under the near/far blend (fade flags),
    // both pull nodes timed to one pull (mfPullDuration). False when neither pull node plays.
    bool StartGrabPull(uint32_t bodySlot, uint32_t fadeFlags, uint32_t nearSlot, uint32_t farSlot);
    void StopFreezeFrame();
    void ClearHeldObject();
    BXVector3 HeldObjectPos() const;
    BXVector3 HandPos() const;
    BXVector3 FlatFront() const;
    void LookAlong(const BXVector3& dir, float speed);
    void ReOrientCamAlong(const BXVector3& dir);
    // The player camera's frame and position (false, unchanged, without a view).
    bool GetHeroCameraView(BXMatrix3& frame, BXVector3& pos);
    // Logs the thrown object's position for 1 s after a throw (post-state update).
    void LogThrownObject(float dt);
    TargetInfo mHeldObject;
    TargetInfo mThrowTarget;
    BXVector3 mvThrowDir;
    GameObjHandle mahGrabRopes[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhCombatRoute = kInvalidGameObjHandle;
    bool mbGrabRopesMade = false;
    bool mbHoldingForThrow = false;
    bool mbThrowTurning = false;
    bool mbFreezeFrame = false;
    bool mbThrowReleased = false;
    uint8_t mucWebGrabPhase = 0;
    float mfGrabTimer = 0.0f;
    float mfGrabRatio = 0.0f;
    float mfPullDuration = 0.0f;
    float mfClimbValue = 0.0f;
    BXVector3 mvClimbRate;
    float mfClimbDuration = 0.0f;
    float mfWebThrowRange = 0.0f;
    BXVector3 mvGrabStart;
    BXVector3 mvKickPoint;
    BXVector3 mvKickStart;
    float mfKickDuration = 0.0f;
    float mfKickTime = 0.0f;
    BXVector3 mvThrowStartPos;
    BXVector3 mvThrowTurnTarget;
    GameObjHandle mhThrownObject = kInvalidGameObjHandle;
    float mfThrownLogTime = 0.0f;
    // Web shot and ability.
    BXVector3 mvWebShotAim{0.0f, 0.0f, 1.0f};
    BXVector3 mvComboInputDir;
    GameObjHandle mhLastWebshotTarget = kInvalidGameObjHandle;
    uint32_t muiWebshotRepeat = 0;
    bool mbMainAbilityActive = false;
    bool mbPromptClosed = false;
    uint32_t mauiRunStartHUD[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // ===== end of the web actions =====
    // ============================================================================================
    // Ledges (BaseHeroVKLedge.cpp): the ways onto a ledge (from a zip target and from running),
    // the motion along its path, the swap at junctions, the ends, the ledge states' choice, the
    // walk/run blend on the ledge, the legs' and pelvis' IK targets, and the hook probe.
    // Log ("hero"): "F<frame> <name> ledge <node> dist d" as a ledge is taken.
    // --------------------------------------------------------------------------------------------
public:
    static constexpr uint32_t kLedgeNodeGroup = 30;
    static constexpr float kLedgeReentryDelay = 0.3f;
    bool CheckLedgeRunning(float dt);
    bool CheckRunToLedgeRunning(float dt);
    void CheckLedgeNodeSwap(const BXVector3& dir);
    // A distance on a path kept `margin` from an open path's ends, wrapped round a closed one.
    float GetClampedLedgePos(GameObjHandle path, float distance, float margin);
    bool CheckLedgeMoveTypeChange(float dt);
    void UpdateAnimLedgeRunning(float dt);
    void GetLedgeRunLegPosAndNormal(uint32_t leg, BXVector3& pos, BXVector3& normal);
    void UpdateLedgeRunPelvisPosAndOri();
    // Moves the hero along the ledge; true when its facing along the ledge flipped.
    bool UpdateLedgeMove(float dt);
    // Points the physics' follow-position at the ledge point of the current distance (`fallback`
    // without a path).
    void SetLedgeFollowTarget(const BXVector3& fallback);
    GameObjHandle GetLedgePath() const { return mhLedgePath; }
    float GetLedgeDistance() const { return mfLedgeDistance; }
    bool IsLedgeTurning() const { return mbLedgeFlag; }

protected:
    // Takes the ledge of `node` on `path` at `distance` and asks for LedgeRun.
    void TakeLedge(GameObjHandle node, GameObjHandle path, float distance);
    // The ledge node's three flags from its logic parameter block (none: no block).
    ledgerun::LedgeFlags ReadLedgeFlags(GameObjHandle node);
    // Position and unit tangent at a distance on the ledge path.
    void LedgePosAt(float distance, BXVector3& pos, BXVector3& tangent) const;
    GameObjHandle mhLedgePath = kInvalidGameObjHandle;
    float mfLedgeDistance = 0.0f;
    float mfLedgeTurnAngle = 0.0f;
    float mfLedgeTimer = 0.0f;
    float mfLedgeReentry = 0.0f;
    float mfLedgeDropTimer = 0.0f;
    float mfLedgeBlend = 0.0f;
    bool mbLedgeDirection = true;
    bool mbOnLedge = false;
    bool mbLedgeBlockLogged = false;
    // ===== end of ledges =====

    // ===== ways out =====
public:
    // A move the physics made of more than this in one frame is refused.
    static constexpr float kMaxFrameJump = 5.0f;
    // Beyond its clip, how long a state that ends on its animation's end waits before it ends
    // without it.
    static constexpr float kStateTimeoutMargin = 0.5f;

protected:
    // The current state, entered playing `anim`, ends by asking for `next` once it has lasted
    // the clip's length and the margin (logged "state <n> timed out").
    void ArmStateTimeout(uint32_t next, uint32_t anim);
    // Counts the armed state's time; true when it timed out (its next state is asked for).
    bool CheckStateTimeout(float dt);
    // Refuses a move of more than kMaxFrameJump that the velocity made (or a position that is
    // not finite): the hero goes back and stops. A placement (set directly, not through the
    // velocity) passes and is logged. Updates `pos` and `vel` to what stays.
    void GuardFrameJump(float dt, BXVector3& pos, BUVector3& vel);
    uint32_t muiTimedState = kHeroState_None;
    uint32_t muiTimeoutNext = kHeroState_None;
    float mfStateTimer = 0.0f;
    float mfStateTimeout = 0.0f;
    BXVector3 mvGuardPos;
    bool mbGuardPosValid = false;
    // Checks the parameter block's essential tunings; one out of range sets mbParamDefaults
    // (logged once in the logic channel).
    void CheckParamBlock();
    bool mbParamDefaults = false;  // the block failed its checks: every float tuning takes its default
    // ===== end of ways out =====
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.inl"
};
