// The human and robot foot soldiers: one enemy class hosting eight kinds, the kind chosen by the
// enemy class's meta class when the enemy initialises. This frame holds what every kind shares:
// the class's fixed record read from its model, the numbering of the class states (every
// instance registers the states of all kinds), the default combat order rows and the kind's
// rows, the message handling, the attack contacts of its own body, the low-health effect and the
// side roll away from a grenade or rocket. Each kind lives in a file of its own under Kinds/;
// kinds not built yet register no states and run with the default rows only. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/GrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyShootData.h"

struct PSRayIntersectionOut;

class EnemyHuman : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 129;
    enum HumanStates : uint32_t {
        kState_Basher_MoveToAttackA = 87,
        kState_Ranger_RangedMoveToAttackA = 92,
        kState_Ranger_PrepareRocketShootA = 93,
        kState_Ranger_RocketShootA = 94,
        kState_Ranger_RangedBashC = 95,
        kState_Ranger_HoverAttack = 96,
        kState_Ranger_PATROLPrepareRocketShootA = 97,
        kState_Ranger_PATROLRocketShootA = 98,
        kState_Basher_PrepareLeapAttack_A = 88,
        kState_Basher_LeapAttackA = 89,
        kState_Basher_LeapAttackCountered = 90,
        kState_Basher_StickAttackB = 91,
        kState_Gunner_PATROLAttackB = 101,
        kState_Gunner_AttackB = 102,
        kState_Gunner_HoverAttack = 103,
        kState_Stunner_RollMove = 104,
        kState_Stunner_PrepareStunAttack = 105,
        kState_Stunner_StunAttack = 106,
        kState_Stunner_AttackB = 107,
        kState_Stunner_AvoidWebShotRollA = 108,
        kState_CombatHurtBlock = 109,
        kState_Android_AttackB = 99,
        kState_Android_ThrowGrenade = 100,
        kState_LaserBot_DoTAttackD = 110,
        kState_LaserBot_AirLauncher = 111,
        kState_CleanerDashMoveSpecial = 112,
        kState_Cleaner_Grab = 113,
        kState_Cleaner_AerialAttack = 116,
        kState_DashMoveSpecial = 125,
        kState_Blocker_QuickBash = 126,
        kState_Blocker_GuardBreaker = 127,
        kState_SideRoll = 128,
    };
    // Meta classes of the kinds.
    enum Kind_e : uint32_t {
        kKind_Android = 0, kKind_Basher = 1, kKind_Ranger = 2, kKind_Gunner = 3, kKind_Blocker = 5, kKind_Stunner = 6,
        kKind_Cleaner = 7, kKind_LaserBot = 9
    };
    // Name CRCs on the model.
    static constexpr uint32_t kBodyPrimCRC = 0x7E678633u, kAttackPrimCRC = 0xC9A27222u, kAttackPrim2CRC = 0x33AD4F41u,
                              kFootPrimACRC = 0xF0E7A367u, kFootPrimBCRC = 0x0AE89E04u, kBone2CRC = 0x58084C4Au,
                              kEyeBoneCRC = 0xA710E6BBu, kBone6CRC = 0x49EE02C4u, kHandBoneCRC = 0x7FE3EA34u,
                              kBone9CRC = 0x85ECD757u, kTargetBoneCRC = 0x997652FFu;
    static constexpr float kBodyMass = 100.0f;
    static constexpr float kLowHealthRatio = 0.25f;
    static constexpr float kRollLength = 5.0f;
    static constexpr uint32_t kAnimRollA = 146, kAnimRollB = 147;
    static constexpr uint32_t kLeapStateFlag = 4;
    static constexpr float kHarmlessAngle = 2.0944f;  // 120 degrees between the fronts of two AI characters
    // Animation events: the turn on the spot and the drop of a ranged weapon.
    static constexpr uint32_t kAnimEvent_TurnAround = 0xDC722FC8u, kAnimEvent_DropRangedWeapon = 0x70A10624u;

    // The class's fixed record, shared by every instance (InitParams fills it from the model).
    static BaseEnemyParams smEnemyHumanParams;

    explicit EnemyHuman(void* paramBlock);
    ~EnemyHuman() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void PreUpdateActive(float dt) override;
    void InitParams() override;
    void InitAnimList() override;
    void InitClassSpecific() override;
    bool CanCheer() const override;
    bool CanTaunt() const override;
    bool CanBeGrabbed() const override;
    uint32_t RetrieveCharacterStateFlag() const override;
    bool HandlePhysicPrimCol(const void* data) override;
    // Not while a Ranger jumps back in its move state.
    bool CanBeHit(const HitData& hit) const override;

    // The default combat order rows, then the kind's.
    static void DefaultOrderStates(uint32_t (&rows)[kCombatOrderTypes]);
    bool HandleAnimEventHuman(const void* data);
    // Whether health over maximum is below a quarter (a maximum of 0 never is).
    static bool LowHealth(uint32_t health, uint32_t maxHealth);
    // A side roll may start: not a Blocker, in combat, neither hurt nor attacking, no hit effect
    // and not blinded, not dying, not rolling already.
    bool CanRoll() const;
    struct RollCheck {
        uint32_t uiMeta;
        bool bInCombat;
        uint32_t uiCombatFlags;
        bool bNoHitEffect;
        bool bBlindedOrUnderEffect;
        bool bDying;
        uint32_t uiState;
    };
    static bool CanRollWith(const RollCheck& c);
    // Entry `index` of the class list has been played to its end (an entry the list does not
    // have counts as ended: there is nothing to wait for).
    bool AnimEnded(uint32_t entry) const;
    // Plays an entry with the class's usual settings (play flags 24, transition 2, speed 1).
    void PlayEntry(uint32_t entry, float blend = 0.2f, uint32_t flags = 24, uint8_t transition = 2);
    void QueueEntry(uint32_t entry, uint32_t flags = 24, float blend = 0.2f);

    // Side roll.
    void EnterSideRoll(uint32_t from);
    void UpdateSideRoll(float dt);
    void ExitSideRoll(uint32_t) {}
    // Fits the roll vector on the nav mesh (the other side when the cast stays in the own
    // triangle, else toward the target).
    void FitRollOnNavMesh(bool wallsAllowed);
    void RollMoveAdjust();

    // The kinds: set-up and state registration (kinds not built yet do nothing).
    void InitClassAndroid();
    void UnInitClassAndroid();
    void InitClassBasher();
    void InitClassRanger();
    void UnInitClassRanger();
    void InitClassGunner();
    void InitClassBlocker();
    void InitClassStunner();
    void InitClassCleaner();
    void InitClassLaserBot();
    void UnInitClassLaserBot();
    void ConstructClassAndroid();
    void ConstructClassBasher();
    void ConstructClassRanger();
    void ConstructClassGunner();
    void ConstructClassBlocker();
    void ConstructClassStunner();
    void ConstructClassCleaner();
    void ConstructClassLaserBot();

    // Basher (Kinds/Enemy_Basher.cpp).
    static constexpr float skfMaxSpeedToHit = 15.0f;
    static constexpr float kLeapHoverHeight = 3.0f;  // the rise of the Basher's leap animation (m)
    static constexpr float kPrepareLeapSeconds = 0.7f;
    static constexpr float kMarkerRay = 10.0f, kMarkerLift = 0.5f;
    static constexpr float kDecoyDistanceSq = 4.0f;
    static constexpr float kNearLanding = 3.0f;
    static constexpr float kDiveStop = 1.5f;
    static constexpr uint32_t kMarkerObjectType = 0x108;
    static constexpr uint32_t kAnimMoveBackIn = 122, kAnimMoveBackFly = 123, kAnimMoveBackLand = 124, kAnimMoveIn = 125,
                              kAnimMoveFly = 126, kAnimMoveLand = 127, kAnimLeapPrepare = 128, kAnimLeapPrepareLoop = 129,
                              kAnimLeapPrepareOut = 130, kAnimLeapUp = 131, kAnimLeapHover = 132, kAnimLeapDive = 133,
                              kAnimLeapLand = 134, kAnimLeapCancel = 135, kAnimCountered = 174, kAnimClubA = 64,
                              kAnimClubB = 65;
    // The jump's velocity: the way to go over the flight's duration; a duration that is not
    // positive (or not finite) gives no velocity, the travel done at once.
    static BXVector3 JumpVelocity(const BXVector3& toObjective, float duration, bool* doneAtOnce);
    // The dive's horizontal speed toward the target: (distance - 1.5) over the time left,
    // within [0, 15]; none without time left.
    static float DiveSpeed(float flatDistance, float remaining);
    // The state after the landing: MoveBackFromAttack nearer than 3 m, else CombatIdle.
    static uint32_t LandingState(float distance);
    // A decoy (not the hero itself) standing more than 2 m from the hero cancels the damage.
    static bool DecoyCancels(GameObjHandle hero, const BXVector3& heroPos, GameObjHandle decoy, const BXVector3& decoyPos);
    static bool Basher_CancelDamageGhostNear(HitHelper_CallBackData* info, HitData& hit);
    void EnterBasher_MoveToAttackA(uint32_t from);
    void UpdateBasher_MoveToAttackA(float dt);
    void ExitBasher_MoveToAttackA(uint32_t to);
    void EnterBasher_PrepareLeapAttack_A(uint32_t from);
    void UpdateBasher_PrepareLeapAttack_A(float dt);
    void ExitBasher_PrepareLeapAttack_A(uint32_t) {}
    void EnterBasher_LeapAttackA(uint32_t from);
    void UpdateBasher_LeapAttackA(float dt);
    void ExitBasher_LeapAttack_A(uint32_t to);
    void UpdateBasher_LeapAttackA_PostPhysic(float dt);
    void EnterBasher_LeapAttackCountered(uint32_t from);
    void UpdateBasher_LeapAttackCountered(float dt);
    void ExitBasher_LeapAttackCountered(uint32_t to);
    void EnterBasher_StickAttackB(uint32_t from);
    void UpdateBasher_StickAttackB(float dt);
    void ExitBasher_StickAttackB(uint32_t to);
    // Places the leap marker on the ground under the enemy; its height.
    void PlaceLeapMarker();

    // Gunner (Kinds/Enemy_Gunner.cpp).
    static constexpr float kGunnerAimSeconds = 0.5f, kGunnerReadySeconds = 1.0f, kGunnerBlinkStart = 0.5f,
                           kGunnerBlinkFactor = 0.75f, kGunnerGroundShotTimer = 2.0f, kGunnerHoverSeconds = 2.0f,
                           kGunnerRiseSpeed = 1.5f, kNoTimeout = 3e37f;
    static constexpr uint32_t kAnimAimReady = 152, kAnimFireLoop = 153, kAnimFireEnd = 154, kAnimTakeOff = 165,
                              kAnimHoverRise = 168, kAnimHoverLoop = 169, kAnimHoverLand = 170;
    static constexpr uint8_t kFlag2_GroundShot = 0x20, kFlag2_BlinkLaser = 0x40;
    static constexpr uint8_t kPhase_Aiming = 0x01, kPhase_Ready = 0x02;
    // The Gunner's attack data: shooting time range, interval, the two accuracies and the speed
    // at which the worse one holds.
    struct ShootAttackData {
        float fMinShootTime = 1.0f, fMaxShootTime = 1.5f, fShotInterval = 0.25f;
        float fAccuracyA = 0.4f, fAccuracyB = 0.9f, fSpeedReference = 7.0f;
        HitDefinition oRifle;
    };
    ShootAttackData mShootAttack;
    // a + (b - a)(1 - r), r the target's speed over the reference within [0, 1]; 1.0 when
    // hovering; a reference of 0 or less (or a speed that is not finite) takes r = 1.
    static float ShotAccuracy(float a, float b, float speed, float reference, bool hovering);
    // The hover chance of an enemy class: 0.5 for 31 and 33, 0.75 for 32 and 34, else 0.
    static float HoverChance(uint32_t enemyClass);
    // Builds the shot for the current target and posts it to the ranged weapon; the shooting
    // time it drew.
    float PostGunnerShot(bool hovering);
    // A shot request with the attack's hit (flags word 2, the filter against hitting enemies)
    // and the shot posted to the ranged weapon.
    EnemyShootData MakeShot(const HitDefinition& attack, GameObjHandle target, float accuracy, float shootTime, float interval) const;
    void PostShot(const EnemyShootData& shot);
    void UpdateGunnerAimAndFire(float dt, bool hovering);
    void EnterGunner_AttackB(uint32_t from);
    void UpdateGunner_AttackB(float dt);
    void ExitGunner_AttackB(uint32_t to);
    void ExitGunner_PATROLAttackB(uint32_t to);
    void EnterGunner_HoverAttack(uint32_t from);
    void UpdateGunner_HoverAttack(float dt);
    void ExitGunner_HoverAttack(uint32_t to);
    void StopWeaponShooting();
    GameObjHandle CurrentTarget() const;
    float mfBlinkTime = 0.0f;
    uint32_t muiBlinkCounter = 0;
    uint32_t muiHoverStep = 0;
    float mfHoverBaseY = 0.0f;

    // The leap move of the Basher and the Ranger: in, flight and landing entries one after the
    // other, backwards when the objective lies behind.
    void EnterLeapMove(uint32_t backIn, uint32_t frontIn);
    void UpdateLeapMove(float dt);

    // Ranger (Kinds/Enemy_Ranger.cpp).
    static constexpr uint32_t kRangerRocketCRC = 0x27989647u, kRangerRocketPool = 12;
    static constexpr float kSweepFar = 0.2618f, kSweepNear = 0.1f, kSweepRate = 0.075f, kSweepDone = 0.01f,
                           kSweepPhaseRate = 12.0f, kSweepWidth = 7.0f, kSweepNearDistance = 4.0f, kEvadeDistance = 5.0f,
                           kJumpBackLength = 10.0f, sfMinLaserLength = 100.0f, kRangerHoverSeconds = 3.0f,
                           kRangerLandingSeconds = 2.0f, kSweepLogPeriod = 0.25f;
    static constexpr uint32_t kAnimJumpBackIn = 116, kAnimJumpBackFly = 117, kAnimJumpBackLand = 118, kAnimJumpIn = 119,
                              kAnimJumpFly = 120, kAnimJumpLand = 121, kAnimBash = 151, kAnimRocketFire = 162,
                              kAnimRocketReload = 163, kAnimRangerHoverLoop = 166, kAnimRangerHoverShot = 168,
                              kAnimRangerHoverAfterShot = 169;
    static constexpr uint32_t kGrunt_JumpBack = 16;
    static constexpr uint8_t kFlag0_Evading = 0x01;
    // The sweep's next value: toward 0 by the rate over dt, never past it.
    static float NextSweep(float sweep, float dt);
    // One update of the sweep and the fire decision: the sweep shrinks while it is at least its
    // floor; once below it (from the update that brings it there) the countdown runs by dt.
    // True when the countdown has run out.
    static bool AdvanceSweep(float& sweep, float& countdown, float dt);
    // The first sweep: 0.1 rad within 4 m of the target, else ±0.2618 (sign by `positive`).
    static float FirstSweep(float distance, bool positive);
    // Adds a filter to the helper's first empty slot (once).
    void AddHitFilter(HitFilterFn filter);
    void RangerFireRocket(const HitDefinition& attack, float shootTime);
    void UpdateRangerLaser(float dt, const BXVector3& aimDir);
    void SwitchRangerLaser(bool on);
    void EnterRanger_RangedMoveToAttackA(uint32_t from);
    void UpdateRanger_RangedMoveToAttackA(float dt);
    void ExitRanger_RangedMoveToAttackA(uint32_t to);
    void EnterRanger_PrepareRocketShootA(uint32_t from);
    void UpdateRanger_PrepareRocketShootA(float dt);
    void ExitRanger_PrepareRocketShootA(uint32_t to);
    void ExitRanger_PATROLPrepareRocketShootA(uint32_t to);
    void EnterRanger_RocketShootA(uint32_t from);
    void UpdateRanger_RocketShootA(float dt);
    void ExitRanger_RocketShootA(uint32_t to);
    void EnterRanger_RangedBashC(uint32_t from);
    void UpdateRanger_RangedBashC(float dt);
    void ExitRanger_RangedBashC(uint32_t to);
    void EnterRanger_HoverAttack(uint32_t from);
    void UpdateRanger_HoverAttack(float dt);
    void ExitRanger_HoverAttack(uint32_t to);
    BXVector3 mvDestination{0.0f, 0.0f, 0.0f};
    float mfAimSweep = 0.0f, mfSweepCountdown = 0.0f, mfSinePhase = 0.0f, mfSweepLog = 0.0f;
    uint8_t mucRocketCounter = 0;
    bool mbRocketPoolJoined = false;
    uint32_t muiEvadeStep = 0;
    HitDefinition mRocketAttack;
    HitDefinition mBashAttack;

    // Stunner (Kinds/Enemy_Stunner.cpp).
    static constexpr uint32_t kStunFXTemplate28 = 0xE3CE9BF4u, kStunFXTemplate9 = 0xA4A762DEu, kStunFXObjectType = 0x102,
                              kStunGlowMaterial = 0x933DAD04u, kStunGlowStart = 0x699FAB81u, kStunGlowLoop = 0x08D33031u,
                              kStunGlowDischarge = 0x8969E155u, kTeleportGlowMaterial = 0x58D1D2D1u,
                              kTeleportGlowIn = 0x5E1D8C6Eu, kTeleportGlowOut = 0xC62E857Eu;
    static constexpr uint32_t kAnimStunRollIn = 145, kAnimStunRoll = 146, kAnimStunRollOut = 147, kAnimStunCharge = 119,
                              kAnimStunDash = 120, kAnimStunDashEnd = 121, kAnimStunAttack = 148, kAnimStunAttackEnd = 149,
                              kAnimStunShotEnd = 155, kAnimHurtBlock = 164;
    static constexpr float kStunDodgeDistance = 5.0f, kStunDashShort = 2.0f, kStunChargeSeconds = 1.0f;
    static constexpr uint8_t kStunnerHurtLimit = 3;
    static constexpr uint8_t kPhase_AttackCompleted = 0x01, kPhase_DashDone = 0x02;
    // The dodge's roll: toward the target over `length`, turned a quarter (by `positive`) when
    // the target stands nearer than 5 m plus the roll.
    static BXVector3 DodgeRoll(const BXVector3& toTarget, float distance, float length, bool positive);
    // Where the dash ends: 2 m short of the target on the flat ((0, 0, 1) as the direction
    // when the two stand on one spot).
    static BXVector3 DashPoint(const BXVector3& own, const BXVector3& target);
    void EnterStunner_RollMove(uint32_t from);
    void UpdateStunner_RollMove(float dt);
    void ExitStunner_RollMove(uint32_t to);
    // Keeps a roll or dash gliding to `point` in `remaining` seconds against the ground's drag.
    void KeepGlideVelocity(const BXVector3& point, float remaining);
    void EnterStunner_AvoidWebShotRollA(uint32_t from);
    void UpdateStunner_AvoidWebShotRollA(float dt);
    void ExitVKOStandard_AvoidWebShotRollA(uint32_t to);
    void EnterStunner_PrepareStunAttack(uint32_t from);
    void UpdateStunner_PrepareStunAttack(float dt);
    void ExitStunner_PrepareStunAttack(uint32_t) {}
    void EnterStunner_StunAttack(uint32_t from);
    void UpdateStunner_StunAttack(float dt);
    void ExitStunner_StunAttack(uint32_t to);
    void EnterStunner_AttackB(uint32_t from);
    void UpdateStunner_AttackB(float dt);
    void ExitStunner_AttackB(uint32_t to);
    void EnterCombatHurtBlock(uint32_t from);
    void UpdateCombatHurtBlock(float dt);
    void ExitCombatHurtBlock(uint32_t) {}
    void PlayStunGlow(uint32_t anim);
    // The looping glow on the stun weapon effect, without notification.
    void PlayStunGlowLoop();
    BXVector3 mvAttackTarget{0.0f, 0.0f, 0.0f};
    uint32_t muiStunGlowMaterial = 0xFFFFFFFFu;
    uint32_t mauiStunGlows[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // start, loop, discharge
    HitDefinition mStunAttack;
    HitDefinition mStunShot;

    // Android (Kinds/Enemy_Android.cpp).
    static constexpr uint32_t kGrenadeCRC = 0xB759E14Du, kGrenadePool = 10;
    static constexpr uint32_t kAnimBlowA = 64, kAnimBlowARecover = 65, kAnimBlowB = 66, kAnimBlowBRecover = 67, kAnimBlowC = 68,
                              kAnimBlowCRecover = 69, kAnimGrenadeTake = 172, kAnimGrenadeThrow = 173;
    // The root-motion scale of a strike that stops `shortBy` before the target: (distance -
    // shortBy) over the animation's displacement, within [0, 3] (0 for values not finite).
    static float StrikeRootScale(float distance, float displacement, float shortBy);
    // The blows of the combo by enemy class: three for 36 and 38, two for 35 and 37, else one.
    static uint32_t ComboBlows(uint32_t enemyClass);
    // The first speed of 2, 3, ... below 20 with a ballistic flight from `from` to `to` (gravity
    // -10, the shorter flight): its velocity; else the straight line at 20.
    static float GrenadeThrowSpeed(const BXVector3& from, const BXVector3& to, BXVector3* velocity);
    void InitMeleeAttacks();
    void ScaleStrikeRoot(float shortBy);
    void StartBlow(uint32_t blow);
    void ThrowHeldGrenade();
    void EnterAndroid_AttackB(uint32_t from);
    void UpdateAndroid_AttackB(float dt);
    void ExitAndroid_AttackB(uint32_t to);
    void EnterAndroid_ThrowGrenade(uint32_t from);
    void UpdateAndroid_ThrowGrenade(float dt);
    void ExitAndroid_ThrowGrenade(uint32_t to);
    void PostUpdateAndroid_ThrowGrenade(float dt);
    HitDefinition mMeleeAttacks[3];
    HitDefinition mGrenadeAttack;
    GameObjHandle mhHeldGrenade = kInvalidGameObjHandle;
    bool mbGrenadePoolJoined = false;

    // LaserBot (Kinds/Enemy_LaserBot.cpp).
    static constexpr uint32_t kLaserTemplateCRC = 0x73CC5B29u, kLaserStartBoneCRC = 0x0AFB9DABu, kLaserEndBoneCRC = 0x0D2BEEFFu;
    static constexpr uint32_t kAnimBeamCharge = 152, kAnimDash = 175, kAnimDodge = 177, kAnimLauncher = 178;
    static constexpr uint8_t kPhase_BeamCoolDown = 0x01, kPhase_BeamOn = 0x02;
    static constexpr uint8_t kFlag2_Dodge = 0x10, kFlag2_BeamStarted = 0x40;
    // The aiming ray's vector: to the aim point, or 50 m that way when the target damps the beam.
    static BXVector3 BeamVector(const BXVector3& from, const BXVector3& aim, bool blind);
    void LaserBotOnRayCastHit(const PSRayIntersectionOut* ray);
    // Announced hit types the beam dodges: 72 to 74, 82 to 84 and any outside 60 to 87.
    static bool LaserDodgesType(uint32_t type);
    void HandlePreHit(const PreHitDefinition& def, HitDataResult& result) override;
    BXVector3 ShootBonePos() const;
    bool TargetDampsBeam() const;
    void AimBeam(bool start);
    void FireBeamDamage();
    void UpdateLaserDodge();
    void EnterDashMoveSpecial(uint32_t from);
    void UpdateDashMoveSpecial(float dt);
    void ExitDashMoveSpecial(uint32_t to);
    void EnterLaserBot_DoTAttackD(uint32_t from);
    void UpdateLaserBot_DoTAttackD(float dt);
    void ExitLaserBot_DoTAttackD(uint32_t to);
    void EnterLaserBot_AirLauncher(uint32_t from);
    void UpdateLaserBot_AirLauncher(float dt);
    void ExitLaserBot_AirLauncher(uint32_t to);
    GameObjHandle mhLaser = kInvalidGameObjHandle;
    uint32_t muiBeamCounter = 0;
    BXVector3 mvBeamEnd{0.0f, 0.0f, 0.0f};
    HitDefinition mBeamAttack;
    HitDefinition mLauncherAttack;

    // Cleaner (Kinds/Enemy_Cleaner.cpp).
    static constexpr uint32_t kGrabLayer = 1;
    static constexpr uint32_t kAnimCleanerDashIn = 174, kAnimCleanerDash = 175, kAnimCleanerAerial = 176, kAnimCleanerAerialEnd = 177;
    BXVector3 CleanerDashTarget() const;
    void EnterCleanerDashMoveSpecial(uint32_t from);
    void UpdateCleanerDashMoveSpecial(float dt);
    void ExitCleanerDashMoveSpecial(uint32_t to);
    void EnterCleaner_Grab(uint32_t from);
    void UpdateCleaner_Grab(float dt);
    void ExitCleaner_Grab(uint32_t to);
    void EnterCleaner_AerialAttack(uint32_t from);
    void UpdateCleaner_AerialAttack(float dt);
    void ExitCleaner_AerialAttack(uint32_t to);
    GrabModule mGrabModule;

    // Blocker (Kinds/Enemy_Blocker.cpp).
    static constexpr uint32_t kAnimShieldPush = 37, kAnimShieldBash = 151, kAnimGuardBroken = 32, kAnimGuardBrokenOut = 31;
    void EnterBlocker_QuickBash(uint32_t from);
    void UpdateBlocker_QuickBash(float dt);
    void ExitBlocker_QuickBash(uint32_t to);
    void EnterBlocker_GuardBreaker(uint32_t from);
    void UpdateBlocker_GuardBreaker(float dt);
    void ExitBlocker_GuardBreaker(uint32_t) {}
    void ChooseNextHurtState(const HitData& hit) override;
    void EnterAwaitingOrder(uint32_t from) override;
    HitDefinition mShieldBashAttack;

    // Shared working fields of the kinds.
    GameObjHandle mhStunWeaponFX = kInvalidGameObjHandle;
    GameObjHandle mhTargetFX = kInvalidGameObjHandle;
    uint32_t muiTargetFXBone = kNoBone;
    GameObjHandle mhLowHealthFX = kInvalidGameObjHandle;
    FXResultSlot mLowHealthFX;
    uint8_t mucWebShotCount = 0;
    uint8_t maucHumanFlags[4] = {0, 0, 0, 0};
    static constexpr uint8_t kFlag1_FacingDestination = 0x10, kFlag1_HeroSpecialAttack = 0x20;
    // The Basher's.
    GameObjHandle mhLeapMarker = kInvalidGameObjHandle;
    BXVector3 mvLeapStart{0.0f, 0.0f, 0.0f};
    uint32_t muiLeapCounter = 0;
    // The step of the Basher's move (0 start, 1 flight, 2 landing), leap and swing.
    uint32_t muiLeapStep = 0;
    enum LeapStep_e : uint32_t { kLeap_Rising = 0, kLeap_Hovering = 1, kLeap_Diving = 2, kLeap_Landing = 3, kLeap_Cancelling = 4 };
    uint8_t mucPhase = 0;  // bit 0 airborne (travel done in the jump), bit 1 diving
    static constexpr uint8_t kPhase_Airborne = 0x01, kPhase_Diving = 0x02, kPhase_TravelDone = 0x02;
    uint32_t muiJumpFly = 0, muiJumpLand = 0;  // the jump's flight and landing entries
    float mfLeapDiveTimer = 0.0f;
    float mfLeapStepDt = 0.0f;  // the leap update's last time step (the logic may skip frames)
    HitDefinition mLeapAttack;
    HitDefinition mClubAttack;
    static constexpr uint32_t kLeapDamage = 20, kClubDamage = 15;

private:
    void Construct();
    void StopTargetFX();
};
