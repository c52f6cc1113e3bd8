// The Dravex boss: the logic shared by its three fights. It runs its own states on layer 2 under
// BaseAI's Active, chooses its next move by a weighted draw from a decision table picked by phase
// and distance context, keeps its hit points at or above 5 % of the maximum through blows,
// staggers by the side it is hit from, guards after repeated hits in Hurt, regenerates into its
// next phase and reports its phases to its level controller. The variants supply the tuning
// block, the tables and the phase rules. Main thread.
//
// Left for the classes that build on it: the attack, grab, web and possession states (registered
// here with their ids; entering one logs "not built" and returns to Idle), the head tracking and
// the anti-air counter (members that answer nothing yet), and the Schmu object's launch.
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"

struct AnimEvent_MsgData;

// The variant's tuning block as read from its parameter block (offsets from the block's start,
// its size word first). Absent lists read as empty.
struct BaseDravexParams {
    static constexpr uint32_t kOffAttacks = 0x0C;
    static constexpr uint32_t kOffHitPoints = 0x10;
    static constexpr uint32_t kOffWebHitsToBlind = 0x14;
    static constexpr uint32_t kOffSlowMoIn = 0x1C;
    static constexpr uint32_t kOffSlowMoHold = 0x20;
    static constexpr uint32_t kOffSlowMoOut = 0x24;
    static constexpr uint32_t kOffSlowMoScale = 0x28;
    static constexpr uint32_t kOffSlowMoExtra = 0x2C;
    static constexpr uint32_t kOffIdleTime = 0x30;
    static constexpr uint32_t kOffRunTime = 0x34;
    static constexpr uint32_t kOffWalkTime = 0x38;
    static constexpr uint32_t kOffBlockTime = 0x3C;
    static constexpr uint32_t kOffDecisionDist1 = 0x50;
    static constexpr uint32_t kOffDecisionDist2 = 0x54;
    static constexpr uint32_t kOffDecisionDist3 = 0x58;
    static constexpr uint32_t kOffHurtHitsToBlock = 0x60;
    static constexpr uint32_t kOffDizzyCountForPrompt = 0x64;
    static constexpr uint32_t kOffAttacksLate = 0x8C;
    static constexpr uint32_t kOffActionsEarlyA = 0x90;
    static constexpr uint32_t kOffActionsEarlyB = 0x94;
    static constexpr uint32_t kOffActionsLateA = 0x98;
    static constexpr uint32_t kOffActionsLateB = 0x9C;
    static constexpr uint32_t kOffFightKind = 0xA4;
    static constexpr uint32_t kOffHurtTime = 0xA8;
    static constexpr uint32_t kOffGruntTableCRC = 0xAC;
    static constexpr uint32_t kOffWebBlindedTime = 0xB0;
    static constexpr uint32_t kOffVKGruntTableCRC = 0xB4;
    static constexpr uint32_t kOffAbsorbHealRatio = 0xBC;
    static constexpr uint32_t kOffSlowHitScale = 0xC8;
    // The melee and charge fields.
    static constexpr uint32_t kOffAntiAirDist = 0x40, kOffPostClawStillMin = 0x80, kOffPostClawStillMax = 0x84,
                              kOffChargeTime = 0xA0, kOffChargeDizzyDist = 0xC0;
    static constexpr uint32_t kSize = 0xCC;

    uint32_t uiHitPoints = 0;
    uint32_t uiWebHitsToBlind = 0;
    float fSlowMoIn = 0.0f, fSlowMoHold = 0.0f, fSlowMoOut = 0.0f, fSlowMoScale = 1.0f, fSlowMoExtra = 0.0f;
    float fIdleTime = 0.0f, fRunTime = 0.0f, fWalkTime = 0.0f, fBlockTime = 0.0f;
    float fDecisionDist1 = 0.0f, fDecisionDist2 = 0.0f, fDecisionDist3 = 0.0f;
    uint32_t uiHurtHitsToBlock = 0;
    uint32_t uiDizzyCountForPrompt = 0;
    uint32_t uiFightKind = 0;
    float fHurtTime = 0.0f;
    uint32_t uiGruntTableCRC = 0xFFFFFFFFu;
    uint32_t uiVKGruntTableCRC = 0xFFFFFFFFu;
    float fAbsorbHealRatio = 0.0f;
    float fSlowHitScale = 1.0f;
    float fWebBlindedTime = 0.0f;
    float fAntiAirDist = 0.0f, fPostClawStillMin = 0.0f, fPostClawStillMax = 0.0f, fChargeTime = 0.0f, fChargeDizzyDist = 0.0f;
    // The block itself (for its lists): its data and size, the size word included.
    const uint8_t* pBlock = nullptr;
    uint32_t uiBlockSize = 0;

    // The fields of a block (its size word first); false, with the defaults kept, for a null or
    // short block.
    bool Read(const void* block);
};

class BaseDravex : public BaseAI {
public:
    enum DravexStates : uint32_t {
        kState_Start = 4, kState_Scripted, kState_Idle, kState_Walk, kState_Run, kState_Charge, kState_SonicSlash,
        kState_FistStomp, kState_FistUppercut, kState_FistCombo, kState_FistAntiAir, kState_WebShot, kState_Hurt,
        kState_Dead, kState_Blocking, kState_WebBlinded, kState_BlindedRun, kState_Searching, kState_Screaming,
        kState_Dizzy, kState_SpecialDizzy, kState_Taunt, kState_GrabMassiveStomp, kState_GrabIntro, kState_GrabRun,
        kState_GrabWall, kState_GrabSmash, kState_GrabRam, kState_Repel, kState_Regen, kState_Thrown, kState_Fall,
        kState_MassiveStomp, kState_StandStill, kState_ClawAttack, kState_FinalIdle, kState_FinalAttack,
        kState_FinalMove, kState_Turn, kState_ScisorBlade, kState_BladesOfFury, kState_WebZip, kState_LeapAttack,
        kState_AerialHurt, kState_Possessed, kState_WeakPossessed, kState_PossessedShort,
        kState_ThrowsVK = 52,
        kStateCount = 53
    };
    static constexpr uint32_t kLayerCount = 3;
    static constexpr uint32_t kDecisionCount = 18;
    static constexpr uint32_t kDecision_None = 18;
    static constexpr uint32_t kPhaseCount = 9;
    static constexpr uint32_t kContextCount = 4;
    static constexpr float kNoRange = 3.0e37f;
    static constexpr uint32_t kAnimCount = 162;
    static constexpr uint32_t kAnimListCount = 115;
    static constexpr uint32_t kBoneCount = 11;
    static constexpr uint32_t kTrailCount = 6;
    static constexpr uint32_t kStagedCamCount = 7;
    static constexpr uint32_t kSpawnedFXCount = 20;
    static constexpr float kMoveByAnimMaxScale = 10.0f;
    // Cue play flags: a loop; held at the end and its end reported.
    static constexpr uint32_t kPlayLoop = 0x1, kPlayHoldNotify = 0x18;
    static constexpr float kHitWindow = 0.25f;
    // Phases with fixed meanings.
    static constexpr uint32_t kPhase_StandStill = 4, kPhase_Berserk = 6, kPhase_Final = 7;
    // Identifiers of the boss's own data.
    static constexpr uint32_t kBodyPrimCRC = 0x7E678633u;
    static constexpr uint32_t kChargePrimCRC = 0xEF75329Au;
    static constexpr uint32_t kAimBoneCRC = 0x997652FFu;
    static constexpr uint32_t kHeadBoneCRC = 0xA710E6BBu;
    static constexpr uint32_t kShieldCRC = 0xEE0B684Au;
    static constexpr uint32_t kBossNameCRC = 0x37F4877Au;
    static constexpr uint32_t kBossBarElement = 7;
    static constexpr uint32_t kNamedObjNotice = 0x9CA9097Bu;
    // Timers.
    static constexpr uint32_t kTimer_ShotCount = 7, kTimer_Berserk = 9, kTimer_TrailPause = 10, kTimer_TrailEnd = 11;
    // The object's own block (level data): activation actions, a 3D object notified at Init, the
    // impact points and effect emitters.
    static constexpr uint32_t kObjOffActions = 0x20;
    static constexpr uint32_t kObjOffNotifyCRC = 0x28;
    static constexpr uint32_t kObjOffImpactPoints = 0x3C;
    static constexpr uint32_t kObjOffImpactFX = 0x40;
    static constexpr uint32_t kObjOffRepelFX = 0x48;
    static constexpr uint32_t kObjOffBlockValue = 0x4C;
    static constexpr uint32_t kObjOffScisorFX = 0x50;
    static constexpr uint32_t kObjOffHitFX = 0x54;
    // Animation events.
    static constexpr uint32_t kAnimEvent_AttackHit = 0x6102774Eu, kAnimEvent_TrackOn = 0x6470C33Fu,
                              kAnimEvent_TrackOff = 0xB4165E2Eu, kAnimEvent_SetVulnerable = 0xC08F3340u,
                              kAnimEvent_ShootProjectile = 0xB894A7F9u, kAnimEvent_SpawnBlades = 0x25BAAB83u,
                              kAnimEvent_ScisorHit = 0xC5792F26u, kAnimEvent_GrabEnd = 0xB7DB3B5Cu,
                              kAnimEvent_RegenHitPoints = 0x3D271646u, kAnimEvent_MoveScale = 0x54BC134Cu,
                              kAnimEvent_StartTrails = 0x8C60B4B9u, kAnimEvent_LeapHoming = 0x363FAF20u,
                              kAnimEvent_ClearGrabFlags = 0xFF4E9247u, kAnimEvent_GrabConnect = 0x9982CC8Du,
                              kAnimEvent_ThrownHalfHealth = 0xE1DEB365u, kAnimEvent_ActionsA = 0xFED36E99u,
                              kAnimEvent_ActionsB = 0xC9E72667u, kAnimEvent_PhaseCueA = 0x2A0C1E25u,
                              kAnimEvent_PhaseCueB = 0x7911073Cu, kAnimEvent_FinalBlow = 0x668DA28Fu;

    // Grunts of the boss and of the hero in this fight.
    enum DravexGrunts_e : uint32_t {
        kGrunt_Idle = 0, kGrunt_Blocking = 1, kGrunt_AttackMissed = 2, kGrunt_ThirdHurt = 12, kGrunt_AttackConnected = 16,
        kGrunt_Taunt = 17, kGrunt_Regen = 20, kGrunt_Message25 = 25, kGrunt_WebHit = 29, kGrunt_HitTaken = 30,
        kGrunt_HitTakenKind2 = 31, kGrunt_Repel = 32
    };
    enum DXFight_VKGrunts_e : uint32_t { kVKGrunt_Freed = 0, kVKGrunt_Message = 1, kVKGrunt_Regen0 = 10, kVKGrunt_Regen = 11 };
    enum BaseDravexStagedCam_e : uint32_t { kCam_Finish = 0, kCam_Dizzy = 1, kCam_StandStill = 2, kCam_Six = 6 };

    // The variants' form: their tuning comes through InitParams.
    BaseDravex(const BaseDravexParams* params, uint32_t stateCount, void* objectRecord);
    // The registry's form (no tuning block: the boss refuses to fight).
    explicit BaseDravex(void* objectRecord);
    ~BaseDravex() override;

    // BaseAI's operations.
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void PreEnter(uint32_t left) override;
    void InitParams() override;
    void InitPhysic() override;
    void InitAnimList() override;
    void ResetPhysic() override;
    void HandleHit(const HitData& hit, HitDataResult& result) override;
    void HandleHitResultMsg(const HitDataResult& result) override;
    bool CanStickOnFloor() const override;
    int32_t HandleTimer(uint32_t id) override;

    // Its own, in slot order.
    virtual void ResetParams();
    virtual void InitDecisionBlocks() {}
    virtual void PlayFullHurt(const HitData* hit);
    virtual void HandleGrabEnd();
    virtual void HandleRegenEnd() {}
    virtual void Activate(bool active);
    virtual uint32_t GetDecisionContext();
    virtual void PickDecisionFromContext();
    // The shared decision filter with the variant's condition and out-of-range rule.
    virtual void TakeDecision(uint32_t decision, DecisionsHelper& table);
    virtual bool CheckPhaseSwitch() { return false; }
    virtual bool CheckForRegen() { return false; }
    virtual bool CheckSpecialDecisions() { return false; }
    virtual bool CheckSchmuLaunch() { return false; }
    virtual void SetHitCallBackFunction() {}
    virtual bool CanShowHealthBar() { return true; }
    virtual bool CheckFall();
    virtual void SetRespawnHitPoints() {}
    virtual void SetRegenHitPoints() {}
    // The attack definition of an attack id (null when the list lacks it).
    virtual const HitDefinition* GetAttackDefinition(uint32_t attack);
    virtual void ChangeToNextPhase();
    virtual void ShowChipFX(bool) {}
    virtual void HandlePhaseSwitch() {}
    // Filled by the attack states' work; until then each logs "not built" once.
    // The anim event's record (null or shorter than 16 bytes: the default muzzle).
    virtual void ShootProjectile(const void* args);
    virtual void StartSchmuGameplay();
    virtual void SpawnBladesOfFury();
    virtual void SwitchTargetExternalControl(bool on);
    virtual void LaunchSchmu();
    virtual bool UpdateHeadBoneTrack(float dt);
    virtual bool CheckAntiAirCounter();
    virtual void EnableChargeColPrim(bool on);
    virtual void EnableHeadTargetting(bool on);

    // Whether a set's cue ended last on the main node / plays there now (the node answers the
    // animation its cue plays).
    bool SetCompleted(uint32_t set) const;
    bool SetPlaying(uint32_t set) const;
    // Whether an animation is a set's resource (cue) itself or one of that cue's animations.
    static bool SetHoldsAnim(uint32_t cue, uint32_t anim);
    // Requests a state on layer 2; the current state again is exited and entered.
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu) override;
    void EnableGravity(bool on);
    void EnableGravity() override { EnableGravity(true); }
    void ResetDecisions();
    void ActivateStandStillPhase(bool enter, bool silent);
    void ActivateBerzerkPhase();
    void ActivateFinalPhase();
    void PreStateUpdate(float dt);

    // Shared operations.
    void TryPlayGrunt(uint32_t grunt);
    void TryPlayVKGrunt(uint32_t grunt);
    void EnableStagedCam(bool on, uint32_t camera);
    bool CheckTurns();
    void CalcMoveByAnimScale();
    void EnableMoveByAnimXZVel(bool on);
    void SetForcedRunningStart();
    void SwapHurtAnims(bool alternate);
    // The boss's grunt choice for a table: 0 line A, 1 line B, 2 none (r = random mod total).
    static uint32_t ChooseGruntLine(uint32_t weightA, uint32_t weightB, uint32_t weightNone, uint32_t random);

    // Hits.
    bool CheckSpecialHitType(const HitData* hit);
    bool CheckSpecialHitEffect(const HitData* hit);
    bool HandlePhysicPrimCol(const void* data, uint32_t size);
    void HandleRedirectionMessage(const void* data, uint32_t size);
    static bool CheckNoDestructibleHit(HitHelper_CallBackData* data, HitData& hit);
    static bool CheckDestructibleHitOnly(HitHelper_CallBackData* data, HitData& hit);
    // Hit points after a hit of `damage` with the 5 % floor.
    static uint32_t HitPointsAfter(uint32_t current, uint32_t maximum, uint32_t damage);
    // A taken hit toward the Schmu launch: a type-13 hit counts light, five of them one.
    static void CountTowardSchmu(uint32_t type, uint32_t& light, uint32_t& schmu);
    // The full hurt set of a direction: 3 front, 4 behind, 2 / 1 the sides.
    static uint32_t FullHurtSet(float front, float side);
    // The Turn set and weight of a signed angle in degrees.
    static void TurnBand(float angle, uint32_t* set, float* weight);
    // The index of the nearest impact point (strictly nearer wins); -1 for none.
    static int32_t NearestPoint(const BXVector3* points, uint32_t count, const BXVector3& at);

    // States.
    void EnterStart(uint32_t), UpdateStart(float), ExitStart(uint32_t);
    void EnterIdle(uint32_t), UpdateIdle(float), ExitIdle(uint32_t);
    void EnterWalk(uint32_t), UpdateWalk(float), ExitWalk(uint32_t);
    void EnterRun(uint32_t), UpdateRun(float), ExitRun(uint32_t);
    void EnterTurn(uint32_t), UpdateTurn(float), ExitTurn(uint32_t);
    void EnterStandStill(uint32_t), UpdateStandStill(float), ExitStandStill(uint32_t);
    void EnterFall(uint32_t), UpdateFall(float), ExitFall(uint32_t);
    void EnterHurt(uint32_t), UpdateHurt(float), ExitHurt(uint32_t);
    void EnterAerialHurt(uint32_t), UpdateAerialHurt(float), ExitAerialHurt(uint32_t);
    void EnterDizzy(uint32_t), UpdateDizzy(float), ExitDizzy(uint32_t);
    void EnterSpecialDizzy(uint32_t), UpdateSpecialDizzy(float), ExitSpecialDizzy(uint32_t);
    void EnterTaunt(uint32_t), UpdateTaunt(float), ExitTaunt(uint32_t);
    void EnterScreaming(uint32_t), UpdateScreaming(float), ExitScreaming(uint32_t);
    void EnterSearching(uint32_t), UpdateSearching(float), ExitSearching(uint32_t);
    void EnterRepel(uint32_t), UpdateRepel(float), ExitRepel(uint32_t);
    void EnterBlocking(uint32_t), UpdateBlocking(float), ExitBlocking(uint32_t);
    void EnterDead(uint32_t), UpdateDead(float), ExitDead(uint32_t);
    void EnterRegen(uint32_t), UpdateRegen(float), ExitRegen(uint32_t);
    // The states of the attack work not built yet: a line, then Idle.
    void EnterNotBuilt(uint32_t), UpdateNotBuilt(float), ExitNotBuilt(uint32_t);

    bool HasParams() const { return mbHasParams; }
    uint32_t HitPoints() const { return mKnowledgeBank.muiHealth; }
    uint32_t MaxHitPoints() const { return mKnowledgeBank.muiMaxHealth; }
    // The state's name for the log.
    static const char* StateName(uint32_t state);

    BaseDravexParams mParams;
    bool mbHasParams = false;
    const void* mpAIParams = nullptr;
    uint32_t muiBodyColPrim = 0xFFFFFFFFu;
    float mfMass = 60000.0f;
    uint32_t muiAimBone = kNoBone, muiHeadBone = kNoBone;
    const void* mhGruntTable = nullptr;
    const void* mhVKGruntTable = nullptr;
    uint32_t maAnims[kAnimCount];
    uint32_t maBones[kBoneCount];
    uint32_t muiVOBone = kNoBone;
    uint32_t maTrailIds[kTrailCount];
    float mfFirstMoveLength = 0.0f;
    uint32_t muiSchmuHitCount = 0, muiHurtHitCount = 0, muiLightHitCount = 0, muiBlockHitCount = 0, muiDizzyCount = 0;
    bool mbBlockEnding = false;  // the guard's closing set has started
    uint32_t muiTotalDamage = 0;
    uint32_t maTimers[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiDecisionContext = 4, muiLastDecision = kDecision_None, muiForcedDecision = kDecision_None;
    DecisionsHelper mDecisionHelpers[kPhaseCount][kContextCount];
    uint32_t muiDecisionState[kDecisionCount];
    float mfDecisionRange[kDecisionCount];
    uint32_t muiPhase = 0;
    // The five flag bytes.
    uint8_t mbChargeStop : 1 = 0, mbTrackTarget : 1 = 0, mbRegenPending : 1 = 0, mbVulnerable : 1 = 0;
    // The regeneration's hit points were restored in this Regen (its clip's event, or at its end).
    uint8_t mbRegenRestored : 1 = 0;
    // A light reaction cut the repel's push short (its end then ends the repel).
    uint8_t mbRepelCut : 1 = 0;
    uint8_t mbCanDecide : 1 = 0, mbGrabReady : 1 = 0, mbHeld : 1 = 0, mbSkipStartAnim : 1 = 0, mbWasDizzy : 1 = 0;
    uint8_t mbActive : 1 = 0, mbAttackTouched : 1 = 0, mbAttackConnected : 1 = 0, mbAggressorFlag : 1 = 0;
    uint8_t mbLeaveStandStill : 1 = 0, mbNotifyStandStill : 1 = 0, mbBerserkTimeUp : 1 = 0, mbStandStillDone : 1 = 0,
        mbHeroTrapped : 1 = 0, mbLethalGrab : 1 = 0;
    uint8_t mbForcedRunningStart : 1 = 0, mbSmashHitDone : 1 = 0, mbLeapHoming : 1 = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhController = kInvalidGameObjHandle;
    GameObjHandle mhTrapSpot = kInvalidGameObjHandle;
    BXVector3 mvGravity{0.0f, -10.0f, 0.0f};
    BXVector3 mvGravityConst{0.0f, -9.81f, 0.0f};
    GameObjHandle maStagedCams[kStagedCamCount];
    GameObjHandle maSpawnedFX[kSpawnedFXCount];
    uint32_t muiSpawnedFXCount = 0;
    GameObjHandle mhFinishPrompt = kInvalidGameObjHandle;
    GameObjHandle mhSpawnA = kInvalidGameObjHandle, mhSpawnB = kInvalidGameObjHandle;
    GameObjHandle mhShieldObj = kInvalidGameObjHandle;
    uint32_t maShieldAnims[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GameObjHandle maHandlesA[8];
    GameObjHandle maHandlesB[10];
    float mfTimeScale = 1.0f;
    GameObjHandle mhTimeScaleSource = kInvalidGameObjHandle;
    uint32_t mhBusyFlag = 0xFFFFFFFFu;
    GameObjHandle mhGrabbedTarget = kInvalidGameObjHandle, mhZipPoint = kInvalidGameObjHandle;
    uint32_t muiPossessCount = 3;
    uint32_t muiShotCount = 0;
    // The web-hit count toward blinding and its limit.
    uint32_t muiWebHitCount = 0, muiWebHitLimit = 0;
    // Locomotion.
    float mfStateTimer = 0.0f;
    BXVector3 mvRunAim{0.0f, 0.0f, 0.0f};
    float mfSavedFriction = 0.0f;
    float mfTurnWeight = 0.0f;
    uint32_t muiTurnSet = 0;
    uint32_t muiLastHurtSet = 0;  // the full hurt set last played
    // The attack of the current state (its definition read from the tuning block).
    HitDefinition mAttack;
    // The last hit received.
    HitData mLastHit;
    // The "not built" lines already written (one bit per state / slot).
    uint64_t muiNotBuiltStates = 0;
    uint32_t muiNotBuiltSlots = 0;

    // Grabs, melee attacks, the charge and the final-phase states (BaseDravexGrab.cpp,
    // BaseDravexMelee.cpp).
    static constexpr uint32_t kCarryBoneCRC = 0x744D4845u, kSmashBoneCRC = 0x3B845900u, kRamBoneCRC = 0x1A244204u;
    static constexpr uint32_t kBladeTemplateCRC = 0x43FBC63Bu, kBladeNodeCRC = 0x8A289DE7u;
    static constexpr uint32_t kBladeAnimEntry = 154, kHeroAnimEntry = 115, kBladeCount = 8;
    static constexpr float kMaxDispSpeed = 75.0f, kSlashMaxSpeed = 35.0f;
    static constexpr float kGrabRange = 2.5f, kGrabMaxVertical = 0.75f, kGrabMaxAngle = 0.785398f;
    static constexpr float kGrabBackOffSpeed = 10.582011f, kGrabBackOffTime = 6.0f;
    static constexpr float kChargeSteerDist = 7.5f, kChargeGrabDist = 2.9f, kChargeApproachDist = 12.5f;
    static constexpr float kFinalCloseDist = 2.5f, kAntiAirMinDist = 3.0f, kLeapRay = 60.0f;
    // The posted-message queue delivered after the physics step.
    static constexpr EngineStates_e kPostPhysicsQueue = static_cast<EngineStates_e>(2);
    enum HeroControlAnims_e : uint32_t {
        kHeroAnim_SeizedByCharge = 115, kHeroAnim_SeizedByGrab = 116, kHeroAnim_Carried = 117, kHeroAnim_WallImpact = 118,
        kHeroAnim_Smash = 120, kHeroAnim_LethalSmash = 121, kHeroAnim_RamRun = 128, kHeroAnim_RamImpact = 129,
        kHeroAnim_ThrowsBoss = 130, kHeroAnim_ThrownByBoss = 131
    };
    GameObjHandle GetExternalControlTarget();
    void UpdateTargetExternalControl(uint32_t anim, uint32_t playFlags, uint8_t transition, float blendTime, uint32_t flags);
    void CalcDudeAlignSettings(float selfDuration, float targetDuration);
    void UpdateDudeAlign(float dt);
    void UpdateGrabSmashPostPhysic(float dt);
    void UpdateThrownPostPhysic(float dt);
    bool CheckVKIsInRangeForGrab();
    bool CheckForGrabSmash();
    bool CheckWallCollision();
    void HandleGrabConnect();
    void PlaceHeroAtCarryBone();
    void UpdateSonicSlash_PostPhysic(float dt);
    void UpdateLeapAttack_PostPhysic(float dt);
    // The homing dash's speed: the distance still wanted (clamped to 0 .. L - stop, never below
    // 0) over the time left, capped; 0 once no time is left.
    static float HomingSpeed(float distance, float length, float stop, float remaining, float cap);
    // The throw's flat direction from A to B; false (nothing written) when they meet or differ
    // only in height.
    static bool FlatDirection(const BXVector3& from, const BXVector3& to, BXVector3* out);
    void EnterGrabIntro(uint32_t), UpdateGrabIntro(float), ExitGrabIntro(uint32_t);
    void EnterGrabRun(uint32_t), UpdateGrabRun(float), ExitGrabRun(uint32_t);
    void EnterGrabWall(uint32_t), UpdateGrabWall(float), ExitGrabWall(uint32_t);
    void EnterGrabSmash(uint32_t), UpdateGrabSmash(float), ExitGrabSmash(uint32_t);
    void EnterGrabRam(uint32_t), UpdateGrabRam(float), ExitGrabRam(uint32_t);
    void EnterThrown(uint32_t), UpdateThrown(float), ExitThrown(uint32_t);
    void EnterThrowsVK(uint32_t), UpdateThrowsVK(float), ExitThrowsVK(uint32_t);
    void EnterFistCombo(uint32_t), UpdateFistCombo(float), ExitFistCombo(uint32_t);
    void EnterFistStomp(uint32_t), UpdateFistStomp(float), ExitFistStomp(uint32_t);
    void EnterFistUppercut(uint32_t), UpdateFistUppercut(float), ExitFistUppercut(uint32_t);
    void EnterFistAntiAir(uint32_t), UpdateFistAntiAir(float), ExitFistAntiAir(uint32_t);
    void EnterScisorBlade(uint32_t), UpdateScisorBlade(float), ExitScisorBlade(uint32_t);
    void EnterBladesOfFury(uint32_t), UpdateBladesOfFury(float), ExitBladesOfFury(uint32_t);
    void EnterClawAttack(uint32_t), UpdateClawAttack(float), ExitClawAttack(uint32_t);
    void EnterSonicSlash(uint32_t), UpdateSonicSlash(float), ExitSonicSlash(uint32_t);
    void EnterLeapAttack(uint32_t), UpdateLeapAttack(float), ExitLeapAttack(uint32_t);
    void EnterMassiveStomp(uint32_t), UpdateMassiveStomp(float), ExitMassiveStomp(uint32_t);
    // MassiveStomp's step for its sets' state: 1 start the approach (83 completed), 2 approach
    // (84 playing), 3 land (84 completed, though held at its end it still reads as playing), 4
    // end (85 completed), 0 wait.
    static uint32_t MassiveStompStep(bool completed83, bool playing84, bool completed84, bool completed85);
    void EnterCharge(uint32_t), UpdateCharge(float), ExitCharge(uint32_t);
    void EnterFinalIdle(uint32_t), UpdateFinalIdle(float), ExitFinalIdle(uint32_t);
    void EnterFinalMove(uint32_t), UpdateFinalMove(float), ExitFinalMove(uint32_t);
    void EnterUnrequested(uint32_t), UpdateUnrequested(float), ExitUnrequested(uint32_t);
    // (mbSearchNext and mbAntiAirCounter are declared with the chip fight's and the web work's flags.)
    uint8_t mbAlignSelf : 1 = 0, mbAlignTarget : 1 = 0, mbChargeApproachReported : 1 = 0, mbChargeArmed : 1 = 0,
        mbGrabControlled : 1 = 0;
    // The clip a light reaction replaced on the main node (its end then ends that clip too).
    uint32_t muiCutAnim = 0xFFFFFFFFu;
    // The hero's answer to the cue query (three cue selectors; the first drives the hero).
    uint8_t maTargetCue[48] = {};
    AnimCueGetParams mTargetCueParams;
    float mfSelfAlignSpeed = 0.0f, mfSelfAlignTurnRate = 0.0f, mfTargetAlignTurnRate = 0.0f, mfTargetAlignSpeed = 0.0f;
    BXVector3 mvSelfAlignDir{0.0f, 0.0f, 0.0f}, mvTargetAlignDir{0.0f, 0.0f, 0.0f};
    BXVector3 mvGrabStartVector{0.0f, 0.0f, 1.0f};
    BXVector3 mvStompSpotPos{0.0f, 0.0f, 0.0f};
    BXVector3 mvSelfMove{0.0f, 0.0f, 0.0f}, mvTargetMove{0.0f, 0.0f, 0.0f};
    float mfChargeTurnRate = 1.0f;
    float mfLeapScaleY = 1.0f;
    // The attack record the attack states fill beside the hit helper.
    uint32_t muiAttackFlags = 0, muiAttackHitCount = 0, muiAttackBone = kNoBone;
    GameObjHandle mhAttackFX2 = kInvalidGameObjHandle;
    // Sets the attack record: definition `attack`, flags, effects from the AI block's offsets
    // (0: none), hit count; then the hit callback.
    void PrepareAttack(uint32_t attack, uint32_t flags, uint32_t fx1Offset, uint32_t fx2Offset, uint32_t hitCount);
    void RegisterGrabMeleeStates();
    // The hero clips and the blades' clips under their own names.
    void InitGrabMeleeAnims();
    // The grabbed hero's answer to the lethal-grab query (preset 0).
    bool AskGrabLethal();

    // The web shot, web zip, blinding, Schmu goo and possession work.
    static constexpr uint32_t kWebShotTemplateCRC = 0x720CDE64u, kWebShotTemplateKind2CRC = 0x76584382u;
    static constexpr uint32_t kSchmuTemplateCRC = 0xDDDB2C98u;
    static constexpr uint32_t kMuzzleBoneCRC = 0x1A244204u, kMuzzleBoneAltCRC = 0xE02B7F67u;
    static constexpr uint32_t kPromptBoneCRC = 0x007F0345u;
    static constexpr uint32_t kPossessFXCRC = 0xBEA53F4Au, kRewardMapCRC = 0x74B233CEu;
    static constexpr uint32_t kRewardMapList = 0x0C, kRewardElement = 26, kNoReward = 174;
    static constexpr uint32_t kFinishInput = 77, kFinishInputMask = 0x180;
    static constexpr uint32_t kMaxShotCount = 5;
    static constexpr float kWebShotAimWord = 65.0f, kShotCountWindow = 5.0f, kNearSq = 25.0f;
    static constexpr float kSchmuRecallLead = 2.5f, kPossessTime = 5.0f, kWeakPossessTime = 10.0f, kLateGruntTime = 2.5f;
    enum WebGrunts_e : uint32_t {
        kGrunt_WebShot = 7, kGrunt_SchmuTrap = 8, kGrunt_Possessed = 10, kGrunt_PossessEnd = 11, kGrunt_Blinded = 13,
        kGrunt_FinisherEnd = 35
    };
    enum WebVKGrunts_e : uint32_t { kVKGrunt_LatePossess = 3, kVKGrunt_SchmuTrap = 6, kVKGrunt_FirstPossess = 9 };
    // The shot counter after one shot: anti-air shots count up to 5 (the first starts the
    // counter's timer), a plain shot sets 5 (no lead).
    static uint32_t NextShotCount(uint32_t count, bool antiAir, bool* startTimer);
    // The lead of a shot: the target's velocity normalised, times 5 - count (zero when still).
    static BXVector3 ShotLead(const BXVector3& velocity, uint32_t count);
    // The aim blend's fade for the absolute elevation angle (radians).
    static float AimFade(float angle);
    // One axis of the zip's move-by-animation scale: wanted / clip displacement, 1 when the
    // clip does not move along that axis.
    static float ZipScale(float wanted, float clip);
    // The reward of the final finisher from the reward map block (`size` bytes, its size word
    // first): 174 when its value list has no element 26 or runs past the block.
    static uint32_t FinisherReward(const uint8_t* block, size_t size);
    void RegisterWebStates();
    void UpdateWebShotBlend();
    void RecallSchmu();
    void PlayAdditiveWebShotHit(const HitData* hit);
    void ShowFinishPrompt();
    void RemoveFinishPrompt();
    void SwitchPossessFX(bool on);
    // The proximity test of the possession states: true when the hero is near and presses the
    // finishing input.
    bool PossessFinishPressed();
    // The possession loop's timer (while set 111 plays): true when it ran out and set 112 began.
    bool PossessionRanOut(float dt, bool chipFX);
    void EnterWebShot(uint32_t), UpdateWebShot(float), ExitWebShot(uint32_t);
    void EnterWebZip(uint32_t), UpdateWebZip(float), ExitWebZip(uint32_t);
    void EnterWebBlinded(uint32_t), UpdateWebBlinded(float), ExitWebBlinded(uint32_t);
    void EnterBlindedRun(uint32_t), UpdateBlindedRun(float), ExitBlindedRun(uint32_t);
    void EnterPossessed(uint32_t), UpdatePossessed(float), ExitPossessed(uint32_t);
    void EnterWeakPossessed(uint32_t), UpdateWeakPossessed(float), ExitWeakPossessed(uint32_t);
    void EnterPossessedShort(uint32_t), UpdatePossessedShort(float), ExitPossessedShort(uint32_t);
    // The anti-air flag (set by the anti-air check) read by the shot's lead counter.
    uint8_t mbAntiAirCounter : 1 = 0, mbZipLanded : 1 = 0, mbZipTurning : 1 = 0, mbPossessFXOn : 1 = 0,
        mbPossessGruntDone : 1 = 0;
    // The zip's lowered destination and its turn (radians per second about the up axis).
    BXVector3 mvZipDest{0.0f, 0.0f, 0.0f};
    float mfZipTurnRate = 0.0f;

    // The decision filter: its nesting depth now and the deepest reached (kept for tests).
    static constexpr uint32_t kMaxFilterDepth = 32;
    uint32_t muiFilterDepth = 0, muiFilterDepthMax = 0;

    // The chip fight's phase-2 flags: the next special decision is a charge / is Searching (while
    // set, a GrabRam run also ends at once); ResetParams clears mbSearchNext.
    uint8_t mbChargeNext : 1 = 0, mbSearchNext : 1 = 0;

protected:
    // The filter's frame: hero query, condition, engage distance, out-of-range rule, nested reject.
    void FilterDecision(uint32_t decision, DecisionsHelper& table);
    // The variant's condition for a decision id below 18 (false rejects it).
    virtual bool DecisionCondition(uint32_t) { return true; }
    // The variant's rule for an accepted decision beyond its engage distance.
    virtual void DecisionOutOfRange(uint32_t) {}
    // The controlled hero answers that it cannot be engaged.
    bool HeroUnavailable();
    // The attack definition `attack` of the attack list at `listOffset` (null when absent).
    const HitDefinition* AttackDefinitionFrom(uint32_t listOffset, uint32_t attack);

protected:
    void RegisterStates();
    void Construct();
    // Plays a set (blend 0.2 s, speed 1, start 0, transition 2); without the loop flag it is held
    // at its end and reports it (kPlayHoldNotify added), so that SetCompleted sees it.
    void PlaySet(uint32_t set, uint32_t flags);
    void Decide() { PickDecisionFromContext(); }
    void LogNotBuiltSlot(uint32_t bit, const char* name);
    void UpdateBossBar();
    void SendToController(uint32_t message, void* data);
    void PostSelf(uint32_t message, const void* data, uint32_t size);
    void InstallAttack(uint32_t attack);
    void LightReaction();
    bool HandleAnimEventMsg(const void* data, uint32_t size);
    void SendActionList(uint32_t offsetInParams);
    uint32_t MsgSize() const;
    BXVector3 TargetPos() const { return mKnowledgeBank.mvTargetPos; }
    BXVector3 Forward() const { return OwnForward(); }
    float LogDist() const { return mKnowledgeBank.mfTargetDistance; }

private:
    static const BaseAIParams skFactoryParams;
    void ConstructFields();
};
