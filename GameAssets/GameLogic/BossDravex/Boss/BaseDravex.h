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
    virtual bool CheckAntiAirCounter() { return false; }
    virtual void EnableChargeColPrim(bool) {}
    virtual void EnableHeadTargetting(bool on);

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
    uint32_t muiTotalDamage = 0;
    uint32_t maTimers[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiDecisionContext = 4, muiLastDecision = kDecision_None, muiForcedDecision = kDecision_None;
    DecisionsHelper mDecisionHelpers[kPhaseCount][kContextCount];
    uint32_t muiDecisionState[kDecisionCount];
    float mfDecisionRange[kDecisionCount];
    uint32_t muiPhase = 0;
    // The five flag bytes.
    uint8_t mbChargeStop : 1 = 0, mbTrackTarget : 1 = 0, mbRegenPending : 1 = 0, mbVulnerable : 1 = 0;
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

protected:
    void RegisterStates();
    void Construct();
    // Plays a set with the Part's defaults (blend 0.2 s, speed 1, start 0, transition 2).
    void PlaySet(uint32_t set, uint32_t flags);
    bool SetCompleted(uint32_t set) const;
    bool SetPlaying(uint32_t set) const;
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
