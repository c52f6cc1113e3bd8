// The CEO boss: a boss fought in one arena, steered by trigger actions alone. It runs its own
// states on layer 2 under BaseAI's Active, picks its next move by a weighted draw from the
// decision list of its phase and of the hero's distance band, paces and dash-strafes round the
// hero, walks after him on the navigation mesh, evades blows leaving three afterimage copies,
// loses hit points into its phases and falls when they run out. Main thread.
//
// Its attacks (claws, pounces, rockets, web shots, the energy ray, the web zip, the perch and
// the stomp), the portal and its laser, the tendril stun states and the finishing move are in
// CEOAttacks.cpp and CEOPortal.cpp.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"

struct DoActionData;
struct AnimEvent_MsgData;
struct PhysicPrimCollision_MsgData;
struct PhysicPrimCollisionWithEnv_MsgData;

// The class's static AI record: the body primitive first (as every BaseAI record), then a word
// left at 0, a word left at -1, bones A and B, the mass and three primitives.
struct CEOParams : BaseAIParams {
    uint32_t uiZero;
    uint32_t uiUnused;
    uint32_t uiBoneA;
    uint32_t uiBoneB;
    float fMass;
    uint32_t uiAttackPrimA;
    uint32_t uiAttackPrimB;
    uint32_t uiWebShotPrim;
};

// A list of name CRCs of a parameter block (16-bit self-relative offset, 16-bit count), as read.
struct CEOCrcList {
    static constexpr uint32_t kMax = 16;
    uint32_t uiCount = 0;
    uint32_t auiCRC[kMax] = {};
};

// The object's own parameter block (the fields before 0x1C are BaseAI's). Action lists stay in
// the block and are sent from it by offset.
struct CEOArgs {
    static constexpr uint32_t kOffFightArgs = 0x1C, kOffDeathActions = 0x20, kOffZipTargets = 0x24,
                              kOffPortalSpots = 0x28, kOffMountActions = 0x2C, kOffShootOpenActions = 0x30,
                              kOffShootLeftActions = 0x34, kOffFallOverActions = 0x38, kOffGrabbedActions = 0x3C,
                              kOffGrabbedOverActions = 0x40, kOffLaser = 0x44, kOffLaserChildren = 0x48,
                              kOffWebZipActions = 0x4C, kOffStompLeftActions = 0x50, kOffEvadeObjA = 0x54,
                              kOffEvadeObjB = 0x58, kOffFinishActions = 0x5C, kOffReplacement = 0x60,
                              kOffPhaseActions = 0x64, kOffFloorActions = 0x68, kOffSlammedActions = 0x6C,
                              kOffEvadeActions = 0x70, kOffEvadeEndActions = 0x74, kOffSlammedLeftActions = 0x78,
                              kOffPortalFallActions = 0x7C, kOffGrabbedFirstActions = 0x80,
                              kOffGrabbedLongActions = 0x84, kOffUsePaths = 0x88, kOffFallCueA = 0x8C,
                              kOffFallCueB = 0x90, kOffStagedActions = 0x94, kSize = 0x98;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t uiFightArgsCRC = kNone;
    CEOCrcList zipTargets, portalSpots, laserChildren;
    uint32_t uiLaserCRC = kNone;
    uint32_t uiEvadeObjCRC[2] = {kNone, kNone};
    uint32_t uiReplacementCRC = kNone;
    uint32_t uiUsePaths = 0;
    uint32_t uiFallCueCRC[2] = {kNone, kNone};

    // The fields of a block (its size word first); a short or absent block keeps the defaults
    // of the fields it lacks. False for a null block.
    bool Read(const void* block);
    // A CRC list at `offset` of a block; empty when it lies outside it (cut at kMax).
    static void ReadCrcList(const void* block, uint32_t offset, CEOCrcList& out);
};

// The grunt table (a parameter-block resource of fixed name): its list of CEOGruntArgs indexed
// by CEOGruntType_e and the bone its voice lines play at.
struct CEOGruntTableArgs {
    static constexpr uint32_t kOffGrunts = 0x0C, kOffBone = 0x10;
};
// A grunt entry: voice A, sound, voice B (sound resource CRCs), the s32 weights of A, B and none.
struct CEOGruntArgs {
    static constexpr uint32_t kOffVoiceA = 12, kOffSound = 16, kOffVoiceB = 20, kOffWeightA = 24, kOffWeightB = 28,
                              kOffWeightNone = 32, kBytes = 36;
};

// One entry of an attack list: the hit definition words and the projectile words.
struct CEOAttackArgs {
    uint32_t uiHitType = 2, uiWord2 = 0;
    float fForce = 1.0f;
    uint32_t uiWord3 = 0, uiDamage = 0;
    float afProjectile[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiProjectileWord = 0;
};
struct CEODecisionArgs {
    uint32_t uiIndex = 0;
    float fWeight = 0.0f;
};
// A band's decisions of positive weight, in list order (the picker holds 45).
struct CEOBandArgs {
    uint32_t uiCount = 0;
    CEODecisionArgs aDecisions[DecisionsHelper::kMaxDecisions];
};
struct CEOPhaseArgs {
    static constexpr uint32_t kMaxBands = 4;
    float fRatio = 0.0f;
    uint32_t uiBandCount = 0;
    CEOBandArgs aBands[kMaxBands];
    uint32_t uiDashStrafeLimit = 0;
    uint32_t uiPursuitDecision = 0;
};

// The fight tuning block as read.
struct CEOFightArgs {
    static constexpr uint32_t kOffAttacks = 0x0C, kOffThresholds = 0x10, kOffPhases = 0x14, kOffHitPoints = 0x18,
                              kOffTendrils = 0x1C, kOffZipCurve = 0x20, kSize = 0x24;
    static constexpr uint32_t kMaxAttacks = 11, kMaxThresholds = 3, kMaxPhases = 8, kMaxTendrils = 4;
    // Element layouts (from the element's start).
    static constexpr uint32_t kAttackBytes = 48, kPhaseBytes = 28, kBandBytes = 16, kDecisionBytes = 20;

    uint32_t uiAttackCount = 0;
    CEOAttackArgs aAttacks[kMaxAttacks];
    uint32_t uiThresholdCount = 0;
    float afThresholds[kMaxThresholds] = {};
    uint32_t uiPhaseCount = 0;
    CEOPhaseArgs aPhases[kMaxPhases];
    uint32_t uiHitPoints = 0;
    uint32_t uiTendrilCount = 0;
    uint32_t uiZipCurveCRC = 0xFFFFFFFFu;

    // The fields of a block (its size word first). Lists outside the block read as empty;
    // longer lists are cut at the limits above (45 positive decisions a band); the tendril
    // count is capped at 4. False for a null block.
    bool Read(const void* block, const char* logName);
};

class CEO : public BaseAI {
public:
    enum CEOStates : uint32_t {
        kState_Start = 4, kState_Idle, kState_Walk, kState_Run, kState_Rotate, kState_DashStrafe, kState_Hurt,
        kState_Dead, kState_Victory, kState_Leap, kState_Evade, kState_ClawStrike, kState_HeavyPounce,
        kState_GroundCombo, kState_MultiRocket, kState_WebShot, kState_EnergyRay, kState_HeavyPounceOpening,
        kState_WebZip, kState_Perch, kState_PerchWebShot, kState_Stomp, kState_StompGrab, kState_Grabbed,
        kState_TentacleSlammed, kState_GotoPortal, kState_PortalMount, kState_PortalShoot, kState_PortalJumpDown,
        kState_PortalFall, kState_StagedTentacle,
        kStateCount = 35,
        kState_NonePending = 35
    };
    static constexpr uint32_t kLayerCount = 3;
    static constexpr uint32_t kDecisionCount = 12;
    static constexpr uint32_t kAnimCount = 75;
    static constexpr uint32_t kTendrilCount = 4;
    static constexpr uint32_t kHeroGrabAnimCount = 7;
    static constexpr uint32_t kAfterimageCount = 3;
    static constexpr uint32_t kTrailCount = 6;
    static constexpr uint32_t kGroupId = 14;
    static constexpr uint32_t kGroupMask = 0x4000;
    static constexpr uint32_t kTentacleGroup = 67;
    static constexpr uint32_t kBossBarElement = 7;
    static constexpr uint32_t kBossNameCRC = 0x609F5FBAu;
    static constexpr float kMass = 60000.0f;
    // Identifiers of the boss's own data.
    static constexpr uint32_t kBodyPrimCRC = 0x7E678633u, kWebShotPrimCRC = 0x908125D1u, kAttackPrimACRC = 0x3ACA23D1u,
                              kAttackPrimBCRC = 0xC0C51EB2u;
    static constexpr uint32_t kBoneACRC = 0xFB724E9Au, kBoneBCRC = 0xA710E6BBu;
    static constexpr uint32_t kAfterimageCRC = 0xED8D5C86u, kAfterimageBoneCRC = 0x07CB9D91u;
    static constexpr uint32_t kGrabCameraCRC = 0xC9AA805Cu, kGruntTableCRC = 0x3DBA80B8u;
    static constexpr uint32_t kTendrilTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kRocketBulletCRC = 0xA8C1D589u, kRocketPool = 8;
    static constexpr uint32_t kEvadeMaterialCRC = 0x4F53ED14u, kEvadeOnAnimCRC = 0x13914348u,
                              kEnableEvadeAnimCRC = 0x9B10BDC4u, kDisableEvadeAnimCRC = 0x73A9BD28u;
    static constexpr uint32_t kHeroGruntBoneCRC = 0xA710E6BBu;
    // Level actions.
    static constexpr uint32_t kAction_BossActivate = 0xFDCF3EA7u, kAction_CEOEnableEvade = 0xA0D79E4Au,
                              kAction_CEODisableEvade = 0xEBD021B0u, kAction_BossSetTarget = 0xD99ABA28u,
                              kAction_BossSetTentacleManager = 0xDF2B7C6Du, kAction_CEOShowTentacle = 0xF0F086FEu,
                              kAction_CEOShowTentacle2 = 0x65DC2A37u, kAction_CEOShowStagedTentacle = 0x6210CB77u,
                              kAction_CEOHideTentacle = 0xA30E2D05u, kAction_CEOHideTentacle2 = 0x121D67A8u,
                              kAction_CEOTentacleAttack = 0x560E49CDu, kAction_CEOTentacleAttack2 = 0x301B9BC7u,
                              kAction_BossTeleport = 0xACB4ED25u, kAction_BossStartPhase = 0xD0E55C99u,
                              kAction_CEOTransition = 0x793387DFu, kAction_CEOQueueWebShot = 0x3A0B931Bu;
    // Voice lines by occasion (the hero's marked Hero).
    enum CEOGruntType_e : uint32_t {
        kGrunt_Walk = 0, kGrunt_HeavyHitOver = 1, kGrunt_ClawStrike = 2, kGrunt_Victory = 3, kGrunt_HeavyPounce = 3,
        kGrunt_MultiRocket = 4, kGrunt_WebShot = 5, kGrunt_EnergyRay = 6, kGrunt_HeavyHit = 8, kGrunt_PerchShot = 9,
        kGrunt_PortalMountAgain = 10, kGrunt_Evade = 15, kGrunt_Stunned = 16, kGrunt_Healthy = 17, kGrunt_Hurt = 18,
        kGrunt_Weak = 19, kGrunt_GroundCombo = 20, kGrunt_PortalFall = 21, kGrunt_PortalJumpDown = 22,
        kGrunt_AttackEnd = 23, kHeroGrunt_FallLine = 24, kHeroGrunt_BossLow = 25, kHeroGrunt_FinishPrompt = 26,
        kHeroGrunt_FirstMount = 27, kGrunt_PortalShootLong = 28, kGrunt_StompGrab = 29
    };
    // The boss's own messages (posted to itself or sent by animation data).
    static constexpr uint32_t kMsg_CEOShootRocket = 0x00E46E67u, kMsg_CEOStartVortexFX = 0xACE62C81u,
                              kMsg_CEOIgnoreGrabbed = 0x5E0C1E92u, kMsg_CEOReleaseHero = 0x3F5AEEBAu,
                              kMsg_PlayPortalFallCue = 0x634A7790u;
    // The stomp's seize of the hero (the table's kMsg_GrabPostureReset, 8 bytes).
    static constexpr uint32_t kMsg_BossGrabSeize = 0xDD85FECFu;
    // Animation events.
    static constexpr uint32_t kAnimEvent_GrabBlow = 0xB724A341u, kAnimEvent_KillWeb = 0x9D802080u,
                              kAnimEvent_Web = 0xAE3E571Cu, kAnimEvent_WebShot = 0xB894A7F9u,
                              kAnimEvent_ClearHits = 0xC5792F26u, kAnimEvent_Trails = 0x8C60B4B9u;
    static constexpr uint32_t kTimer_TrailPause = 4, kTimer_TrailEnd = 5;
    // Other data of the level and of the boss's model.
    static constexpr uint32_t kWebShotTemplateCRC = 0x28F9C509u, kWebRopeResourceCRC = 0x684DA772u;
    static constexpr uint32_t kLeftHandBoneCRC = 0xE02B7F67u, kRightHandBoneCRC = 0x1A244204u;
    static constexpr uint32_t kGrabWebBoneCRC[2] = {0xB7CE16E8u, 0x4DC12B8Bu};
    static constexpr uint32_t kLauncherBoneCRC[4] = {0x26BC5ECDu, 0x51BB6E5Bu, 0xF2FD6112u, 0x85FA5184u};
    static constexpr uint32_t kGrabCameraBoneCRC = 0xD50C7699u, kSeizeBoneCRC = 0x7E4E3F01u,
                              kPromptBoneCRC = 0xC57EC336u, kVortexBoneCRC = 0xE1B66EA4u;
    static constexpr uint32_t kFinishObjectCRC = 0xBEA53F4Au;
    static constexpr uint32_t kFinishInput = 80, kFinishInputMask = 0x180;
    static constexpr float kStompSpeed = 150.0f, kLaserTurnRate = 1.5708f;

    static const uint32_t suiCols[3 * 12 + 4 * 6];
    static const uint32_t uiRotationAnims[2];
    static const uint32_t uiAnim[3];
    static const float sfSpeed, sfWanted, sfUpAdd;
    static uint32_t suiBones[2][4];
    static CEOParams smCEOParams;

    explicit CEO(void* objectRecord);
    ~CEO() override;

    // BaseAI's operations.
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void InitParams() override;
    void InitPhysic() override;
    void InitAnimList() override;
    void ResetPhysic() override;
    void HandleHit(const HitData& hit, HitDataResult& result) override;
    // Requests a state on layer 2 (the default layer here).
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu) override;

    void ResetAi();
    void Activate(bool on);
    void SetTimeScale(float scale);
    void PreStateUpdate(float dt);
    void EnableEvade();
    void DisableEvade();

    // Decisions, phases and hits.
    uint32_t GetDistanceBand() const;
    void TakeDecisionByDistance();
    bool HandlePhases();
    void SetPursuitState();
    void SetTransitionState();
    int32_t GetRotationAnimIndex() const;
    uint32_t ChooseDashDirection();
    void DoEvade();
    bool CanBeHit(const HitData& hit);
    bool CanEvade(const HitData& hit) const;
    void TryPlayGrunt(uint32_t grunt);
    void TryPlayGruntHero(uint32_t grunt);

    // The rules as functions of their inputs (tables in the tests).
    // The band of a flat distance: the first threshold it is below, else the count (3 at most).
    static uint32_t DistanceBand(float distance, const float* thresholds, uint32_t count);
    // A phase's threshold: ratio x hit points truncated; a negative or non-finite ratio gives 0.
    static uint32_t PhaseThreshold(float ratio, uint32_t hitPoints);
    // The dash choosers over the three rays' hit flags and fractions; `random` is Rand's value,
    // asked for only when needed (*usedRandom tells whether it was).
    static uint32_t ChooseBestPrioritizeFirst(const bool hit[3], const float fraction[3], uint32_t random, bool* usedRandom);
    static uint32_t ChooseBestPrioritizeSides(const bool hit[3], const float fraction[3], uint32_t random, bool* usedRandom);
    // The grunt voice of a draw: 0 voice A, 1 voice B, 2 none; negative weights are silence.
    static uint32_t ChooseGruntVoice(int32_t weightA, int32_t weightB, int32_t weightNone, uint32_t random);
    // Whether the boss turns toward its path point: Walk tests abs(at . direction) (a point
    // straight behind keeps it walking), Run the signed value.
    static bool TurnsToPathPoint(float facing, bool walk);
    // The grunt of the remaining hit points: 17 above 66 %, 18 above 33 %, else 19.
    static uint32_t GruntForHealth(uint32_t hitPoints, uint32_t maximum);

    // States.
    void EnterStart(uint32_t), UpdateStart(float), ExitNothing(uint32_t);
    void EnterIdle(uint32_t), UpdateIdle(float);
    void EnterWalk(uint32_t), UpdateWalk(float), ExitWalk(uint32_t);
    void EnterRun(uint32_t), UpdateRun(float), ExitRun(uint32_t);
    void EnterRotate(uint32_t), UpdateRotate(float);
    void EnterDashStrafe(uint32_t), UpdateDashStrafe(float);
    void EnterHurt(uint32_t), UpdateNothing(float);
    void EnterDead(uint32_t);
    void EnterVictory(uint32_t);
    void EnterLeap(uint32_t), UpdateLeap(float);
    void EnterEvade(uint32_t), UpdateEvade(float), ExitEvade(uint32_t);

    // Attack states.
    void EnterClawStrike(uint32_t), UpdateClawStrike(float), ExitClawStrike(uint32_t);
    void EnterHeavyPounce(uint32_t), UpdateHeavyPounce(float), ExitHeavyPounce(uint32_t);
    void EnterHeavyPounceOpening(uint32_t), UpdateHeavyPounceOpening(float), ExitHitReset(uint32_t);
    void EnterGroundCombo(uint32_t), UpdateGroundCombo(float), ExitGroundCombo(uint32_t);
    void EnterMultiRocket(uint32_t), UpdateMultiRocket(float);
    void EnterWebShot(uint32_t), UpdateWebShot(float), ExitWebShot(uint32_t);
    void EnterEnergyRay(uint32_t), UpdateEnergyRay(float);
    void EnterWebZip(uint32_t), UpdateWebZip(float), ExitWebZip(uint32_t);
    void EnterPerch(uint32_t), UpdatePerch(float), ExitGravity(uint32_t);
    void EnterPerchWebShot(uint32_t), UpdatePerchWebShot(float);
    void EnterStomp(uint32_t), UpdateStomp(float), ExitStomp(uint32_t);
    void EnterStompGrab(uint32_t), UpdateStompGrab(float), ExitStompGrab(uint32_t);
    // Portal, tentacle and stun states.
    void EnterGrabbed(uint32_t), UpdateGrabbed(float), ExitGrabbed(uint32_t);
    void EnterTentacleSlammed(uint32_t), UpdateTentacleSlammed(float), ExitTentacleSlammed(uint32_t);
    void EnterGotoPortal(uint32_t), UpdateGotoPortal(float), ExitGotoPortal(uint32_t);
    void EnterPortalMount(uint32_t), UpdatePortalMount(float), ExitPortalMount(uint32_t);
    void EnterPortalShoot(uint32_t), UpdatePortalShoot(float), ExitPortalShoot(uint32_t);
    void EnterPortalJumpDown(uint32_t), UpdatePortalJumpDown(float);
    void EnterPortalFall(uint32_t), UpdatePortalFall(float), ExitPortalFall(uint32_t);
    void EnterStagedTentacle(uint32_t);

    // Shots, webs and contacts.
    void ShootRocket();
    void ShootWebShot(bool left);
    void CreateZipWeb();
    void CreateGrabWeb();
    void CreateStompWeb();
    void KillWeb();
    // Message 7: true when handled (the base's handling follows otherwise).
    bool HandlePhysicPrimCol(const PhysicPrimCollision_MsgData& msg);
    // Message 32: a record shorter than its 12 words is refused (false).
    bool HandlePhysicPrimColWithEnv(const void* data, uint32_t size);
    // Message 6 and the re-posted event: `size` the message's bytes (the argument record, when
    // sent with the event, follows the 20-byte record).
    bool HandleAnimEventCEO(const void* data, uint32_t size);
    bool HandlePostAnimEvent(const void* data, uint32_t size);
    int32_t HandleTimer(uint32_t id) override;

    // The portal, the tentacles and the tendrils.
    void ShowTentacle();
    void ShowStagedTentacle(GameObjHandle spot);
    void HideTentacle();
    void DoTentacleAttack();
    void DoFloorAttack(const BXVector3& p);
    bool CheckCloseToObject(float r2) const;
    void PlayAnimSetTendrils(uint32_t tendril, uint32_t set, uint32_t flags, float blend);
    void PlayTendrilSet(uint32_t set, uint32_t flags, float blend);
    void UpdateLaserTracking(float dt);
    // The hero: caught, released, ignored by the two primitives.
    void SeizeHero();
    void StopExternalControl();
    void SetGrabbedCollision(bool ignore);
    void PromptShow();
    void PromptHide();
    void PromptDone();

    // The rules as functions of their inputs (tables in the tests).
    // The laser's new at axis: A turned toward D by at most dt x 90 degrees a second.
    static BXVector3 LaserStep(const BXVector3& a, const BXVector3& d, float dt);
    // The zip's direction vector over `duration`; a duration of 1e-6 or less gives none
    // (*atOnce set: the boss is placed at the target).
    static BXVector3 ZipDirection(const BXVector3& delta, float duration, bool* atOnce);
    // The trail event's argument record (u16 self-relative offset of the 1-based trail list and
    // its u16 count, then t1 and t2); false when the record or its list lies outside `size`.
    struct TrailEvent {
        uint32_t uiCount = 0;
        uint32_t auiTrails[kTrailCount] = {};
        float fPause = 0.0f, fEnd = 0.0f;
    };
    static bool ReadTrailEvent(const uint8_t* args, uint32_t size, TrailEvent& out);
    // Whether a trail event starts trails: none active, fewer than 6 listed and t1 < t2.
    static bool TrailEventStarts(bool active, uint32_t count, float t1, float t2);
    // The hit points a last-phase fall leaves: 15 % of the maximum, truncated.
    static uint32_t FallHitPoints(uint32_t maximum);
    static bool NextOnMainLayer(uint32_t next);

    // The state's name for the log.
    static const char* StateName(uint32_t state);
    uint32_t HitPoints() const { return mKnowledgeBank.muiHealth; }
    uint32_t MaxHitPoints() const { return mKnowledgeBank.muiMaxHealth; }
    const CEOArgs& Args() const { return mArgs; }
    const CEOFightArgs& Fight() const { return mFight; }
    bool HasFightArgs() const { return mbHasFightArgs; }

    // Members (declaration order as the class defines them).
    uint32_t muiTendrilCount = 0;
    GameObjHandle mhTendrils[kTendrilCount];
    GameObjHandle mhWebRopes[2];
    GameObjHandle mhTentacleManager = kInvalidGameObjHandle;
    VortexHelper mVortexHelpers[kTendrilCount];
    GameObjHandle mhAfterimages[kAfterimageCount];
    uint32_t muiAfterimageIndex = 0;
    uint32_t muiDashStrafeCount = 0;
    uint32_t muiPhase = 0;
    uint32_t muiDecisionStates[kDecisionCount] = {};
    DecisionsHelper mDecisions;
    const void* mpFightArgs = nullptr;
    uint32_t mhAnims[kAnimCount];
    uint32_t mhTendrilAnims[3][kTendrilCount];
    uint32_t mhHeroGrabAnims[kHeroGrabAnimCount];
    int32_t miTrailIndices[kTrailCount];
    const void* mpArgs = nullptr;
    const void* mpGruntArgs = nullptr;
    BXVector3 mvPathGoal{0.0f, 0.0f, 0.0f};
    BXVector3 mvPathPoint{0.0f, 0.0f, 0.0f};
    BXVector3 mvDirToPathPoint{0.0f, 0.0f, 0.0f};
    float mfZipDuration = 0.0f;
    uint8_t mucPendingState = kState_NonePending;
    GameObjHandle mhPortal = kInvalidGameObjHandle;
    GameObjHandle mhGrabCamera = kInvalidGameObjHandle;
    GameObjHandle mhGrabbed = 0;
    uint32_t mhPortalFallCues[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiEvadeCount = 0;
    float mfLookTimer = 0.0f;
    GameObjHandle mhSlowMotionSource = kInvalidGameObjHandle;
    float mfTimeScale = 1.0f;
    GameObjHandle mhFinishPrompt = kInvalidGameObjHandle;
    uint8_t mbLaunchersArmed[4] = {0, 0, 0, 0};
    uint8_t mbTrackTarget : 1 = 0, mbStompFlying : 1 = 0, mbEvadeEnabled : 1 = 0, mbStompCaught : 1 = 0,
        mbHeavyHitPending : 1 = 0, mbHeavyHitValid : 1 = 0, mbPortalShootOpen : 1 = 0;
    uint8_t mbFinishPromptShown : 1 = 0, mbPortalMountSeen : 1 = 0, mbStompGrabAlt : 1 = 0, mbHurtReactions : 1 = 0;
    bool mbLaserTracking = false;

    // This build's own bookkeeping.
    float mfStateTimer = 0.0f;
    CEOArgs mArgs;
    CEOFightArgs mFight;
    bool mbHasFightArgs = false;
    GameObjHandle mhLaser = kInvalidGameObjHandle;
    GameObjHandle mhEvadeObjs[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiGruntBone = kNoBone;
    // This body's primitive and bone indices, found at its start (each CEO of a level has its own
    // body, so they are not kept with the class's shared parameters).
    uint32_t muiBodyPrim = 0xFFFFFFFFu, muiWebShotPrim = 0xFFFFFFFFu, muiAttackPrimA = 0xFFFFFFFFu, muiAttackPrimB = 0xFFFFFFFFu;
    uint32_t muiBoneA = kNoBone, muiBoneB = kNoBone;
    uint32_t muiDashAnim = 0xFFFFFFFFu;
    uint32_t muiRotateAnim = 0xFFFFFFFFu;
    // The attack table as hit definitions (entry k is "def k").
    HitDefinition maHitDefs[CEOFightArgs::kMaxAttacks];
    BXVector3 mvDirection{0.0f, 0.0f, 0.0f};
    GameObjHandle mhZipTarget = kInvalidGameObjHandle;
    GameObjHandle mhFinishObject = kInvalidGameObjHandle;
    GameObjHandle mhReplacement = kInvalidGameObjHandle;
    uint32_t muiZipCurve = 0xFFFFFFFFu;
    bool mbFinishDone = false;
    // The entry played last and whether its cue reported an end since (for entries whose clip
    // the level lacks: they end when their cue says so).
    uint32_t muiPlayingEntry = 0xFFFFFFFFu;
    bool mbCueEnded = false;

protected:
    void Construct();
    // Plays an entry of the animation list; its completion is tested by AnimDone.
    void PlayAnim(uint32_t entry, uint32_t flags, float blend) { PlayAnimOn(entry, flags, blend, 2); }
    void PlayAnimOn(uint32_t entry, uint32_t flags, float blend, uint8_t transition);
    bool AnimDone(uint32_t entry) const;
    void SendActionList(uint32_t offset);
    void SetOpacity(float opacity);
    void RequestPath();
    // The path advance of Walk and Run; `absolute`: Walk's rotation test on abs(A . P).
    void FollowPath(float dt, bool lookAlong, bool absolute);
    void UpdateBossBar();
    void PlayGruntOf(uint32_t grunt, GameObjHandle speaker, uint32_t bone, uint32_t voiceClass, const char* who);
    BXVector3 AtAxis() const;
    BXVector3 SideAxis() const;
    void SendOrPost(GameObjHandle to, uint32_t message, void* data, uint32_t size);
    // The attack helpers: definition k (mode word 1), the attack primitives, the attack object.
    void SetDef(uint32_t k);
    void AttackCols(bool on, uint32_t count);
    void SetAttackObject(uint32_t aiOffset);
    void SetVelocity(const BXVector3& v);
    void SetZeroGravity();
    void EnvFlags(bool add, uint32_t flags);
    void BodyPrimFlags(bool add, uint32_t flags);
    void ShotPrimDisable(bool add, uint32_t flags);
    void LevelAt();
    void TurnToward(float dt, const BXVector3& point);
    bool AskLethal(GameObjHandle h) const;
    void PostSelf(uint32_t message, const void* data, uint32_t size);
    void SetTendrilsActive(bool on);
    void PutOnGround(bool faceHero);
    void SendHeroControl(GameObjHandle h, uint32_t anim, uint32_t flags, float blend);
    GameObjHandle Target() const;
    // The size of the message being handled (kUnknownSize when the sender gave none).
    static uint32_t MsgSize();
    void LogAttack(uint32_t def);
};
