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
//
// The class body is kept by mechanic: the core (constants, the virtual operations, set-up,
// embedded parts and per-state tables) stands here, and each mechanic's operations and members
// are a BaseHeroVK<Mechanic>.inl included in their place inside the class.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GOSplineTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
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
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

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
class EnergyHelper;
struct AnimCueEnd_MsgData;
struct WebRopeData;
struct AoePreHitQueryData;
struct TargetInfo;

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

    // The web shot's soft lock (GetWebshotSoftLockParams fills it): distance, cone half-angle
    // (radians), angle weight, and the aim's random spread around the target: vertical
    // maximum and minimum and horizontal half-width (metres along the thrower's up and right).
    struct WebshotSoftLockParams {
        float fLockDistance = 30.0f;
        float fLockConeAngle = 0.5235988f;
        float fLockAngleWeight = 1.0f;
        float fVerticalSpreadMax = 0.0f;
        float fVerticalSpreadMin = 0.0f;
        float fHorizontalSpread = 0.0f;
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
    virtual uint32_t GetIterativeRewardRequiredReward(uint32_t level);
    virtual uint32_t GetIterativeCombatNode(uint32_t level);
    virtual void InitMainAbilityData();
    virtual void CheckMainAbility(float dt);
    virtual void TriggerMainAbility(bool on, bool instant);
    virtual bool CheckForMainAbilityDeactivation();
    virtual void UpdateMainAbility(float dt);
    virtual void HandleMainAbilityDepleted();
    virtual void HandleMainAbilityFullyCharged();
    virtual GameObjHandle GetWebShotReference();
    virtual void AimAndThrowWebShot(GameObjHandle projectile, GameObjHandle thrower, uint32_t bone, const BXVector3& target,
                                    bool targetFound);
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
    // The searches' global record: the hero searching from 1 m up, range 60, `excluded` never a
    // target.
    void SetHeroAsSearcher(GameObjHandle excluded);
    virtual void InitCostumeData(const void* visualDataArgs);
    // InitCostumeData with the parameter block of a resource (nothing when it has none).
    void InitCostumeDataFromResource(uint32_t resource);
    uint32_t GeometryOfSelf() const;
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
    virtual bool ProcessAOEHit(AoePreHitQueryData* hit);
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
    void HandleShootWebShot(uint32_t word);
    void DoTimeParadoxAttack();
    void HandleStartCombat();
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

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKHurt.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKGround.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKAir.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCrawl.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKZip.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKWebshot.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSpecials.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatStrike.inl"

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
    // The message handlers of the mechanics, tried in turn by HandleMessageImp: true when the
    // message is one the handler owns, with *result its answer; false sends it on.
    bool HandleEngineMessage(uint32_t message, void* data, int32_t* result);
    bool HandleVoiceMessage(uint32_t message, void* data, int32_t* result);
    bool HandleLifeMessage(uint32_t message, void* data, int32_t* result);
    bool HandleQueryMessage(uint32_t message, void* data, int32_t* result);
    bool HandleControlMessage(uint32_t message, void* data, int32_t* result);
    bool HandleAbilityMessage(uint32_t message, void* data, int32_t* result);
    bool HandleMovementMessage(uint32_t message, void* data, int32_t* result);
    // kMsg_ExternalControl: start or stop being held by a controller.
    int32_t HandleExternalControl(void* data);
    // kMsg_Respawn: back at the universe's respawn transform, activated again.
    void Respawn();
    // An up axis with at least this y is a floor (no wall crawl at activation).
    static constexpr float kFloorMinUp = 0.7f;

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStateCallbacks.inl"

protected:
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
    // The context word stored for each physics module (its bit, as Init gives it).
    uint32_t mauiModuleContexts[4];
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
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKGroundMembers.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSwing.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKDriven.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKFxEvents.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKWebGrab.inl"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKLedge.inl"

    // ===== ways out =====
public:
    // A move the physics made of more than this in one frame is refused.
    static constexpr float kMaxFrameJump = 5.0f;
    // Beyond its clip, how long a state that ends on its animation's end waits before it ends
    // without it.
    static constexpr float kStateTimeoutMargin = 0.5f;
    // What a clip of unknown length counts as for the time-out.
    static constexpr float kStateTimeoutUnknownClip = 2.0f;

protected:
    // The current state, entered playing `anim`, ends by asking for `next` once it has lasted
    // the clip's length and the margin (logged "state <n> timed out").
    void ArmStateTimeout(uint32_t next, uint32_t anim);
    // Counts the armed state's time; true when it timed out (its next state is asked for). A
    // new clip on the body (a chained cue) starts the count again with its own length.
    bool CheckStateTimeout(float dt);
    // On entering a state: the states that end on their animation's end are armed from their
    // table row (unless their entry armed them with its own clip); any other state disarms.
    void ArmStateTimeoutOnEntry(uint32_t state);
    // Refuses a move of more than kMaxFrameJump that the velocity made (or a position that is
    // not finite): the hero goes back and stops. A placement (set directly, not through the
    // velocity) passes and is logged. Updates `pos` and `vel` to what stays.
    void GuardFrameJump(float dt, BXVector3& pos, BUVector3& vel);
    uint32_t muiTimedState = kHeroState_None;
    uint32_t muiTimeoutNext = kHeroState_None;
    float mfStateTimer = 0.0f;
    float mfStateTimeout = 0.0f;
    uint32_t muiTimedAnim = 0xFFFFFFFFu;  // the body's clip the count runs for
    bool mbTimeoutArmedOnEntry = false;
    BXVector3 mvGuardPos;
    bool mbGuardPosValid = false;
    // Checks the parameter block's essential tunings; one out of range sets mbParamDefaults
    // (logged once in the logic channel).
    void CheckParamBlock();
    bool mbParamDefaults = false;  // the block failed its checks: every float tuning takes its default
    // ===== end of ways out =====
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.inl"
    // The bosses' placement and spawn notice (kMsg_Teleport, kMsg_SetBossSpawnFlag).
    void HandleBossTeleport(const void* data);
    uint8_t mucBossSpawnFlag = 0;
};
